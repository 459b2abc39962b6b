#pragma once
// The individuals control chart of G: one point per measurement in time
// order, the centre line at the mean, and limits at ±3σ̂ where σ̂ is the mean
// moving range of neighbouring points divided by d2 = 1.128 (the expected
// range of two normal values in standard deviations). Tolerance limits
// are the lab's own and independent of the data.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

struct TControlChart
{
    bool HasLimits = false; // two points or more
    double Centre = 0;
    double MeanMovingRange = 0;
    double Sigma = 0;
    double Lower = 0;
    double Upper = 0;
    std::vector<double> MovingRanges;    // MovingRanges[i] = |g[i + 1] - g[i]|
    std::vector<bool> OutOfControl;      // beyond Lower or Upper
    std::vector<bool> OutOfTolerance; // beyond a given tolerance limit
};

constexpr double MovingRangeD2 = 1.128;

TControlChart IndividualsChart(const std::vector<double> &values, std::optional<double> specLow = std::nullopt,
                               std::optional<double> specHigh = std::nullopt);

// One specimen's G in time order, with the lab's tolerance limits.
struct TTrendSeries
{
    QString Specimen;
    std::vector<QDateTime> Times;
    std::vector<double> G;
    std::vector<QString> Operators;
    std::optional<double> SpecLow;
    std::optional<double> SpecHigh;
};

inline TControlChart TrendChart(const TTrendSeries &series)
{
    return IndividualsChart(series.G, series.SpecLow, series.SpecHigh);
}
