/*
 * Turns measurement settings and evaluation results into the locale-formatted value texts of the
 * settings and results panels, and holds the table that ties each panel line to its caption, its
 * text and its number. ResultTexts picks the intercept or the planimetric set of texts, leaving
 * them empty without a sample and leaving the dispersion values empty below five. SettingsTexts
 * fills the settings panel the same way, and PanelTexts joins the two, taking the method from the
 * settings. N_A and grain-area decimals come from DecimalsFor. LongTimeFormat drops the time-zone
 * field from the locale's long time format for LongTimeText.
 */
#include "core/texts.h"

#include "core/e112stats.h"
#include "core/numfmt.h"

#include <cmath>

QString MagnificationText(double magnification, const QLocale &locale)
{
    return FormatFixed(magnification, 6, 0, locale);
}

QString ConfidenceLevelText(double level, const QLocale &locale)
{
    return FormatFixed(level, 6, 1, locale) + QLatin1Char('%');
}

QString TestLineText(double length, const QLocale &locale)
{
    return FormatFixed(length, 6, 0, locale) + QStringLiteral(" mm");
}

QString PercentText(double fraction, const QLocale &locale)
{
    // The fraction is scaled in extended precision, so 0.0734 reads "7.34%".
    return FormatFixed(static_cast<long double>(fraction) * 100, 5, 2, locale) + QLatin1Char('%');
}

QString GrainSizeText(double grainSize, const QLocale &locale)
{
    // A negative G is shown as M- followed by G + 13.2877, so G = -1 reads "M-12.29".
    if (grainSize < 0)
        return QStringLiteral("M-") + FormatFixed(grainSize + 13.2877L, 6, 2, locale);
    return FormatFixed(grainSize, 6, 2, locale);
}

namespace {

// Counts the steps in the table that |value| is below before it reaches one it meets: 1984 gives
// 0, 42 gives 1, 5 gives 2 and 0.5 gives 3. Zero, or anything under 0.001, runs through the whole
// table and gives 6.
int DecimalsFor(long double value)
{
    static constexpr long double Steps[] = {100.0L, 10.0L, 1.0L, 0.1L, 0.01L, 0.001L};
    int decimals = 0;
    for (const long double step : Steps) {
        if (std::fabs(value) >= step)
            break;
        ++decimals;
    }
    return decimals;
}

QString TargetText(double targetPercent, const QLocale &locale)
{
    return QStringLiteral("%RA target ") + FormatFixed(targetPercent, 6, 1, locale) + QLatin1Char('%');
}

} // namespace

QString StatisticsModeText(TStatisticsMode mode)
{
    // Classic, and any value the switch does not name, falls through to "Classic".
    switch (mode) {
    case TStatisticsMode::E112:
        return QStringLiteral("ASTM E112");
    case TStatisticsMode::Classic:
        break;
    }
    return QStringLiteral("Classic");
}

QString StatisticsSettingText(const TMeasurementSettings &settings, const QLocale &locale)
{
    if (settings.Statistics != TStatisticsMode::E112)
        return QString();
    return QStringLiteral("Statistics: ") + StatisticsModeText(settings.Statistics)
         + QStringLiteral(" (Student t, n-1), ") + TargetText(settings.TargetRA, locale);
}

QString FieldsNeededText(const TMeasurementSettings &settings, const TInterceptResults &results,
                         const QLocale &locale)
{
    // Too few samples, Classic mode or a non-positive FieldsNeeded gives no line at all.
    if (settings.Statistics != TStatisticsMode::E112 || results.SampleCount < 5 || results.FieldsNeeded <= 0)
        return QString();
    const QString target = TargetText(settings.TargetRA, locale) + QStringLiteral(": ");
    // The grid limit is checked first, so a count above MaxFields never reaches the subtraction.
    if (results.FieldsNeeded > MaxFields)
        return target + QStringLiteral("more than the grid holds");
    // With FieldsNeeded 17 and 5 samples, more is 12, giving "about 12 more fields". Any
    // FieldsNeeded of 5 or less at 5 samples reads "met".
    const int more = results.FieldsNeeded - results.SampleCount;
    if (more <= 0)
        return target + QStringLiteral("met");
    return target + QStringLiteral("about ") + FormatFixed(more, 6, 0, locale)
         + (more == 1 ? QStringLiteral(" more field") : QStringLiteral(" more fields"));
}

