/*
 * Builds an individuals control chart: tolerance flags need no statistics of the data, the mean is
 * the centre, and the mean moving range over MovingRangeD2 gives sigma and the ±3 sigma control
 * limits. Empty input yields only the flags; one value adds the centre but no limits.
 */
#include "core/controlchart.h"

#include <cmath>

TControlChart IndividualsChart(const std::vector<double> &values, std::optional<double> specLow,
                               std::optional<double> specHigh)
{
    TControlChart chart;
    const size_t n = values.size();
    chart.OutOfControl.assign(n, false);
    chart.OutOfTolerance.assign(n, false);
    for (size_t i = 0; i < n; ++i)
        chart.OutOfTolerance[i] = (specLow && values[i] < *specLow) || (specHigh && values[i] > *specHigh);
    if (n == 0)
        return chart;
    long double sum = 0;
    for (double v : values)
        sum += v;
    chart.Centre = static_cast<double>(sum / static_cast<long double>(n));
    if (n < 2)
        return chart;
    long double rangeSum = 0;
    for (size_t i = 1; i < n; ++i) {
        chart.MovingRanges.push_back(std::fabs(values[i] - values[i - 1]));
        rangeSum += chart.MovingRanges.back();
    }
    // For 10, 12, 11: the ranges 2 and 1 average 1.5, sigma is about 1.33, so the limits are 11 ±
    // 3.99.
    chart.MeanMovingRange = static_cast<double>(rangeSum / static_cast<long double>(n - 1));
    chart.Sigma = chart.MeanMovingRange / MovingRangeD2;
    chart.Lower = chart.Centre - 3 * chart.Sigma;
    chart.Upper = chart.Centre + 3 * chart.Sigma;
    chart.HasLimits = true;
    for (size_t i = 0; i < n; ++i)
        chart.OutOfControl[i] = values[i] < chart.Lower || values[i] > chart.Upper;
    return chart;
}
