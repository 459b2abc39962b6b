#pragma once
// The program's windows, each created once and kept until the end.

// Creates the main window, stores the New Measurement dialog's default
// settings (they must land after the main window has zeroed the settings),
// creates the warning and the graph window, sets their globals and routes
// the core's evaluation notices to them.
class TLogRecorder;
class TSuggestModule;
// recorder, when given, is told of every Save, Print to PDF and Open, and
// serves the History window (Ctrl+H); suggest gives the Micrograph window its
// boundary map and suggestions (without it they are unavailable). Both
// belong to the caller and must outlive the windows.
void CreateWindows(TLogRecorder *recorder = nullptr, TSuggestModule *suggest = nullptr);
// Destroys them in the reverse order and clears the globals and the hooks.
void DestroyWindows();

class QIcon;
class QString;
class QWidget;

// The program's icon for its windows, at the sizes it comes in.
QIcon ProgramIcon();

class TNewDlg;
// The New Measurement dialog, made the first time it is asked for (New, a
// report opened) and kept from then on. Until then the session texts are
// empty and the settings are the defaults, as its fields would have them.
TNewDlg *NewMeasurementDialog();

class TAboutDlg;
class TKeypadForm;
// The About box and the keypad, each made the first time it is asked for
// and kept from then on (the keypad's running count is kept apart from it).
TAboutDlg *AboutBox();
TKeypadForm *KeypadWindow();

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
