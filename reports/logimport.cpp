#include "reports/logimport.h"

#include "reports/csvreport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sys/stat.h>
#endif

namespace {

// When the file was last written, in UTC as the log keeps it. Qt gives the
// local time, and the two time-zone conversions to it and back cost nearly
// as much as the report's SHA-256.
QDateTime ModifiedUtc(const QString &path)
{
#if defined(Q_OS_LINUX)
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
#else
    return QFileInfo(path).lastModified().toUTC();
#endif
}

TLogEntry EntryFromReport(const QString &absolutePath, const TSummaryMeasurement &measurement)
{
    const TReadReport &report = measurement.Report;
    TLogEntry entry;
    entry.Operator = report.Operator;
    entry.Specimen = report.Specimen;
    entry.Comments = report.Comments;
    entry.StartTime = report.StartTime;
    entry.Settings = report.Settings;
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const size_t i = static_cast<size_t>(row - 1);
        if (!report.CountTexts[i].isEmpty())
            entry.Counts.emplace_back(row, report.Counts[i]);
    }
    entry.Method = LogMethodText(report.Settings.Method);
    entry.Results = LogResultsFrom(measurement.Results, report.Settings.Method);
    entry.Path = absolutePath;
    // The very bytes the results were read from, not the file read again.
    entry.Sha256 = Sha256Hex(measurement.Bytes);
    entry.Kind = TLogFileKind::Report;
    entry.SavedAt = ModifiedUtc(absolutePath);
    return entry;
}

} // namespace

TLogEntry LogEntryFromReport(const QString &path, const TSummaryMeasurement &measurement)
{
    return EntryFromReport(QFileInfo(path).absoluteFilePath(), measurement);
}

bool ImportReports(TMeasurementLog &log, const QStringList &paths,
                   const std::function<void(const TSummaryFailure &)> &failed, TImportCounts *counts,
                   const QLocale &preferred)
{
    // A batch is read first and then written in one transaction, so the
    // log is held from other writers only while it is written, a fraction
    // of a second. A commit costs SQLite four disk flushes, so batches are
    // large; a failure loses no more than the batch it happens in, and
    // running the import again adds only what is missing. Which of a
    // batch's files the log holds already is asked once for the batch.
    constexpr qsizetype BatchSize = 5000;
    TSummaryReader reader(preferred);
    std::vector<TLogEntry> batch;
    QHash<QString, QByteArray> known;
    for (qsizetype first = 0; first < paths.size(); first += BatchSize) {
        const QStringList part = paths.mid(first, BatchSize);
        batch.reserve(static_cast<size_t>(part.size()));
        QStringList absolute;
        absolute.reserve(part.size());
        for (const QString &path : part)
            absolute << QFileInfo(path).absoluteFilePath();
        if (!log.KnownFiles(absolute, &known))
            return false;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QString &path = part[i];
            TSummaryMeasurement measurement;
            TReportReadError error;
            if (!reader.Read(path, &measurement, &error)) {
                ++counts->Failed;
                failed({path, error});
                continue;
            }
            TLogEntry entry = EntryFromReport(absolute[i], measurement);
            const auto found = known.constFind(entry.Path);
            if (found != known.constEnd() && *found == entry.Sha256) {
                ++counts->Known;
                continue;
            }
            // The same file named twice in one run goes in once.
            known.insert(entry.Path, entry.Sha256);
            batch.push_back(std::move(entry));
        }
        if (!log.RecordAll(batch))
            return false;
        counts->Added += static_cast<int>(batch.size());
        batch.clear();
    }
    return true;
}

namespace {

QString Number(const std::optional<double> &value)
{
    return value ? CsvNumber(*value) : QString();
}

} // namespace

QByteArray HistoryCsvHeader()
{
    const QString um = QStringLiteral(" (\u00b5m)");
    return CsvRecord({QStringLiteral("id"), QStringLiteral("started"), QStringLiteral("operator"),
                                QStringLiteral("specimen"), QStringLiteral("method"), QStringLiteral("statistics"),
                                QStringLiteral("CL"), QStringLiteral("line (mm)"), QStringLiteral("mag"),
                                QStringLiteral("n"), QStringLiteral("mean") + um, QStringLiteral("s") + um,
                                QStringLiteral("CI") + um, QStringLiteral("%RA"), QStringLiteral("G"),
                                QStringLiteral("N_A (1/mm\u00b2)"), QStringLiteral("report"), QStringLiteral("sha256"),
                                QStringLiteral("saved")});
}

QByteArray HistoryCsvRecord(const TLogRow &r)
{
    return CsvRecord({QString::number(r.Id), r.StartText, r.Operator, r.Specimen, r.Method, r.Statistics,
                      CsvNumber(r.ConfidenceLevel), CsvNumber(r.TestLineLength), CsvNumber(r.Magnification),
                      QString::number(r.Results.SampleCount), Number(r.Results.MeanUm),
                      Number(r.Results.StdDeviationUm), Number(r.Results.ConfIntervalUm),
                      Number(r.Results.RelAccuracyPct), Number(r.Results.GrainSizeG), Number(r.Results.GrainsPerMm2),
                      r.ReportPath, r.ReportSha256, r.SavedText});
}

QByteArray HistoryCsv(const std::vector<TLogRow> &rows)
{
    QByteArray out = HistoryCsvHeader();
    for (const TLogRow &r : rows)
        out += HistoryCsvRecord(r);
    return out;
}

TTrendSeries TrendSeriesFor(const std::vector<TLogRow> &rows, const QString &specimen)
{
    TTrendSeries series;
    series.Specimen = specimen;
    // The rows come oldest first; a stable order keeps equal times as logged.
    std::vector<const TLogRow *> picked;
    for (const TLogRow &r : rows) {
        if (r.Specimen == specimen && r.Results.GrainSizeG)
            picked.push_back(&r);
    }
    std::stable_sort(picked.begin(), picked.end(),
                     [](const TLogRow *a, const TLogRow *b) { return a->StartText < b->StartText; });
    for (const TLogRow *r : picked) {
        series.Times.push_back(r->StartTime());
        series.G.push_back(*r->Results.GrainSizeG);
        series.Operators.push_back(r->Operator);
    }
    return series;
}

QByteArray TrendCsv(const TTrendSeries &series)
{
    const TControlChart chart = TrendChart(series);
    QByteArray out = CsvRecord({QStringLiteral("index"), QStringLiteral("started"), QStringLiteral("operator"),
                                QStringLiteral("G"), QStringLiteral("moving range"), QStringLiteral("centre"),
                                QStringLiteral("LCL"), QStringLiteral("UCL"), QStringLiteral("out of control"),
                                QStringLiteral("out of tolerance")});
    for (size_t i = 0; i < series.G.size(); ++i) {
        const bool limits = chart.HasLimits;
        out += CsvRecord({QString::number(i + 1), LogStartText(series.Times[i]), series.Operators[i],
                          CsvNumber(series.G[i]), i > 0 ? CsvNumber(chart.MovingRanges[i - 1]) : QString(),
                          CsvNumber(chart.Centre), limits ? CsvNumber(chart.Lower) : QString(),
                          limits ? CsvNumber(chart.Upper) : QString(),
                          chart.OutOfControl[i] ? QStringLiteral("yes") : QStringLiteral("no"),
                          chart.OutOfTolerance[i] ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    return out;
}
