#pragma once
// The saved text report: a title block, the session, the settings, the results
// and a table of all counts, as plain text with CR LF after every line.

#include "reports/reportdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

// The table slot for grid row r: the sample number in 4 characters, then the
// count in 10 with one decimal, or 14 blanks for an empty cell. False when the
// cell's text is not a number.
bool FormatDataPair(const TReportData &data, int row, QString *slot);

// The report's lines without their line ends. False, and no lines, when a
// count cell does not convert.
bool ReportLines(const TReportData &data, QStringList *lines);

// The report's bytes exactly as they go into the file: UTF-8, no byte-order
// mark, CR LF after every line including the last.
bool TextReportBytes(const TReportData &data, QByteArray *bytes);

// Writes the report to an open device. Everything is composed first, so a bad
// count writes nothing at all.
bool WriteReport(QIODevice &file, const TReportData &data);

// Writes the report to path through SaveFileWhole: the file is replaced
// whole or not at all.
bool SaveTextReport(const QString &path, const TReportData &data);
