// Runs N evaluations of a full column and nothing else, so that callgrind's
// instruction counts for two values of N give the cost of one evaluation
// without start-up noise.

#include "benchdata.h"

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1;
    TMeasurementSettings settings{95, 100, 100};
    TSampleCounts counts;
    FillBenchCounts(counts);
    TInterceptResults results;
    TIntervalHistogram histogram;
    const TEvaluationHooks hooks;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    for (int i = 0; i < n; ++i)
        EvaluateCounts(settings, counts, results, histogram, hooks, locale);
    std::printf("%d\n", results.SampleCount);
    return 0;
}
