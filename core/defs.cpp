#include "core/defs.h"

#include "core/samplecounts.h"

TMeasurementSettings MeasurementSettings;
TSessionInfo SessionInfo;
TInterceptResults InterceptResults;
TIntervalHistogram IntervalHistogram;


TSampleCounts &SampleCounts()
{
    // Constructed on first use so that it never outlives or predates the
    // code that needs it in an unknown order.
    static TSampleCounts counts;
    return counts;
}

void ResetSettings(TMeasurementSettings &settings)
{
    // The record's own defaults: zero for the numbers, Classic and 10 % for
    // the statistics.
    settings = TMeasurementSettings{};
}

void ResetResults(TInterceptResults &results)
{
    results = TInterceptResults{};
}
