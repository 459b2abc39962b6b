// Time of one evaluation over a full column of 100 counts.

#include "benchdata.h"

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"

#include <benchmark/benchmark.h>

static void BM_EvaluateCounts(benchmark::State &state)
{
    // The same settings as the New dialog's defaults that bench_keystroke relies on (95 %, 100 mm,
    // 100).
    TMeasurementSettings settings{95, 100, 100};
    TSampleCounts counts;
    FillBenchCounts(counts);
    TInterceptResults results;
    TIntervalHistogram histogram;
    const TEvaluationHooks hooks;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    for (auto _ : state) {
        EvaluateCounts(settings, counts, results, histogram, hooks, locale);
        // Marks the results as used, so the compiler cannot drop the evaluation as dead; every
        // iteration writes into the same results and histogram.
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_EvaluateCounts);

BENCHMARK_MAIN();
