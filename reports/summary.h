#pragma once
// The batch summary: one CSV record per saved report, for comparing many
// measurements in a spreadsheet. Each report is read and evaluated as Open
// does, so a row shows what reopening it would show. Records follow
// csvreport.h's rules (RFC 4180, UTF-8, "." in every number); the columns:
//
//   file       the path as given
//   operator, specimen
//              these three as csvreport.h's CsvText makes them: a text that
//              a spreadsheet would take for a formula starts with a "'"
//   date, time the start as YYYY-MM-DD and HH:MM:SS, whatever the report's
//              locale wrote
//   mode       the statistics mode, "classic" or "e112" (the values of
//              vorb-cli's --stats); s, CI, %RA and G follow it
//   n          the number of samples
//   mean (µm), s (µm), CI (µm)
//              the mean lineal intercept length, its standard deviation and
//              confidence interval
//   %RA        the relative accuracy, 100 CI / mean
//   G          the ASTM grain size number, a plain number also below 0
//
// As on the results panel, s, CI, %RA and G stay empty below five samples,
// and every result without a sample.
//
// When any report of the batch is planimetric, five columns follow: method
// ("intercept" or "planimetric"), N_A (/mm²), s N_A (/mm²), CI N_A (/mm²)
// and grain area (µm²); a planimetric row leaves the lengths' columns empty
// and an intercept row these. A batch of intercept reports has none of them.

#include "reports/reportreader.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

struct TSummaryFailure
{
    QString Path;
    TReportReadError Error;

    // "PATH: line 12: reason"
    QString Message() const;
};

// A report read and evaluated as a summary row is made from it.
struct TSummaryMeasurement
{
    TReadReport Report;
    TInterceptResults Results;
    QByteArray Bytes; // the file as read
};

// Reads report after report. The locale of the last report read is tried
// first for the next: a batch nearly always comes from one program.
class TSummaryReader
{
public:
    explicit TSummaryReader(const QLocale &preferred = QLocale());

    static QByteArray Header();
    // With the planimetric columns when asked for.
    static QByteArray Header(bool planimetric);
    // The record for one report, or false and the reason.
    bool Row(const QString &path, QByteArray *row, TReportReadError *error);
    // The report read and evaluated, or false and the reason.
    bool Read(const QString &path, TSummaryMeasurement *measurement, TReportReadError *error);
    // The record's fields, and whether the report is planimetric (its
    // fields then include the planimetric columns).
    bool Fields(const QString &path, QStringList *fields, bool *planimetric, TReportReadError *error);

private:
    QLocale m_preferred;
};

// The header, then a record for every report that reads, in order; each
// failure is handed to failed as it is found, the records to out once all
// are read.
// Returns how many reports failed.
int WriteSummary(const QStringList &paths, const std::function<void(const QByteArray &)> &out,
                 const std::function<void(const TSummaryFailure &)> &failed,
                 const QLocale &preferred = QLocale());
