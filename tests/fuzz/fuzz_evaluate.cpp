// EvaluateCounts over arbitrary count columns and settings, in both statistics
// modes and both methods: it ends, counts exactly the rows that give a usable length, finds
// their true extremes, and never leaves a result that is or would show as INF
// or NAN.

#include "core/defs.h"
#include "core/e112stats.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool Shows(const QString &text)
{
    // True when the text has neither NAN nor INF in it, in any letter case, so "nan", "Inf" and
    // "INFINITY" all count as showing a bad value.
    return !text.contains(QLatin1String("NAN"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("INF"), Qt::CaseInsensitive);
}

// Runs EvaluateCounts once and compares its record with the usable row count and extremes the
// caller worked out on its own. After an overflow it returns early, once it has checked that the
// record is unchanged. When the Finished hook never fired, only the count and extremes are
// checked.
void CheckEvaluation(const TMeasurementSettings &settings, const TSampleCounts &counts, const QLocale &locale,
                     int usable, double lowest, double highest)
{
    // An earlier evaluation's record, which an overflow must leave as it was.
    TInterceptResults results;
    // These seeded values are what an overflow must leave in place, so a partly written record
    // shows up as a changed SampleCount or MeanIntercept.
    results.SampleCount = -7;
    results.MeanIntercept = 42;
    const TInterceptResults before = results;
    TIntervalHistogram histogram;
    bool finished = false;
    bool overflowed = false;
    TEvaluationHooks hooks;
    // The finiteness, field count, text and histogram checks below run only when this hook fired.
    hooks.Finished = [&finished] { finished = true; };
    try {
        EvaluateCounts(settings, counts, results, histogram, hooks, locale);
    } catch (const ECalculationError &e) {
        FUZZ_CHECK(!finished, "a failed evaluation refreshes nothing");
        // Only this exact message counts as an overflow. Any other ECalculationError falls through
        // to the count and extreme checks below.
        overflowed = e.Message() == QLatin1String("Floating point overflow");
    }
    if (overflowed) {
        FUZZ_CHECK(results.SampleCount == before.SampleCount && results.MeanIntercept == before.MeanIntercept,
                   "an overflow leaves the record as it was");
        return;
    }
    // Holds even when Finished never fired, as long as there was no overflow.
    FUZZ_CHECK(results.SampleCount == usable, "every usable row is a sample, and only those");
    if (usable > 0) {
        FUZZ_CHECK(results.MinIntercept == lowest, "the minimum is the smallest usable length");
        FUZZ_CHECK(results.MaxIntercept == highest, "the maximum is the largest usable length");
    }
    if (!finished)
        return;

    const auto finite = [](double v) { return std::isfinite(v); };
    FUZZ_CHECK(finite(results.TotalIntercepts) && finite(results.TotalLineLength) && finite(results.MinIntercept)
                   && finite(results.MaxIntercept) && finite(results.MeanIntercept) && finite(results.GrainSizeG)
                   && finite(results.MeanGrainArea),
               "no INF or NAN in the record");
    FUZZ_CHECK(finite(results.StdDeviation) && finite(results.StdError) && finite(results.ConfInterval)
                   && finite(results.RelError) && finite(results.RelInterval),
               "no INF or NAN in the dispersion");
    // FieldsNeeded must stay 0 in Classic mode or below five samples. Otherwise it is either 0 or
    // between the samples taken and FieldsBeyondGrid.
    if (settings.Statistics == TStatisticsMode::Classic || results.SampleCount < 5)
        FUZZ_CHECK(results.FieldsNeeded == 0, "a field count only in E112 mode from five samples on");
    else
        FUZZ_CHECK(results.FieldsNeeded == 0
                       || (results.FieldsNeeded >= results.SampleCount && results.FieldsNeeded <= FieldsBeyondGrid),
                   "the field count lies between the samples taken and one beyond the grid");
    FUZZ_CHECK(Shows(FieldsNeededText(settings, results, locale)), "no INF or NAN in the fields line");

    const TSettingsTexts s = SettingsTexts(settings, locale);
    const TResultTexts r = ResultTexts(results, locale, settings.Method);
    // Every label text built from the settings and the record is checked, in the locale the counts
    // were read in.
    for (const QString *shown : {&s.MagnificationLabel, &s.CLLabel, &s.TestLineLabel, &s.TestAreaLabel,
                                 &r.SamplesLabel, &r.InterceptsLabel, &r.TotalTestLineLabel, &r.MinLbl, &r.MaxLbl,
                                 &r.MeanLabel, &r.SDevLabel, &r.SELabel, &r.RELabel, &r.CILabel, &r.RCILabel,
                                 &r.ASTMGrainSizeLbl, &r.GrainsLabel, &r.MinNALbl, &r.MaxNALbl, &r.MeanNALabel,
                                 &r.GrainAreaLabel})
        FUZZ_CHECK(Shows(*shown), "no INF or NAN on the panels");
    // The histogram is checked only from five samples on. The sum covers bins 1 to BinCountTotal,
    // so bin 0 is not counted.
    if (results.SampleCount >= 5) {
        int binned = 0;
        for (int b = 1; b <= BinCountTotal; ++b)
            binned += histogram.BinCounts[static_cast<size_t>(b)];
        FUZZ_CHECK(binned <= results.SampleCount, "no sample is binned twice");
        FUZZ_CHECK(Shows(FormatLength(results.StdDeviation, results.MeanIntercept, locale)), "graph status");
    }
}

} // namespace