QString MethodText(TMeasurementMethod method)
{
    // Every method other than Planimetric reads as "Intercept", and in the same way every shape
    // other than Rectangle reads as "circle".
    return method == TMeasurementMethod::Planimetric ? QStringLiteral("Planimetric (Jeffries)")
                                                     : QStringLiteral("Intercept");
}

QString TestAreaShapeText(TTestAreaShape shape)
{
    return shape == TTestAreaShape::Rectangle ? QStringLiteral("rectangle") : QStringLiteral("circle");
}

QString MethodSettingText(const TMeasurementSettings &settings)
{
    if (settings.Method != TMeasurementMethod::Planimetric)
        return QString();
    return QStringLiteral("Method: ") + MethodText(settings.Method);
}

QString TestAreaText(double area, TTestAreaShape shape, const QLocale &locale)
{
    return GroupDigits(FormatFixed(area, 15, 0, locale), locale) + QStringLiteral(" mm\u00b2 (")
         + TestAreaShapeText(shape) + QLatin1Char(')');
}

int DensityDecimals(double mean)
{
    return DecimalsFor(mean);
}

QString DensityText(double value, double mean, const QLocale &locale)
{
    return GroupDigits(FormatFixed(value, 15, DensityDecimals(mean), locale), locale) + QStringLiteral(" /mm\u00b2");
}

QString GrainAreaText(double mm2, const QLocale &locale)
{
    // The area is converted from mm² to µm² before its decimals are chosen. For example, 0.000504
    // mm² becomes 504 µm² with 0 decimals.
    const long double um2 = static_cast<long double>(mm2) * 1000000.0L;
    return GroupDigits(FormatFixed(um2, 15, DecimalsFor(um2), locale), locale) + QStringLiteral(" \u00b5m\u00b2");
}

TSettingsTexts SettingsTexts(const TMeasurementSettings &settings, const QLocale &locale)
{
    // In the planimetric set the test-line text stays empty and the test-area text is filled; the
    // intercept set is the reverse. The braces follow the field order of TSettingsTexts.
    if (settings.Method == TMeasurementMethod::Planimetric) {
        TSettingsTexts t{MagnificationText(settings.Magnification, locale),
                         ConfidenceLevelText(settings.ConfidenceLevel, locale), QString(), QString()};
        t.TestAreaLabel = TestAreaText(settings.TestArea, settings.TestAreaShape, locale);
        return t;
    }
    return {MagnificationText(settings.Magnification, locale),
            ConfidenceLevelText(settings.ConfidenceLevel, locale),
            TestLineText(settings.TestLineLength, locale), QString()};
}

namespace {

// In this method the intercept fields of the record hold N_A values: MeanIntercept is the mean N_A
// and TotalIntercepts is the grain count. Min, max and dispersion values take the mean's decimals
// so the column reads alike, and G is printed as a plain number even below zero.
TResultTexts PlanimetricTexts(const TInterceptResults &r, const QLocale &locale)
{
    TResultTexts t;
    const double mean = r.MeanIntercept;
    t.SamplesLabel = FormatFixed(r.SampleCount, 6, 0, locale);
    t.GrainsLabel = FormatFixed(r.TotalIntercepts, 6, 1, locale);
    t.MinNALbl = DensityText(r.MinIntercept, mean, locale);
    t.MaxNALbl = DensityText(r.MaxIntercept, mean, locale);
    t.MeanNALabel = DensityText(mean, mean, locale);
    t.GrainAreaLabel = GrainAreaText(r.MeanGrainArea, locale);
    if (r.SampleCount < 5)
        return t;
    t.SDevLabel = DensityText(r.StdDeviation, mean, locale);
    t.SELabel = DensityText(r.StdError, mean, locale);
    t.CILabel = DensityText(r.ConfInterval, mean, locale);
    t.RELabel = PercentText(r.RelError, locale);
    t.RCILabel = PercentText(r.RelInterval, locale);
    t.ASTMGrainSizeLbl = FormatFixed(r.GrainSizeG, 6, 2, locale);
    return t;
}

} // namespace

