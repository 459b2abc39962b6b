#include "core/stats.h"

#include "core/e112stats.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"

#include <array>
#include <cmath>

TEvaluationHooks EvaluationHooks;

namespace {

const QString FirstPassMessage = QStringLiteral("Convert error in line 451.");
const QString SecondPassMessage = QStringLiteral("Convert error in line 491.");

void Report(const TEvaluationHooks &hooks, const QString &message)
{
    if (hooks.RowMessage)
        hooks.RowMessage(message);
}

// The E112 dispersion over the lengths the first pass kept, in place of the
// classic values: divisor n - 1, and Student's t for any level inside
// (0, 100). A level outside that range has no t, so the interval stays as the
// record holds it, as classic mode does for a level outside its table. False,
// with the record untouched, when a value would not be finite.
bool FieldStatistics(const TMeasurementSettings &settings, const double *lengths, int n, double mean,
                     TInterceptResults &results)
{
    const long double deviation = SampleStdDeviation(lengths, static_cast<std::size_t>(n));
    const long double error = deviation / std::sqrt(static_cast<long double>(n));
    const long double t = StudentT(settings.ConfidenceLevel, n - 1);
    const long double interval = std::isfinite(t) ? t * error : static_cast<long double>(results.ConfInterval);
    const double stored[] = {static_cast<double>(deviation), static_cast<double>(error),
                             static_cast<double>(interval), static_cast<double>(error / mean),
                             static_cast<double>(interval / mean)};
    for (const double value : stored) {
        if (!std::isfinite(value))
            return false;
    }
    results.StdDeviation = stored[0];
    results.StdError = stored[1];
    results.ConfInterval = stored[2];
    results.RelError = stored[3];
    results.RelInterval = stored[4];
    results.FieldsNeeded = std::isfinite(t) ? FieldsNeeded(n, mean, stored[0], settings.ConfidenceLevel,
                                                           settings.TargetRA)
                                            : 0;
    return true;
}

} // namespace

bool FieldValue(const TMeasurementSettings &settings, double count, double *value)
{
    if (count == 0 || settings.Magnification == 0)
        return false;
    long double quotient = 0;
    if (settings.Method == TMeasurementMethod::Planimetric) {
        if (settings.TestArea == 0)
            return false;
        const long double grains =
            settings.TestAreaShape == TTestAreaShape::Rectangle ? count + 1.0L : static_cast<long double>(count);
        quotient = static_cast<long double>(settings.Magnification) * settings.Magnification / settings.TestArea
                   * grains;
    } else {
        quotient = static_cast<long double>(settings.TestLineLength) / count / settings.Magnification;
    }
    const double stored = static_cast<double>(quotient);
    if (!std::isfinite(stored))
        return false;
    *value = stored;
    return true;
}

long double PlanimetricGrainSize(double meanNA)
{
    return 3.321928L * std::log10(static_cast<long double>(meanNA)) - 2.954L;
}

bool ConfidenceMultiplier(double level, long double *k)
{
    if (level == 67)
        *k = 1;
    else if (level == 95)
        *k = 2;
    else if (level == 99)
        *k = 2.57L;
    else if (level == 99.9)
        *k = 3;
    else
        return false;
    return true;
}

