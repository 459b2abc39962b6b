// Saving the text report of a full grid: the report's data taken from the
// records, as Save and vorb-cli --report take it, then written to a file.

#include "benchdata.h"

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "reports/reportdata.h"
#include "reports/textreport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Supplies fixed operator, specimen and comment text, so that the saved report has its session
// lines filled in; it reaches the report through SessionInfo.Source.
class TBenchSession : public TSessionTextSource
{
public:
    QString OperatorText() const override { return QStringLiteral("J. Smith"); }
    QString SpecimenText() const override { return QStringLiteral("Steel 1045, transverse"); }
    QStringList CommentLines() const override
    {
        return {QStringLiteral("Etched in 2% nital for 10 s."), QStringLiteral("Fields chosen at random.")};
    }
};

} // namespace

static void BM_SaveTextReport(benchmark::State &state)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    TBenchSession session;
    MeasurementSettings = TMeasurementSettings{95, 100, 100};
    SessionInfo.Source = &session;
    SessionInfo.StartTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
    // The counts are filled and evaluated once, before the timed loop, so each iteration times
    // only building the report data from the records and writing the file.
    FillBenchCounts(SampleCounts());
    EvaluateCounts(MeasurementSettings, SampleCounts(), InterceptResults, IntervalHistogram, TEvaluationHooks{},
                   locale);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    for (auto _ : state) {
        const TReportData data = ReportDataFromRecords(locale);
        // A failed save stops the run with an error, so that it is not reported as a fast one.
        if (!SaveTextReport(path, data)) {
            state.SkipWithError("the report could not be saved");
            break;
        }
    }
    // The session is local to this function, so SessionInfo must not keep pointing at it after the
    // return.
    SessionInfo.Source = nullptr;
}
BENCHMARK(BM_SaveTextReport);

BENCHMARK_MAIN();
