#pragma once
// The program's windows, each created once and kept until the end.

// Creates the main window, the New Measurement dialog, the About box, the
// warning, the keypad and the graph window, in that order (the dialog's defaults must land after the main window has zeroed
// the settings), sets their globals and routes the core's evaluation
// notices to them.
class TLogRecorder;
class TSuggestModule;
// recorder, when given, is told of every Save, Print to PDF and Open, and
// serves the History window (Ctrl+H); suggest gives the Micrograph window its
// boundary map and suggestions (without it they are unavailable). Both
// belong to the caller and must outlive the windows.
void CreateWindows(TLogRecorder *recorder = nullptr, TSuggestModule *suggest = nullptr);
// Destroys them in the reverse order and clears the globals and the hooks.
void DestroyWindows();

class QString;
class QWidget;

class TMicrographForm;
// The Micrograph window, made the first time it is asked for (the Micrograph
// button, a report with fields beside it); it shows the main window's
// counting session.
TMicrographForm *MicrographWindow();

class THelpForm;
// The manual's window, made the first time it is asked for (F1, Help).
THelpForm *ManualWindow();

// The manual's section that F1 opens in this window.
QString WindowHelpSection(const QWidget *window);

// Open: the question New asks when there are samples, then the report read
// and shown as the measurement (see app/opencommand.h). True when shown.
bool OpenMeasurement(const QString &path);
// Ctrl+O: the question, the open dialog, then as OpenMeasurement.
void OpenMeasurementCommand();
// Ctrl+H: the History window with the log's rows as they are now.
void ShowHistory();

class THistoryForm;
class TTrendForm;
// The History and trend windows, once made; null before.
THistoryForm *HistoryWindow();
TTrendForm *TrendWindow();
