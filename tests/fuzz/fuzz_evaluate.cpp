// EvaluateCounts over arbitrary count columns and settings: it ends, counts
// exactly the rows that give a usable length, finds their true extremes, and never leaves a result that
// would show as INF or NAN.

#include "core/defs.h"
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
    return !text.contains(QLatin1String("NAN"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("INF"), Qt::CaseInsensitive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::French, QLocale::France)};
    static const double levels[] = {67, 95, 99, 99.9, 0, 50, 100};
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
    for (int row = 1; row <= TSampleCounts::RowTotal && row <= cells.size(); ++row)
        counts.SetCount(row, cells[row - 1]);

    int usable = 0;
    double lowest = 0;
    double highest = 0;
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        double c = 0;
        if (counts.Count(row).isEmpty() || !TextToFloat(counts.Count(row), locale, &c))
            continue;
        if (c == 0 || settings.Magnification == 0)
            continue;
        const double length = static_cast<double>(static_cast<long double>(settings.TestLineLength) / c
                                                  / settings.Magnification);
        if (!std::isfinite(length))
            continue;
        lowest = usable == 0 ? length : std::fmin(lowest, length);
        highest = usable == 0 ? length : std::fmax(highest, length);
        ++usable;
    }

    // An earlier evaluation's record, which an overflow must leave as it was.
    TInterceptResults results;
    results.SampleCount = -7;
    results.MeanIntercept = 42;
    const TInterceptResults before = results;
    TIntervalHistogram histogram;
    bool finished = false;
    bool overflowed = false;
    TEvaluationHooks hooks;
    hooks.Finished = [&finished] { finished = true; };
    try {
        EvaluateCounts(settings, counts, results, histogram, hooks, locale);
    } catch (const ECalculationError &e) {
        FUZZ_CHECK(!finished, "a failed evaluation refreshes nothing");
        overflowed = e.Message() == QLatin1String("Floating point overflow");
    }
    if (overflowed) {
        FUZZ_CHECK(results.SampleCount == before.SampleCount && results.MeanIntercept == before.MeanIntercept,
                   "an overflow leaves the record as it was");
        return 0;
    }
    FUZZ_CHECK(results.SampleCount == usable, "every usable row is a sample, and only those");
    if (usable > 0) {
        FUZZ_CHECK(results.MinIntercept == lowest, "the minimum is the smallest usable length");
        FUZZ_CHECK(results.MaxIntercept == highest, "the maximum is the largest usable length");
    }
    if (!finished)
        return 0;

    const TSettingsTexts s = SettingsTexts(settings, locale);
    const TResultTexts r = ResultTexts(results, locale);
    for (const QString *shown : {&s.MagnificationLabel, &s.CLLabel, &s.TestLineLabel, &r.SamplesLabel,
                                 &r.InterceptsLabel, &r.TotalTestLineLabel, &r.MinLbl, &r.MaxLbl, &r.MeanLabel,
                                 &r.SDevLabel, &r.SELabel, &r.RELabel, &r.CILabel, &r.RCILabel,
                                 &r.ASTMGrainSizeLbl})
        FUZZ_CHECK(Shows(*shown), "no INF or NAN on the panels");
    if (results.SampleCount >= 5) {
        int binned = 0;
        for (int b = 1; b <= BinCountTotal; ++b)
            binned += histogram.BinCounts[static_cast<size_t>(b)];
        FUZZ_CHECK(binned <= results.SampleCount, "no sample is binned twice");
        FUZZ_CHECK(Shows(FormatLength(results.StdDeviation, results.MeanIntercept, locale)), "graph status");
    }
    return 0;
}
