#pragma once
// The main window's Save and Print commands: each asks for a file or a
// printer, copies what the window shows at that moment and hands it to a
// report writer. A failure gets the beep and an error box; nothing is retried.

#include "platform/filedialogs.h"
#include "platform/measurementlog.h"
#include "reports/printreport.h"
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
// whole or left as it was. The CSV type (or a name ending in .csv) writes
// the measurement as CSV from the records instead, with collect's micrograph
// section. Answers the text
// report's path once it is written, empty otherwise.
QString SaveReportCommand(QWidget *parent, const TReportSource &collect = CollectReportData);
// Print: the print dialog, then one print job on the chosen printer; with
// the dialog's graph option, the graph from SetReportGraphSource after the data.
void PrintReportCommand(QWidget *parent, const TReportSource &collect = CollectReportData);

// The name filter of the CSV type in SaveDialog1.
QString CsvFilter();

// Where the printed report gets the distribution graph: the graph window's
// chart as it shows. Set by app/windows.cpp; without one the option prints
// no graph.
using TReportGraphSource = std::function<TReportGraph()>;
TReportGraphSource SetReportGraphSource(TReportGraphSource source);

// Told of every file Save or Print wrote, after it was written: the
// measurement log's hook, set by app/windows.cpp.
using TReportWrittenHook = std::function<void(const QString &path, TLogFileKind kind)>;
void SetReportWrittenHook(TReportWrittenHook hook);
