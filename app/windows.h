#pragma once
// The program's windows, each created once and kept until the end.

// Creates the main window, the New Measurement dialog, the About box, the
// warning, the keypad, the Micrograph window and the graph window, in that
// order (the dialog's defaults must land after the main window has zeroed
// the settings), sets their globals and routes the core's evaluation
// notices to them.
void CreateWindows();
// Destroys them in the reverse order and clears the globals and the hooks.
void DestroyWindows();

class QString;
class QWidget;

// The manual's section that F1 opens in this window.
QString WindowHelpSection(const QWidget *window);

// Open: the question New asks when there are samples, then the report read
// and shown as the measurement (see app/opencommand.h). True when shown.
bool OpenMeasurement(const QString &path);
// Ctrl+O: the question, the open dialog, then as OpenMeasurement.
void OpenMeasurementCommand();
