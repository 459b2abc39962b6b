#pragma once
// Reading a saved text report back: the report is the measurement's file.
// The reader takes only what the writer writes, line by line in the writer's
// order: once a report has been read, writing what was read gives the same
// lines again (CR LF or LF line ends, a missing last line end and a UTF-8
// byte-order mark are the only freedoms). Anything else is refused with the
// number of the first line that could not be read and why.
//
// The report does not say which locale wrote it. Its date, time and the
// numbers of its settings and results lines are in that locale's forms, so
// the reader tries the preferred locale first and then every distinct set of
// forms Qt knows, and keeps the first whose forms write those lines back
// exactly. The sample table always uses ".".
//
// Every input is untrusted: the work is linear in the size of the bytes, and
// the file variant refuses to read more than a cap.

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/texts.h"
#include "reports/reportdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

struct TReportReadError
{
    int Line = 0; // 1-based; 0 when the fault is not on one line (the file, the evaluation)
    QString Reason;

    // "line 14: expected \"  Magnification: \"", or the reason alone.
    QString Message() const;
};

struct TReadReport
{
    QString Operator;
    QString Specimen;
    QStringList Comments; // as the comment box showed them; empty when the report has none
    // The date and time lines as written, and the moment they stand for in
    // the machine's time zone. A wall-clock time the zone skips (a daylight
    // saving gap) is kept as UTC with the same fields, so that it writes the
    // same texts again.
    QString DateText;
    QString TimeText;
    QDateTime StartTime;
    // A locale whose forms the report is written in: the preferred one when
    // it fits, otherwise the first that does. Another locale with the same
    // forms would read and write the report alike.
    QLocale Locale;

    // The settings as the report shows them, and the values they read as.
    // The report rounds the test line and the magnification to whole numbers
    // (and the confidence level to one decimal), so a setting typed with
    // more decimals comes back rounded; ReopenMeasurement says when that
    // changes a result.
    TSettingsTexts SettingsTexts;
    TMeasurementSettings Settings;
    // The statistics line as written, without its indent; empty for a
    // Classic report, which has none. Settings.Statistics and TargetRA come
    // from it (Classic and 10 without it).
    QString StatisticsLine;
    // A planimetric report's method line sets Settings.Method, and its test
    // area line TestArea and TestAreaShape (SettingsTexts.TestAreaLabel).
    // The results lines as written (the report never shows min and max).
    TResultTexts ResultTexts;

    // Counts[r - 1] is grid row r, 0 for an empty row; CountTexts holds the
    // table's own form ("61.5"), empty for an empty row.
    std::array<double, TSampleCounts::RowTotal> Counts{};
    std::array<QString, TSampleCounts::RowTotal> CountTexts;
    int LastRow = 1; // the table's last row, as TReportData::LastRow counts it
    // The micrograph section after the table; empty when the report has none.
    TMicrographProvenance Micrograph;
};

// No report the program writes comes near this; anything larger is refused
// before a byte of it is read.
constexpr qint64 MaxReportBytes = 1024 * 1024;

// Reads a report from its bytes. False, with *out untouched, when the bytes
// are not such a report.
bool ReadReport(const QByteArray &bytes, TReadReport *out, TReportReadError *error,
                const QLocale &preferred = QLocale());

// Reads at most maxBytes of a regular file; a larger file, a folder or a
// device is refused without reading it. The error does not name the file:
// the caller knows it.
// bytesRead, when given, receives the bytes that were read.
bool ReadReportFile(const QString &path, TReadReport *out, TReportReadError *error,
                    const QLocale &preferred = QLocale(), qint64 maxBytes = MaxReportBytes,
                    QByteArray *bytesRead = nullptr);

// The report exactly as read: the texts of every line, for writing it again
// without evaluating anything. TextReportBytes of it gives the bytes read
// (with CR LF line ends).
TReportData ReportDataAsRead(const TReadReport &report);

// A read report made into the measurement the program works on, in the
// locale the program runs in.
struct TReopenedMeasurement
{
    TMeasurementSettings Settings;
    // The grid's cells, in the locale's syntax as an operator types them
    // ("61,5" under de_DE); empty for an empty row.
    std::array<QString, TSampleCounts::RowTotal> CountTexts;
    TInterceptResults Results;
    TIntervalHistogram Histogram;
    QStringList RowMessages; // what the evaluation said about single rows, as the grid would show it
    // What Save writes for it now: session, settings, the evaluated results'
    // panel texts and the counts.
    TReportData Report;
    // Empty when evaluating the counts gives exactly the report's own results
    // lines; otherwise the first line that differs and both texts. That
    // happens when a setting had decimals the report rounded away, a count
    // had more than one decimal, or the results were edited by hand.
    QString Discrepancy;
};

// Evaluates the read counts with the read settings as the grid does. False
// only when the evaluation fails (an overflow); the error then has no line.
bool ReopenMeasurement(const TReadReport &report, const QLocale &locale, TReopenedMeasurement *out,
                       TReportReadError *error);

// The grid cell text for a count: the shortest text in the locale's syntax
// that reads back as the same number.
QString CountCellText(double count, const QLocale &locale);
