#pragma once
// The main window's Save and Print commands: each asks for a file or a
// printer, copies what the window shows at that moment and hands it to a
// report writer. A failure gets the beep and an error box; nothing is retried.

#include "platform/filedialogs.h"
#include "reports/reportdata.h"

#include <functional>

class QWidget;

// The main window's two non-visual parts, kept for the whole run so that the
// save dialog proposes the file chosen last and the printer keeps its
// settings. The main window sets the first proposed name when it is created.
TSaveDialog &SaveDialog1();
TPrintDialog &PrintDialog1();

// What the main window shows now: its panels' texts, the session texts from
// the New Measurement dialog's fields and the count cells. Without a main
// window the panels' texts are made from the records.
TReportData CollectReportData();

using TReportSource = std::function<TReportData()>;

// Save: the save dialog, then the text report into the chosen file, replaced
// whole or left as it was.
void SaveReportCommand(QWidget *parent, const TReportSource &collect = CollectReportData);
// Print: the print dialog, then one print job on the chosen printer.
void PrintReportCommand(QWidget *parent, const TReportSource &collect = CollectReportData);
