#pragma once
// The main window's Open: a saved text report becomes the measurement again.
// The file is read and evaluated whole before anything is shown, so a file
// that is not such a report leaves the screen exactly as it was and the
// message names the first line that could not be read. Showing what was read
// touches several windows and is done in app/windows.cpp.

#include "platform/filedialogs.h"
#include "reports/reportreader.h"

#include <QString>

// Kept for the whole run, so that the dialog opens in the folder used last.
TOpenDialog &OpenDialog1();

// Reads and evaluates the report at path in the program's locale. On failure
// beeps, shows the error naming the file and returns false.
bool ReadMeasurementFile(const QString &path, TReadReport *report, TReopenedMeasurement *measurement);

// The warning shown after opening a report whose results lines do not match
// what its counts give (edited by hand, or settings the report rounded).
QString DiscrepancyMessage(const QString &path, const QString &discrepancy);
