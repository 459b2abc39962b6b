/*
 * Builds one complete saved text report for an index and a locale. Each report gets its own
 * counts, evaluates them with the core, fills the report data from the results, and serialises it
 * with TextReportBytes. The same index and locale always give the same bytes, while the index
 * varies the row count, the empty rows, the settings, the comments and the start time.
 */
#pragma once
// Saved reports made up for the benchmarks: thousands of them, each its own.

#include "core/samplecounts.h"
#include "core/stats.h"
#include "reports/reportdata.h"
#include "reports/textreport.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>

// Report i: its own counts (some rows left empty), operator and start.
inline QByteArray GeneratedReport(int i, const QLocale &locale)
{
    TSampleCounts counts;
    // Row counts cycle from 5 to 100: i=0 gives 5, i=95 gives 100 and i=96 gives 5 again.
    const int rows = 5 + i % 96;
    for (int row = 1; row <= rows; ++row) {
        // Leaves a row empty whenever row+i is a multiple of 17, so i=3 skips row 14.
        if ((row + i) % 17 == 0)
            continue;
        // Every value lies between 35 and 95, with .5 added on every third row, and is written in
        // the report's locale. For i=0, row 3 gives 85.5, which is written "85,5" under German.
        counts.SetCount(row, locale.toString(35 + ((row + i) * 37) % 61 + ((row % 3 == 0) ? 0.5 : 0.0), 'g', 15));
    }
    // The third setting steps from 100 to 500 in hundreds as i cycles through five.
    const TMeasurementSettings settings{95, 100, static_cast<double>(100 + (i % 5) * 100)};
    TInterceptResults results;
    TIntervalHistogram histogram;
    EvaluateCounts(settings, counts, results, histogram, TEvaluationHooks{}, locale);
    TReportData data;
    data.Locale = locale;
    SetPanelTexts(data, settings, results);
    data.Operator = QStringLiteral("Operator %1").arg(i % 7);
    data.Specimen = QStringLiteral("Specimen %1").arg(i);
    if (i % 3 == 0)
        data.Comments = QStringList{QStringLiteral("Etched in 2% nital for 10 s."), QStringLiteral("Field %1").arg(i)};
    // The day moves on by i%365 and the time by i%36000 seconds from 08:00, so start times stay
    // before 18:00.
    data.StartTime = QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(8, 0).addSecs(i % 36000));
    // Copies all RowTotal rows, including those left empty above.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        data.Counts[static_cast<size_t>(row - 1)] = counts.Count(row);
    QByteArray bytes;
    TextReportBytes(data, &bytes);
    return bytes;
}