TResultTexts ResultTexts(const TInterceptResults &r, const QLocale &locale, TMeasurementMethod method)
{
    TResultTexts t;
    // Without a sample every text stays empty, whatever the method.
    if (r.SampleCount < 1)
        return t;
    if (method == TMeasurementMethod::Planimetric)
        return PlanimetricTexts(r, locale);
    // The mean is passed to each FormatLength so that min, max and the dispersion values share the
    // unit chosen for it.
    const double mean = r.MeanIntercept;
    t.SamplesLabel = FormatFixed(r.SampleCount, 6, 0, locale);
    t.InterceptsLabel = FormatFixed(r.TotalIntercepts, 6, 1, locale);
    t.TotalTestLineLabel = TestLineText(r.TotalLineLength, locale);
    t.MinLbl = FormatLength(r.MinIntercept, mean, locale);
    t.MaxLbl = FormatLength(r.MaxIntercept, mean, locale);
    t.MeanLabel = FormatLength(r.MeanIntercept, mean, locale);
    // Below five samples only the counts and the min, max and mean texts are set.
    if (r.SampleCount < 5)
        return t;
    t.SDevLabel = FormatLength(r.StdDeviation, mean, locale);
    t.SELabel = FormatLength(r.StdError, mean, locale);
    t.CILabel = FormatLength(r.ConfInterval, mean, locale);
    t.RELabel = PercentText(r.RelError, locale);
    t.RCILabel = PercentText(r.RelInterval, locale);
    t.ASTMGrainSizeLbl = GrainSizeText(r.GrainSizeG, locale);
    return t;
}

QString LongTimeFormat(const QLocale &locale)
{
    // Walks the format so that a 't' inside quoted literal text is kept;
    // only the time-zone field goes, with the brackets that hold nothing
    // else and the spaces that set it off.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    const auto isOpening = [](QChar c) { return c == QLatin1Char('(') || c == QLatin1Char('['); };
    const auto isClosing = [](QChar c) { return c == QLatin1Char(')') || c == QLatin1Char(']'); };
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A quote toggles literal mode and is kept, so a 't' between quotes is copied unchanged.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // A run of t's, such as "tttt", is one field and is consumed as a whole.
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        // When the field sits alone between brackets, both brackets go with it: "HH:mm:ss (t)"
        // becomes "HH:mm:ss".
        if (!out.isEmpty() && isOpening(out.back()) && i + 1 < format.size() && isClosing(format.at(i + 1))) {
            out.chop(1);
            ++i;
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        // A field at the very start also takes the spaces after it, so "t HH:mm" becomes "HH:mm".
        if (out.isEmpty()) {
            while (i + 1 < format.size() && format.at(i + 1).isSpace())
                ++i;
        }
    }
    return out.trimmed();
}

QString LongTimeText(const QTime &time, const QLocale &locale)
{
    // The format is rebuilt from the locale on each call.
    return locale.toString(time, LongTimeFormat(locale));
}

