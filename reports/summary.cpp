/*
 * Turns saved text reports into summary CSV records. TSummaryReader::Read loads a report file,
 * rebuilds the sample counts from its table and evaluates them in the C locale. Fields turns those
 * results into the record's columns, and Row and WriteSummary make them into CSV bytes. The reader
 * keeps the locale of the last report it read and tries it first for the next file. WriteSummary
 * holds every row until all paths are read, because the header depends on whether any report is
 * planimetric.
 */
#include "reports/summary.h"

#include "core/samplecounts.h"
#include "core/stats.h"
#include "reports/csvreport.h"

#include <vector>

QString TSummaryFailure::Message() const
{
    return Path + QStringLiteral(": ") + Error.Message();
}

TSummaryReader::TSummaryReader(const QLocale &preferred)
    : m_preferred(preferred)
{
}

QByteArray TSummaryReader::Header()
{
    const QString um = QStringLiteral(" (\u00b5m)");
    return CsvRecord({QStringLiteral("file"), QStringLiteral("operator"), QStringLiteral("specimen"),
                      QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("mode"), QStringLiteral("n"),
                      QStringLiteral("mean") + um, QStringLiteral("s") + um, QStringLiteral("CI") + um,
                      QStringLiteral("%RA"), QStringLiteral("G")});
}

QByteArray TSummaryReader::Header(bool planimetric)
{
    QByteArray header = Header();
    if (!planimetric)
        return header;
    // Drops the two-byte line end that CsvRecord closes the base header with, so the planimetric
    // columns continue the same record after a comma.
    header.chop(2);
    const QString perMm2 = QStringLiteral(" (/mm\u00b2)");
    return header + ',' + CsvRecord({QStringLiteral("method"), QStringLiteral("N_A") + perMm2,
                                     QStringLiteral("s N_A") + perMm2, QStringLiteral("CI N_A") + perMm2,
                                     QStringLiteral("grain area (\u00b5m\u00b2)")});
}

bool TSummaryReader::Read(const QString &path, TSummaryMeasurement *measurement, TReportReadError *error)
{
    TReadReport &report = measurement->Report;
    if (!ReadReportFile(path, &report, error, m_preferred, MaxReportBytes, &measurement->Bytes))
        return false;
    // Only a successful read moves the preferred locale; a failed file leaves it for the next
    // path.
    m_preferred = report.Locale;
    // Evaluated as ReopenMeasurement does, in the C locale: only the
    // numbers matter here, and they are the same in every locale. No panel
    // texts are made, which is most of a reopening's time.
    TSampleCounts counts;
    // Only rows with a table cell are set. Each count goes back through CountCellText in the C
    // locale, so SetCount gets text the grid itself would hold, e.g. 61.5 becomes "61.5".
    for (int r = 1; r <= TSampleCounts::RowTotal; ++r) {
        const size_t i = static_cast<size_t>(r - 1);
        if (!report.CountTexts[i].isEmpty())
            counts.SetCount(r, CountCellText(report.Counts[i], QLocale::c()));
    }
    TIntervalHistogram histogram;
    try {
        EvaluateCounts(report.Settings, counts, measurement->Results, histogram, TEvaluationHooks{}, QLocale::c());
    } catch (const ECalculationError &e) {
        *error = {0, QStringLiteral("the counts and settings give no results: ") + e.Message()};
        return false;
    }
    return true;
}

bool TSummaryReader::Row(const QString &path, QByteArray *row, TReportReadError *error)
{
    QStringList fields;
    bool planimetric = false;
    if (!Fields(path, &fields, &planimetric, error))
        return false;
    *row = CsvRecord(fields);
    return true;
}

bool TSummaryReader::Fields(const QString &path, QStringList *fields, bool *planimetric, TReportReadError *error)
{
    TSummaryMeasurement measurement;
    if (!Read(path, &measurement, error))
        return false;
    const TReadReport &report = measurement.Report;
    const TInterceptResults &r = measurement.Results;
    // These thresholds match the results panel. With n = 3, the mean is filled but s, CI, %RA and
    // G stay empty; with n = 0, every result column is empty.
    const bool any = r.SampleCount >= 1;
    const bool dispersion = r.SampleCount >= 5;
    // Converts mm to µm through long double, e.g. a mean of 0.0123 mm becomes 12.3.
    auto um = [](double mm) { return CsvNumber(static_cast<double>(static_cast<long double>(mm) * 1000.0L)); };
    *fields = QStringList({CsvText(path), CsvText(report.Operator), CsvText(report.Specimen),
                           report.StartTime.date().toString(Qt::ISODate),
                           report.StartTime.time().toString(QStringLiteral("HH:mm:ss")),
                           report.Settings.Statistics == TStatisticsMode::E112 ? QStringLiteral("e112")
                                                                                : QStringLiteral("classic"),
                           QString::number(r.SampleCount)});
    // The relative interval is a fraction, written as a percent: 0.05 becomes 5.
    const QString relAccuracy =
        dispersion ? CsvNumber(static_cast<double>(static_cast<long double>(r.RelInterval) * 100.0L)) : QString();
    const QString grainSize = dispersion ? CsvNumber(r.GrainSizeG) : QString();
    *planimetric = report.Settings.Method == TMeasurementMethod::Planimetric;
    // Planimetric results arrive in the same fields. MeanIntercept, StdDeviation and ConfInterval
    // go unscaled into the N_A columns. MeanGrainArea is multiplied by 1,000,000 (mm² to µm², e.g.
    // 0.0002 becomes 200), giving 17 fields.
    if (*planimetric) {
        // The lengths' columns stay empty; N_A and the grain area have
        // columns of their own after the intercept's.
        *fields << QString() << QString() << QString() << relAccuracy << grainSize << QStringLiteral("planimetric")
                << (any ? CsvNumber(r.MeanIntercept) : QString())
                << (dispersion ? CsvNumber(r.StdDeviation) : QString())
                << (dispersion ? CsvNumber(r.ConfInterval) : QString())
                << (any ? CsvNumber(static_cast<double>(static_cast<long double>(r.MeanGrainArea) * 1000000.0L))
                        : QString());
        return true;
    }
    *fields << (any ? um(r.MeanIntercept) : QString()) << (dispersion ? um(r.StdDeviation) : QString())
            << (dispersion ? um(r.ConfInterval) : QString()) << relAccuracy << grainSize;
    return true;
}

int WriteSummary(const QStringList &paths, const std::function<void(const QByteArray &)> &out,
                 const std::function<void(const TSummaryFailure &)> &failed, const QLocale &preferred)
{
    // A planimetric report adds columns, so the header waits until every
    // report has been read; the rows are kept as their fields meanwhile.
    TSummaryReader reader(preferred);
    int failures = 0;
    std::vector<QStringList> rows;
    bool planimetric = false;
    for (const QString &path : paths) {
        QStringList fields;
        bool isPlanimetric = false;
        TReportReadError error;
        // A failing report adds no row; it is reported to failed immediately and counted.
        if (reader.Fields(path, &fields, &isPlanimetric, &error)) {
            planimetric = planimetric || isPlanimetric;
            rows.push_back(std::move(fields));
        } else {
            ++failures;
            failed({path, error});
        }
    }
    out(TSummaryReader::Header(planimetric));
    for (QStringList &fields : rows) {
        // Twelve fields mark an intercept row. In a batch that has planimetric columns, it gets
        // the method name and four empty cells so every record has 17 fields.
        if (planimetric && fields.size() == 12)
            fields << QStringLiteral("intercept") << QString() << QString() << QString() << QString();
        out(CsvRecord(fields));
    }
    return failures;
}