void EvaluateCounts(const TMeasurementSettings &settings, const TSampleCounts &counts,
                    TInterceptResults &results, TIntervalHistogram &histogram,
                    const TEvaluationHooks &hooks, const QLocale &locale)
{
    // An overflow leaves the record as the last complete evaluation left it,
    // so that what the panels show and what the graph and the questions
    // before New and quitting read stay the same measurement.
    const TInterceptResults before = results;
    auto overflow = [&results, &before] {
        results = before;
        return ECalculationError("Floating point overflow");
    };

    results.SampleCount = 0;
    results.TotalIntercepts = 0;
    results.MinIntercept = 1e32;
    results.MaxIntercept = -1;
    results.FieldsNeeded = 0;
    results.MeanGrainArea = 0;
    std::array<double, TSampleCounts::RowTotal> samples{}; // the lengths in row order, for E112 mode
    double s1 = 0;
    double s2 = 0;
    const TNumberReader reader(locale);
    // Each cell is read once; the histogram's pass goes over what the first
    // pass found, row by row, and repeats its refusals with its own message.
    enum class TRow : unsigned char { Empty, Refused, Sample };
    std::array<TRow, TSampleCounts::RowTotal + 1> rows{};
    std::array<double, TSampleCounts::RowTotal + 1> lengths{};

    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const QString text = counts.Count(row);
        if (text.isEmpty())
            continue;
        double c = 0;
        double length = 0;
        if (!reader.Read(text, &c) || !FieldValue(settings, c, &length)) {
            rows[static_cast<size_t>(row)] = TRow::Refused;
            Report(hooks, FirstPassMessage);
            continue;
        }
        rows[static_cast<size_t>(row)] = TRow::Sample;
        lengths[static_cast<size_t>(row)] = length;
        // The start values 1e32 and -1 only stand for "no sample yet": the
        // first sample sets both, so lengths beyond them (absurd settings) or
        // negative ones still give the true minimum and maximum.
        const bool first = results.SampleCount == 0;
        samples[static_cast<size_t>(results.SampleCount)] = length;
        ++results.SampleCount;
        results.TotalIntercepts = static_cast<double>(static_cast<long double>(results.TotalIntercepts) + c);
        if (first || length < results.MinIntercept)
            results.MinIntercept = length;
        if (first || length > results.MaxIntercept)
            results.MaxIntercept = length;
        s1 = static_cast<double>(static_cast<long double>(s1) + length);
        s2 = static_cast<double>(static_cast<long double>(s2)
                                 + static_cast<long double>(length) * length);
    }

    const int n = results.SampleCount;
    if (n > 0) {
        const bool planimetric = settings.Method == TMeasurementMethod::Planimetric;
        results.TotalLineLength = static_cast<double>(
            static_cast<long double>(n) * (planimetric ? settings.TestArea : settings.TestLineLength));
        const double mean = static_cast<double>(static_cast<long double>(s1) / n);
        results.MeanIntercept = mean;
        // Counts or settings near the limits of a double can overflow the
        // sums; an infinite result would show as text no one can use.
        if (!std::isfinite(results.TotalIntercepts) || !std::isfinite(results.TotalLineLength)
            || !std::isfinite(mean))
            throw overflow();
        if (!(mean > 0)) {
            throw ECalculationError(mean == 0 ? "Floating point division by zero"
                                              : "Invalid floating point operation");
        }
        if (planimetric) {
            // G from the mean N_A of all fields, never the mean of the
            // fields' own G.
            results.GrainSizeG = static_cast<double>(PlanimetricGrainSize(mean));
            results.MeanGrainArea = static_cast<double>(1.0L / mean);
            // A mean N_A near the smallest double leaves no area a double holds.
            if (!std::isfinite(results.MeanGrainArea))
                throw overflow();
        } else {
            results.GrainSizeG = static_cast<double>(
                -3.2877L - 6.6439L * std::log(static_cast<long double>(mean)) / std::log(10.0L));
        }

        if (n >= 5) {
            const long double m = mean;
            const long double diff = static_cast<long double>(s2) / n - m * m;
            const double variance = static_cast<double>(std::sqrt(diff * diff));
            const double deviation = static_cast<double>(std::sqrt(static_cast<long double>(variance)));
            const double error = static_cast<double>(deviation / std::sqrt(static_cast<long double>(n)));
            long double k = 0;
            const bool known = ConfidenceMultiplier(settings.ConfidenceLevel, &k);
            const double interval = known ? static_cast<double>(error * k) : results.ConfInterval;
            // The mean is positive here; the test keeps the record's rule.
            const double relError = mean != 0 ? static_cast<double>(static_cast<long double>(error) / mean) : 0;
            const double relInterval =
                mean != 0 ? static_cast<double>(static_cast<long double>(interval) / mean) : 0;
            if (!std::isfinite(deviation) || !std::isfinite(error) || !std::isfinite(interval)
                || !std::isfinite(relError) || !std::isfinite(relInterval))
                throw overflow();
            results.StdDeviation = deviation;
            results.StdError = error;
            results.ConfInterval = interval;
            results.RelError = relError;
            results.RelInterval = relInterval;
            if (settings.Statistics == TStatisticsMode::E112
                && !FieldStatistics(settings, samples.data(), n, mean, results))
                throw overflow();

            histogram.LargestBinCount = 0;
            histogram.BinWidth = static_cast<double>(
                (static_cast<long double>(results.MaxIntercept) - results.MinIntercept) / 6);
            histogram.BinCounts.fill(0);
            const long double width = histogram.BinWidth;
            for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
                const TRow kind = rows[static_cast<size_t>(row)];
                if (kind == TRow::Empty)
                    continue;
                if (kind == TRow::Refused || width == 0) {
                    Report(hooks, SecondPassMessage);
                    continue;
                }
                const double length = lengths[static_cast<size_t>(row)];
                const long double q = (length - static_cast<long double>(results.MinIntercept) + width) / width;
                // Every length here passed the first pass, so q lies in [1, 8);
                // anything else would index outside the bins.
                if (!(q >= 1 && q < BinCountTotal + 1)) {
                    Report(hooks, SecondPassMessage);
                    continue;
                }
                const int bin = static_cast<int>(q);
                ++histogram.BinCounts[static_cast<size_t>(bin)];
                if (histogram.BinCounts[static_cast<size_t>(bin)] > histogram.LargestBinCount)
                    histogram.LargestBinCount = histogram.BinCounts[static_cast<size_t>(bin)];
            }
        }
    }

    if (hooks.Finished)
        hooks.Finished();
}

void EvaluateCounts()
{
    EvaluateCounts(MeasurementSettings, SampleCounts(), InterceptResults, IntervalHistogram,
                   EvaluationHooks, QLocale());
}