// Input layout: bytes 0–7 hold the test line length, 8–15 the magnification, 16 the level and
// target, 17 the locale and shape. The rest is count cells, one per line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::French, QLocale::France)};
    // One byte indexes both tables: levels by data[16] % 7 and targets by data[16] / 7 % 7. For
    // example, byte 50 gives level 95 (50 % 7 = 1) and target 10 (50 / 7 = 7, 7 % 7 = 0).
    static const double levels[] = {67, 95, 99, 99.9, 0, 50, 100};
    static const double targets[] = {10, 5, 0.5, 1e-300, 100, 1e300, 0};
    // Two doubles and the two selector bytes make 18 bytes. The cell text starts right after them.
    if (size < 2 * sizeof(double) + 2)
        return 0;

    TMeasurementSettings settings;
    std::memcpy(&settings.TestLineLength, data, sizeof(double));
    std::memcpy(&settings.Magnification, data + sizeof(double), sizeof(double));
    // The dialog never stores a number it cannot read.
    if (!std::isfinite(settings.TestLineLength) || !std::isfinite(settings.Magnification))
        return 0;
    settings.ConfidenceLevel = levels[data[16] % 7];
    const QLocale &locale = locales[data[17] % 3];

    TSampleCounts counts;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 18),
                                           static_cast<qsizetype>(size - 18));
    const QStringList cells = text.split(QLatin1Char('\n'));
    // Row r takes line r − 1. Lines past RowTotal are ignored, and rows with no line stay empty.
    for (int row = 1; row <= TSampleCounts::RowTotal && row <= cells.size(); ++row)
        counts.SetCount(row, cells[row - 1]);

    // The field values as the formulas give them: the intercept length, or
    // planimetric N_A with a rectangle's corner grain.
    const auto check = [&](const TMeasurementSettings &measured) {
        // Works out independently, from the same cell texts, which rows must count and their
        // extreme field values.
        const bool planimetric = measured.Method == TMeasurementMethod::Planimetric;
        const bool rectangle = measured.TestAreaShape == TTestAreaShape::Rectangle;
        int usable = 0;
        double lowest = 0;
        double highest = 0;
        for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
            double c = 0;
            if (counts.Count(row).isEmpty() || !TextToFloat(counts.Count(row), locale, &c))
                continue;
            // A zero count, a zero magnification or, in planimetric mode, a zero test area gives
            // no length, so the row is not usable.
            if (c == 0 || measured.Magnification == 0 || (planimetric && measured.TestArea == 0))
                continue;
            const long double m = measured.Magnification;
            // Worked in long double. Intercept: L / c / m, so L = 500, c = 25, m = 100 gives 0.2.
            // Planimetric: m² / area × c, with c + 1 for a rectangle, so m = 100, area = 5000, c =
            // 9 gives 10000 / 5000 × 10 = 20.
            const double value =
                planimetric ? static_cast<double>(m * m / measured.TestArea * (rectangle ? c + 1.0L : c))
                            : static_cast<double>(static_cast<long double>(measured.TestLineLength) / c / m);
            // A value that does not fit a finite double leaves the row unusable, so it is not a
            // sample.
            if (!std::isfinite(value))
                continue;
            // The first usable row seeds both extremes, so the starting zeros never take part in a
            // comparison.
            lowest = usable == 0 ? value : std::fmin(lowest, value);
            highest = usable == 0 ? value : std::fmax(highest, value);
            ++usable;
        }
        CheckEvaluation(measured, counts, locale, usable, lowest, highest);
    };

    check(settings);
    // The same column in E112 mode, with a target from the level byte's
    // upper bits so that the stored inputs keep their meaning.
    settings.Statistics = TStatisticsMode::E112;
    // With the E112 target from data[16] / 7 % 7, the level taken from data[16] % 7 stays the
    // same.
    settings.TargetRA = targets[data[16] / 7 % 7];
    check(settings);
    // And planimetric, the test line's bytes as the test area, the locale
    // byte's upper bits as the shape, in both modes.
    settings.Method = TMeasurementMethod::Planimetric;
    // The test line's eight bytes are read again as the test area.
    settings.TestArea = settings.TestLineLength;
    // data[17] / 3 % 2 picks the shape while data[17] % 3 picks the locale. For example, 4 gives
    // German and a rectangle.
    settings.TestAreaShape = data[17] / 3 % 2 ? TTestAreaShape::Rectangle : TTestAreaShape::Circle;
    check(settings);
    settings.Statistics = TStatisticsMode::Classic;
    // Order of runs: intercept Classic, intercept E112, planimetric E112, then planimetric
    // Classic.
    check(settings);
    return 0;
}