namespace {

// Builds a settings line whose text accessor returns the named label in TPanelTexts::Settings and
// whose value reads the named settings field as a double. The label and field names are turned
// into strings for the two keys.
#define VORB_SETTINGS_LINE(methods, caption, label, field)                                               \
    TPanelLine                                                                                           \
    {                                                                                                    \
        TPanel::Settings, TLineMethods::methods, caption, #label, #field,                                \
            [](TPanelTexts &t) -> QString & { return t.Settings.label; },                                \
            [](const TMeasurementSettings &s, const TInterceptResults &) { return double(s.field); }     \
    }
// The JSON key is the record field's name, or for a planimetric line that
// reads an intercept field the name of what it holds then (MeanNA).
#define VORB_RESULTS_LINE_AS(methods, caption, label, key, field)                                        \
    TPanelLine                                                                                           \
    {                                                                                                    \
        TPanel::Results, TLineMethods::methods, caption, #label, key,                                    \
            [](TPanelTexts &t) -> QString & { return t.Results.label; },                                 \
            [](const TMeasurementSettings &, const TInterceptResults &r) { return double(r.field); }     \
    }

// A plain results line uses the record field's own name as its value key.
#define VORB_RESULTS_LINE(methods, caption, label, field) VORB_RESULTS_LINE_AS(methods, caption, label, #field, field)

// There are 21 entries, 4 settings lines and then 17 results lines, in panel order, and their
// count must stay equal to PanelLineCount. Counting by ShownFor, the intercept method shows 3
// settings and 12 results lines, and the planimetric method shows 3 and 12 as well. The
// planimetric lines read the intercept fields under their own keys.
const std::array<TPanelLine, PanelLineCount> Lines{{
    VORB_SETTINGS_LINE(Both, "Magnification:", MagnificationLabel, Magnification),
    VORB_SETTINGS_LINE(Both, "Confidence Level:", CLLabel, ConfidenceLevel),
    VORB_SETTINGS_LINE(Intercept, "Length of Test Line:", TestLineLabel, TestLineLength),
    VORB_SETTINGS_LINE(Planimetric, "Test Area:", TestAreaLabel, TestArea),
    VORB_RESULTS_LINE(Both, "Samples:", SamplesLabel, SampleCount),
    VORB_RESULTS_LINE(Intercept, "Total Intercepts:", InterceptsLabel, TotalIntercepts),
    VORB_RESULTS_LINE_AS(Planimetric, "Total Grains:", GrainsLabel, "TotalGrains", TotalIntercepts),
    VORB_RESULTS_LINE(Intercept, "Total Line Length:", TotalTestLineLabel, TotalLineLength),
    VORB_RESULTS_LINE(Intercept, "Min:", MinLbl, MinIntercept),
    VORB_RESULTS_LINE(Intercept, "Max:", MaxLbl, MaxIntercept),
    VORB_RESULTS_LINE(Intercept, "Mean:", MeanLabel, MeanIntercept),
    VORB_RESULTS_LINE_AS(Planimetric, "Min N_A:", MinNALbl, "MinNA", MinIntercept),
    VORB_RESULTS_LINE_AS(Planimetric, "Max N_A:", MaxNALbl, "MaxNA", MaxIntercept),
    VORB_RESULTS_LINE_AS(Planimetric, "Mean N_A:", MeanNALabel, "MeanNA", MeanIntercept),
    VORB_RESULTS_LINE(Both, "Standard Deviation:", SDevLabel, StdDeviation),
    VORB_RESULTS_LINE(Both, "Standard Error:", SELabel, StdError),
    VORB_RESULTS_LINE(Both, "Relative Error:", RELabel, RelError),
    VORB_RESULTS_LINE(Both, "Confidence Interval:", CILabel, ConfInterval),
    VORB_RESULTS_LINE(Both, "Relative Confidence Interval:", RCILabel, RelInterval),
    VORB_RESULTS_LINE(Planimetric, "Mean Grain Area:", GrainAreaLabel, MeanGrainArea),
    VORB_RESULTS_LINE(Both, "ASTM Grain Size:", ASTMGrainSizeLbl, GrainSizeG),
}};

#undef VORB_SETTINGS_LINE
#undef VORB_RESULTS_LINE
#undef VORB_RESULTS_LINE_AS

} // namespace

// This is the one static table, so the references it hands out stay valid for the whole run.
const std::array<TPanelLine, PanelLineCount> &PanelLines()
{
    return Lines;
}

TPanelTexts PanelTexts(const TMeasurementSettings &settings, const TInterceptResults &results,
                       const QLocale &locale)
{
    // The method in the settings decides which result texts are filled.
    return TPanelTexts{SettingsTexts(settings, locale), ResultTexts(results, locale, settings.Method)};
}
