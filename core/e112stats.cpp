#include "core/e112stats.h"

#include "core/samplecounts.h"

// Boost.Math's root finders include <iostream> for their tracing alone, which
// is compiled out. Included, it would bring the standard streams' static
// initialiser, which builds the streams and the classic locale at every
// start of the program and of vorb-cli (0.4 MiB of memory) for streams that
// nothing here writes to. Marking the header as read keeps it out; code that
// did use a stream would not compile.
#ifndef _GLIBCXX_IOSTREAM
#define _GLIBCXX_IOSTREAM 1
#define VORB_IOSTREAM_SKIPPED
#endif
#include <boost/math/distributions/students_t.hpp>
#ifdef VORB_IOSTREAM_SKIPPED
#undef _GLIBCXX_IOSTREAM
#undef VORB_IOSTREAM_SKIPPED
#endif

#include <array>
#include <bitset>
#include <cmath>
#include <limits>

static_assert(MaxFields == TSampleCounts::RowTotal, "the field search stops where the grid does");

namespace {

// Errors come back as NaN or infinity instead of exceptions: the evaluation
// checks every result for finiteness anyway and must never throw anything
// but its own calculation error.
using TQuietPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>,
    boost::math::policies::rounding_error<boost::math::policies::errno_on_error>>;

constexpr long double NotANumber = std::numeric_limits<long double>::quiet_NaN();

long double ComputeStudentT(double confidenceLevel, int degreesOfFreedom)
{
    // The upper tail's area taken directly, rather than 1 minus it, keeps its
    // digits for levels close to 100.
    const long double tail = (100 - static_cast<long double>(confidenceLevel)) / 200;
    const boost::math::students_t_distribution<long double, TQuietPolicy> distribution(degreesOfFreedom);
    const long double t = boost::math::quantile(boost::math::complement(distribution, tail));
    return std::isfinite(t) ? t : NotANumber;
}

// One quantile in extended precision takes some 20 us, several times what a
// whole classic evaluation of the grid may cost, and an E112 evaluation asks
// for up to ten. Every evaluation of a measurement asks at the same level, so
// the quantiles of the last level asked for are kept.
struct TQuantileCache
{
    double Level = std::numeric_limits<double>::quiet_NaN();
    std::array<long double, MaxFields + 1> Values{}; // by degrees of freedom
    std::bitset<MaxFields + 1> Known;
};

} // namespace

long double StudentT(double confidenceLevel, int degreesOfFreedom)
{
    if (!(confidenceLevel > 0 && confidenceLevel < 100) || degreesOfFreedom < 1)
        return NotANumber;
    if (degreesOfFreedom > MaxFields)
        return ComputeStudentT(confidenceLevel, degreesOfFreedom);
    thread_local TQuantileCache cache;
    if (cache.Level != confidenceLevel) {
        cache.Level = confidenceLevel;
        cache.Known.reset();
    }
    const auto dof = static_cast<std::size_t>(degreesOfFreedom);
    if (!cache.Known[dof]) {
        cache.Values[dof] = ComputeStudentT(confidenceLevel, degreesOfFreedom);
        cache.Known[dof] = true;
    }
    return cache.Values[dof];
}

long double SampleStdDeviation(const double *values, std::size_t count)
{
    if (count < 2)
        return NotANumber;
    long double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += values[i];
    const long double mean = sum / count;
    // In exact arithmetic the deviations add up to zero; what they add up to
    // here is the first pass's rounding error, and taking its square out
    // removes its effect on the sum of squares.
    long double deviations = 0;
    long double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const long double d = values[i] - mean;
        deviations += d;
        squares += d * d;
    }
    const long double variance = (squares - deviations * deviations / count) / (count - 1);
    return std::sqrt(variance > 0 ? variance : 0.0L);
}

double RelativeAccuracy(int fields, double mean, double deviation, double confidenceLevel)
{
    if (fields < 2 || !(mean > 0) || !std::isfinite(mean) || !(deviation >= 0) || !std::isfinite(deviation))
        return NotANumber;
    const long double t = StudentT(confidenceLevel, fields - 1);
    if (!std::isfinite(t))
        return NotANumber;
    return static_cast<double>(t * deviation / (std::sqrt(static_cast<long double>(fields)) * mean) * 100);
}

int FieldsNeeded(int sampleCount, double mean, double deviation, double confidenceLevel, double targetPercent)
{
    if (!(targetPercent > 0) || !std::isfinite(targetPercent))
        return 0;
    const double atSamples = RelativeAccuracy(sampleCount, mean, deviation, confidenceLevel);
    // An accuracy too large for a double is only far from any target.
    if (std::isnan(atSamples))
        return 0;
    const auto meets = [&](int fields) {
        return RelativeAccuracy(fields, mean, deviation, confidenceLevel) <= targetPercent;
    };
    if (atSamples <= targetPercent)
        return sampleCount;
    if (!meets(MaxFields))
        return FieldsBeyondGrid;
    // t(N - 1) / sqrt(N) falls strictly as N grows, by far more per step than
    // the quantile's rounding, so the fields that meet the target are all
    // those from some N on: bisect for it instead of asking for up to a
    // hundred quantiles on every evaluation.
    int failing = sampleCount; // does not meet the target
    int meeting = MaxFields;   // meets it
    while (meeting - failing > 1) {
        const int middle = failing + (meeting - failing) / 2;
        if (meets(middle))
            meeting = middle;
        else
            failing = middle;
    }
    return meeting;
}
