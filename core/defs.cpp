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
    settings.Magnification = 0;
    settings.TestLineLength = 0;
    settings.ConfidenceLevel = 0;
}

void ResetResults(TInterceptResults &results)
{
    results = TInterceptResults{};
}
