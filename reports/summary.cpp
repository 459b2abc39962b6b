#include "reports/summary.h"

#include "core/samplecounts.h"
#include "core/stats.h"
#include "reports/csvreport.h"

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

bool TSummaryReader::Read(const QString &path, TSummaryMeasurement *measurement, TReportReadError *error)
{
    TReadReport &report = measurement->Report;
    if (!ReadReportFile(path, &report, error, m_preferred, MaxReportBytes, &measurement->Bytes))
        return false;
    m_preferred = report.Locale;
    // Evaluated as ReopenMeasurement does, in the C locale: only the
    // numbers matter here, and they are the same in every locale. No panel
    // texts are made, which is most of a reopening's time.
    TSampleCounts counts;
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
    TSummaryMeasurement measurement;
    if (!Read(path, &measurement, error))
        return false;
    const TReadReport &report = measurement.Report;
    const TInterceptResults &r = measurement.Results;
    const bool any = r.SampleCount >= 1;
    const bool dispersion = r.SampleCount >= 5;
    auto um = [](double mm) { return CsvNumber(static_cast<double>(static_cast<long double>(mm) * 1000.0L)); };
    *row = CsvRecord({CsvText(path), CsvText(report.Operator), CsvText(report.Specimen),
                      report.StartTime.date().toString(Qt::ISODate),
                      report.StartTime.time().toString(QStringLiteral("HH:mm:ss")),
                      report.Settings.Statistics == TStatisticsMode::E112 ? QStringLiteral("e112")
                                                                           : QStringLiteral("classic"),
                      QString::number(r.SampleCount), any ? um(r.MeanIntercept) : QString(),
                      dispersion ? um(r.StdDeviation) : QString(), dispersion ? um(r.ConfInterval) : QString(),
                      dispersion ? CsvNumber(static_cast<double>(static_cast<long double>(r.RelInterval) * 100.0L))
                                 : QString(),
                      dispersion ? CsvNumber(r.GrainSizeG) : QString()});
    return true;
}

int WriteSummary(const QStringList &paths, const std::function<void(const QByteArray &)> &out,
                 const std::function<void(const TSummaryFailure &)> &failed, const QLocale &preferred)
{
    TSummaryReader reader(preferred);
    out(TSummaryReader::Header());
    int failures = 0;
    for (const QString &path : paths) {
        QByteArray row;
        TReportReadError error;
        if (reader.Row(path, &row, &error)) {
            out(row);
        } else {
            ++failures;
            failed({path, error});
        }
    }
    return failures;
}
