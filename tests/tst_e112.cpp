// The E112 field statistics: Student's t, the sample standard deviation,
// whole evaluations in E112 mode against values computed without Boost, the
// fields still needed at the edges of their search, and the texts.
//
// The expected numbers come from tests/e112_reference.py (t from the closed
// form of its distribution function by bisection at 40 digits, the sample
// statistics from Python's statistics module over exact fractions).

#include "core/defs.h"
#include "core/e112stats.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Texts are checked in both locales to see the decimal separator follow the locale: 10.0 in
// English, 10,0 in German.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);
// In the data tables NaN marks a case where no value is expected at all.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The counts the reference script uses for n samples.
QStringList CountsFor(int n)
{
    // Five samples use a fixed column; any other n uses 40 + (37 i mod 41), so every count is
    // between 40 and 80. For example i = 1 gives 77, i = 2 gives 40 + 74 mod 41 = 73, and i = 3
    // gives 69.
    if (n == 5)
        return {"40", "50", "50", "50", "80"};
    QStringList counts;
    for (int i = 1; i <= n; ++i)
        counts << QString::number(40 + (37 * i) % 41);
    return counts;
}

// One evaluation's inputs and outputs. The defaults are level 95, 100 for the line length and for
// the magnification, E112 mode and a 10 % target; tests change single fields before run().
struct Evaluation
{
    TMeasurementSettings settings{95, 100, 100, TStatisticsMode::E112, 10};
    TSampleCounts counts;
    TInterceptResults results;
    TIntervalHistogram histogram;
    QStringList messages;

    // Clears first so no row from an earlier column survives; rows are numbered from 1.
    void setCounts(const QStringList &column)
    {
        counts.Clear();
        for (int i = 0; i < column.size(); ++i)
            counts.SetCount(i + 1, column[i]);
    }

    // Row messages are collected through the hook, and the C locale is passed so the result does
    // not depend on the system locale.
    void run()
    {
        TEvaluationHooks hooks;
        hooks.RowMessage = [this](const QString &m) { messages << m; };
        EvaluateCounts(settings, counts, results, histogram, hooks, QLocale::c());
    }
};

// Relative test |actual - expected| ≤ relative·|expected|. For an expected 0 this demands exact
// equality, which the zero-spread rows rely on.
bool Close(double actual, double expected, double relative)
{
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

} // namespace

// Registers the enum with the meta-type system so it can be a column in fieldsNeededText_data.
Q_DECLARE_METATYPE(TStatisticsMode)

class TestE112 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void studentT_data();
    void studentT();
    void sampleStdDeviation_data();
    void sampleStdDeviation();
    void evaluation_data();
    void evaluation();
    void levelOutsideTheRange_data();
    void levelOutsideTheRange();
    void onlyTheDispersionChanges();
    void belowFiveSamples();
    void fieldsNeeded_data();
    void fieldsNeeded();
    void fieldsNeededAtTheTarget_data();
    void fieldsNeededAtTheTarget();
    void fieldsNeededText_data();
    void fieldsNeededText();
    void settingTexts();
    void resetSettings();
};

void TestE112::studentT_data()
{
    // The level is a two-sided confidence in percent: 95 % with 1 degree of freedom gives 12.706,
    // the 97.5 % point of the distribution.
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("dof");
    QTest::addColumn<double>("expected"); // NaN: no quantile

    QTest::newRow("95%, 4") << 95.0 << 4 << 2.7764451051977943578;
    QTest::newRow("95%, 1") << 95.0 << 1 << 12.706204736174704646;
    QTest::newRow("67%, 9") << 67.0 << 9 << 1.0297623281037494685;
    QTest::newRow("99%, 29") << 99.0 << 29 << 2.7563859036706054886;
    QTest::newRow("99.9%, 99") << 99.9 << 99 << 3.3915288333636679685;
    QTest::newRow("90%, 10") << 90.0 << 10 << 1.8124611228116764136;
    QTest::newRow("90%, 4") << 90.0 << 4 << 2.1318467863266503183;
    QTest::newRow("50%, 1") << 50.0 << 1 << 1.0;
    QTest::newRow("99.99%, 4") << 99.99 << 4 << 15.544100581543664011;

    // Levels outside the open range (0, 100), a NaN level and zero degrees of freedom must all
    // give NaN, not a number.
    QTest::newRow("level 0") << 0.0 << 4 << NaN;
    QTest::newRow("level 100") << 100.0 << 4 << NaN;
    QTest::newRow("level above 100") << 120.0 << 4 << NaN;
    QTest::newRow("negative level") << -5.0 << 4 << NaN;
    QTest::newRow("level NaN") << NaN << 4 << NaN;
    QTest::newRow("no degrees of freedom") << 95.0 << 0 << NaN;
}

void TestE112::studentT()
{
    QFETCH(double, level);
    QFETCH(int, dof);
    QFETCH(double, expected);
    // The long double result is checked as a double to within 1e-15 relative, a few units in the
    // last place.
    const long double t = StudentT(level, dof);
    if (std::isnan(expected))
        QVERIFY(std::isnan(t));
    else
        QVERIFY2(Close(static_cast<double>(t), expected, 1e-15), qPrintable(QString::number(double(t), 'g', 17)));
}

void TestE112::sampleStdDeviation_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("expected"); // NaN: none

    // Worked case: the mean is 3, the squared deviations are 4 + 1 + 0 + 1 + 4 = 10, and 10 / (5 -
    // 1) = 2.5.
    QTest::newRow("1 to 5") << QVector<double>{1, 2, 3, 4, 5} << std::sqrt(2.5);
    // The sum of squares minus n mean^2 loses every digit of the spread here.
    QTest::newRow("1 to 5 on a large common part")
        << QVector<double>{1e12 + 1, 1e12 + 2, 1e12 + 3, 1e12 + 4, 1e12 + 5} << std::sqrt(2.5);
    // The mean of these is not a long double, and the spread is so small
    // that the mean's rounding would show in the result uncorrected.
    QTest::newRow("one unit in the last place")
        << QVector<double>{1, 1, 1, 1, 1 + std::ldexp(1.0, -52)} << 9.9301366129890919883e-17;
    QTest::newRow("all equal") << QVector<double>{0.02, 0.02, 0.02, 0.02, 0.02} << 0.0;
    // Squares far beyond a double stay inside the extended range.
    QTest::newRow("near the largest double") << QVector<double>{1e308, 0} << 1e308 / std::sqrt(2.0);
    // Mean 4, squared deviations 1 + 1 = 2, divided by 2 - 1 gives 2, so the result is √2.
    QTest::newRow("two values") << QVector<double>{3, 5} << std::sqrt(2.0);
    // With fewer than two values the n - 1 divisor leaves no spread to report, so NaN is expected.
    QTest::newRow("one value") << QVector<double>{3} << NaN;
    QTest::newRow("none") << QVector<double>{} << NaN;
}

void TestE112::sampleStdDeviation()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, expected);
    const long double s = SampleStdDeviation(values.constData(), static_cast<std::size_t>(values.size()));
    if (std::isnan(expected))
        QVERIFY(std::isnan(s));
    else
        QVERIFY2(Close(static_cast<double>(s), expected, 1e-15), qPrintable(QString::number(double(s), 'g', 17)));
}

void TestE112::evaluation_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("relError");
    QTest::addColumn<double>("relInterval");
    // needed is checked against the 10 % target that Evaluation uses by default.
    QTest::addColumn<int>("needed"); // for the 10 % target

    // From tests/e112_reference.py. The margin is how far, in percentage
    // points, the deciding field count lies inside the target.
    QTest::newRow("n 5, 67%") << 5 << 67.0 << 0.0044721359549995794 << 0.002 << 0.002215988647400815 << 0.10256410256410256 << 0.11364044345645205 << 7;  // margin 0.813
    // Worked n 5 row: the lengths 1/40, 1/50 three times and 1/80 average 0.0975 / 5 = 0.0195; the
    // squared deviations sum to 8e-5, and √(8e-5 / 4) = 0.004472. The error is 0.004472 / √5 =
    // 0.002, the interval t·error = 2.7764·0.002 = 0.005553, and both are divided by 0.0195 for
    // the relative values, giving 0.1026 and 0.2848.
    QTest::newRow("n 5, 95%") << 5 << 95.0 << 0.0044721359549995794 << 0.002 << 0.0055528902103955887 << 0.10256410256410256 << 0.28476360053310711 << 23;  // margin 0.0826
    QTest::newRow("n 5, 99%") << 5 << 99.0 << 0.0044721359549995794 << 0.002 << 0.0092081897426999865 << 0.10256410256410256 << 0.47221485859999931 << 39;  // margin 0.0421
    QTest::newRow("n 5, 99.9%") << 5 << 99.9 << 0.0044721359549995794 << 0.002 << 0.017220603162758806 << 0.10256410256410256 << 0.88310785450045158 << 63;  // margin 0.0186
    QTest::newRow("n 6, 67%") << 6 << 67.0 << 0.0017042355054269653 << 0.00069575123163837614 << 0.00075048523020875633 << 0.046126993230107896 << 0.049755754009398774 << 6;  // margin 5.02
    QTest::newRow("n 6, 95%") << 6 << 95.0 << 0.0017042355054269653 << 0.00069575123163837614 << 0.0017884854781712043 << 0.046126993230107896 << 0.11857321092983465 << 8;  // margin 0.554
    QTest::newRow("n 6, 99%") << 6 << 99.0 << 0.0017042355054269653 << 0.00069575123163837614 << 0.0028053684469505866 << 0.046126993230107896 << 0.18599063210527906 << 13;  // margin 0.428
    QTest::newRow("n 6, 99.9%") << 6 << 99.9 << 0.0017042355054269653 << 0.00069575123163837614 << 0.0047789945848673132 << 0.046126993230107896 << 0.31683831927080676 << 20;  // margin 0.189
    QTest::newRow("n 10, 67%") << 10 << 67.0 << 0.0037928707930730771 << 0.0011994110576840116 << 0.0012351083231140683 << 0.067998115135785085 << 0.070021897348892853 << 10;  // margin 3.0
    QTest::newRow("n 10, 95%") << 10 << 95.0 << 0.0037928707930730771 << 0.0011994110576840116 << 0.0027132563152792584 << 0.067998115135785085 << 0.1538224232111933 << 21;  // margin 0.212
    QTest::newRow("n 10, 99%") << 10 << 99.0 << 0.0037928707930730771 << 0.0011994110576840116 << 0.0038978886842401047 << 0.067998115135785085 << 0.22098269132954788 << 35;  // margin 0.0832
    QTest::newRow("n 10, 99.9%") << 10 << 99.9 << 0.0037928707930730771 << 0.0011994110576840116 << 0.0057342794213865191 << 0.067998115135785085 << 0.32509304447227236 << 56;  // margin 0.0108
    QTest::newRow("n 30, 67%") << 30 << 67.0 << 0.0035415956671008474 << 0.000646603945477897 << 0.00064062652140093339 << 0.037322491765839453 << 0.036977470114713399 << 30;  // margin 6.3
    QTest::newRow("n 30, 95%") << 30 << 95.0 << 0.0035415956671008474 << 0.000646603945477897 << 0.0013224535560113539 << 0.037322491765839453 << 0.076333066477748627 << 30;  // margin 2.37
    QTest::newRow("n 30, 99%") << 30 << 99.0 << 0.0035415956671008474 << 0.000646603945477897 << 0.0017822900005730721 << 0.037322491765839453 << 0.10287519019322211 << 32;  // margin 0.0838
    QTest::newRow("n 30, 99.9%") << 30 << 99.9 << 0.0035415956671008474 << 0.000646603945477897 << 0.0023661857236885651 << 0.037322491765839453 << 0.13657811370690457 << 52;  // margin 0.101
    QTest::newRow("n 100, 67%") << 100 << 67.0 << 0.0035539585199410678 << 0.00035539585199410678 << 0.00034790818678932768 << 0.020567823535976425 << 0.02013448990035785 << 100;  // margin 7.99
    QTest::newRow("n 100, 95%") << 100 << 95.0 << 0.0035539585199410678 << 0.00035539585199410678 << 0.00070518247405020417 << 0.020567823535976425 << 0.040811024117322513 << 100;  // margin 5.92
    QTest::newRow("n 100, 99%") << 100 << 99.0 << 0.0035539585199410678 << 0.00035539585199410678 << 0.00093341360517229131 << 0.020567823535976425 << 0.054019443979277529 << 100;  // margin 4.6
    QTest::newRow("n 100, 99.9%") << 100 << 99.9 << 0.0035539585199410678 << 0.00035539585199410678 << 0.0012053352792958598 << 0.020567823535976425 << 0.069756366561799917 << 100;  // margin 3.02
    // Five equal counts: no spread, so the target is met at once.
    QTest::newRow("s is 0") << 0 << 95.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 5;
}

void TestE112::evaluation()
{
    QFETCH(int, n);
    QFETCH(double, level);
    QFETCH(double, deviation);
    QFETCH(double, error);
    QFETCH(double, interval);
    QFETCH(double, relError);
    QFETCH(double, relInterval);
    QFETCH(int, needed);
    Evaluation e;
    e.settings.ConfidenceLevel = level;
    // n 0 selects five equal counts of 50. Every length is then 0.02 with no spread, so every
    // dispersion value must be exactly 0, since Close allows nothing else against 0.
    e.setCounts(n == 0 ? QStringList{"50", "50", "50", "50", "50"} : CountsFor(n));
    e.run();

    const TInterceptResults &r = e.results;
    QCOMPARE(r.SampleCount, n == 0 ? 5 : n);
    // The lengths are 1/count rounded to doubles and the mean is summed in
    // them, so a few units in the last place separate them from the exact
    // fractions.
    QVERIFY2(Close(r.StdDeviation, deviation, 1e-13), qPrintable(QString::number(r.StdDeviation, 'g', 17)));
    QVERIFY2(Close(r.StdError, error, 1e-13), qPrintable(QString::number(r.StdError, 'g', 17)));
    QVERIFY2(Close(r.ConfInterval, interval, 1e-13), qPrintable(QString::number(r.ConfInterval, 'g', 17)));
    QVERIFY2(Close(r.RelError, relError, 1e-13), qPrintable(QString::number(r.RelError, 'g', 17)));
    QVERIFY2(Close(r.RelInterval, relInterval, 1e-13), qPrintable(QString::number(r.RelInterval, 'g', 17)));
    // The field count is compared exactly; the margins beside the rows show how far each case lies
    // from switching to another count.
    QCOMPARE(r.FieldsNeeded, needed);
}

void TestE112::levelOutsideTheRange_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("t"); // 0: the interval is left alone

    // A level the classic table lacks still has a t ...
    QTest::newRow("90") << 90.0 << 2.1318467863266503183;
    // ... but none outside (0, 100): the interval keeps what the record held,
    // as in classic mode, and no field count is given.
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("100") << 100.0 << 0.0;
    QTest::newRow("150") << 150.0 << 0.0;
}

void TestE112::levelOutsideTheRange()
{
    QFETCH(double, level);
    QFETCH(double, t);
    Evaluation e;
    e.settings.ConfidenceLevel = level;
    // Stands in for the record an earlier evaluation left; where there is no t it must come
    // through unchanged.
    e.results.ConfInterval = -7; // what an earlier evaluation left
    e.setCounts(CountsFor(5));
    e.run();
    // The standard deviation does not depend on the level: for these five counts it is always
    // 0.004472.
    QVERIFY(Close(e.results.StdDeviation, 0.0044721359549995794, 1e-13));
    if (t == 0) {
        QCOMPARE(e.results.ConfInterval, -7.0);
        // The relative interval is still recomputed from the kept value over the mean length,
        // giving -7 / 0.0195.
        QCOMPARE(e.results.RelInterval, -7.0 / 0.0195);
        QCOMPARE(e.results.FieldsNeeded, 0);
        QCOMPARE(FieldsNeededText(e.settings, e.results, English), QString());
    } else {
        // t for 90 % and 4 degrees of freedom, from the reference script.
        QVERIFY(Close(e.results.ConfInterval, t * 0.002, 1e-13));
        QVERIFY(e.results.FieldsNeeded > 5);
    }
}

void TestE112::onlyTheDispersionChanges()
{
    Evaluation classic;
    // Both runs use the same ten counts; only the mode differs, since e112 keeps Evaluation's
    // default E112 mode.
    classic.settings.Statistics = TStatisticsMode::Classic;
    classic.setCounts(CountsFor(10));
    classic.run();
    Evaluation e112;
    e112.setCounts(CountsFor(10));
    e112.run();

    const TInterceptResults &c = classic.results;
    const TInterceptResults &e = e112.results;
    // Everything that is not a dispersion value must match exactly, down to the histogram and the
    // row messages.
    QCOMPARE(e.SampleCount, c.SampleCount);
    QCOMPARE(e.TotalIntercepts, c.TotalIntercepts);
    QCOMPARE(e.TotalLineLength, c.TotalLineLength);
    QCOMPARE(e.MinIntercept, c.MinIntercept);
    QCOMPARE(e.MaxIntercept, c.MaxIntercept);
    QCOMPARE(e.MeanIntercept, c.MeanIntercept);
    QCOMPARE(e.GrainSizeG, c.GrainSizeG);
    QCOMPARE(e112.histogram.BinWidth, classic.histogram.BinWidth);
    QVERIFY(e112.histogram.BinCounts == classic.histogram.BinCounts);
    QCOMPARE(e112.histogram.LargestBinCount, classic.histogram.LargestBinCount);
    QCOMPARE(e112.messages, classic.messages);

    // Divisor n - 1 against n, and the classic record has no field count.
    QVERIFY(Close(e.StdDeviation, c.StdDeviation * std::sqrt(10.0 / 9), 1e-12));
    QCOMPARE(c.FieldsNeeded, 0);
    QVERIFY(e.FieldsNeeded > 0);
    QCOMPARE(FieldsNeededText(classic.settings, c, English), QString());
}

void TestE112::belowFiveSamples()
{
    Evaluation e;
    e.setCounts(CountsFor(5));
    e.run();
    // Copied before the rerun overwrites e.results.
    const TInterceptResults five = e.results;
    QCOMPARE(five.FieldsNeeded, 23);

    // As in classic mode the dispersion stays as five samples left it; the
    // field count is gone with the fifth sample.
    e.counts.SetCount(5, QString());
    e.run();
    QCOMPARE(e.results.SampleCount, 4);
    QCOMPARE(e.results.StdDeviation, five.StdDeviation);
    QCOMPARE(e.results.ConfInterval, five.ConfInterval);
    QCOMPARE(e.results.FieldsNeeded, 0);
    QCOMPARE(FieldsNeededText(e.settings, e.results, English), QString());
}

void TestE112::fieldsNeeded_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("needed");

    // From tests/e112_reference.py, which walks N up one by one.
    QTest::newRow("met at n") << 5 << 1.0 << 0.05 << 95.0 << 10.0 << 5;  // margin 3.79
    QTest::newRow("n 5, s/mean 0.2/1, 95%, target 10") << 5 << 1.0 << 0.2 << 95.0 << 10.0 << 18;  // margin 0.0542
    QTest::newRow("n 10, s/mean 0.5/2, 99%, target 5") << 10 << 2.0 << 0.5 << 99.0 << 5.0 << 101;
    QTest::newRow("n 6, s/mean 0.3/1, 67%, target 10") << 6 << 1.0 << 0.3 << 67.0 << 10.0 << 10;  // margin 0.231
    QTest::newRow("n 30, s/mean 0.4/1, 95%, target 10") << 30 << 1.0 << 0.4 << 95.0 << 10.0 << 64;  // margin 0.0083
    QTest::newRow("n 5, s/mean 0.6/1, 99.9%, target 10") << 5 << 1.0 << 0.6 << 99.9 << 10.0 << 101;

    // With no spread the count already taken is enough, even for a target as small as 1e-300.
    QTest::newRow("s is 0") << 5 << 0.02 << 0.0 << 99.9 << 10.0 << 5;
    QTest::newRow("s is 0, a tiny target") << 5 << 0.02 << 0.0 << 99.9 << 1e-300 << 5;
    // Where 100 fields cannot reach the target, as in the full-grid and huge-spread rows, the
    // answer is 101.
    QTest::newRow("full grid, met") << 100 << 1.0 << 0.2 << 95.0 << 10.0 << 100;
    QTest::newRow("full grid, not met") << 100 << 1.0 << 0.6 << 95.0 << 10.0 << 101;
    QTest::newRow("huge spread") << 5 << 1e-300 << 1e300 << 95.0 << 10.0 << 101;

    // Every input that has no meaningful answer (a non-positive, NaN or infinite target, level
    // 100, a mean ≤ 0, a NaN spread, or a single sample) gives 0.
    QTest::newRow("target 0") << 5 << 1.0 << 0.2 << 95.0 << 0.0 << 0;
    QTest::newRow("negative target") << 5 << 1.0 << 0.2 << 95.0 << -10.0 << 0;
    QTest::newRow("target NaN") << 5 << 1.0 << 0.2 << 95.0 << NaN << 0;
    QTest::newRow("target infinite") << 5 << 1.0 << 0.2 << 95.0 << Infinity << 0;
    QTest::newRow("level 100") << 5 << 1.0 << 0.2 << 100.0 << 10.0 << 0;
    QTest::newRow("mean 0") << 5 << 0.0 << 0.2 << 95.0 << 10.0 << 0;
    QTest::newRow("negative mean") << 5 << -1.0 << 0.2 << 95.0 << 10.0 << 0;
    QTest::newRow("s NaN") << 5 << 1.0 << NaN << 95.0 << 10.0 << 0;
    QTest::newRow("one sample") << 1 << 1.0 << 0.2 << 95.0 << 10.0 << 0;
}

void TestE112::fieldsNeeded()
{
    QFETCH(int, n);
    QFETCH(double, mean);
    QFETCH(double, deviation);
    QFETCH(double, level);
    QFETCH(double, target);
    QFETCH(int, needed);
    // n is the number of fields already measured, and the answer is the total field count the
    // search arrives at.
    QCOMPARE(FieldsNeeded(n, mean, deviation, level, target), needed);
}

void TestE112::fieldsNeededAtTheTarget_data()
{
    QTest::addColumn<int>("fields");

    QTest::newRow("5") << 5;
    QTest::newRow("6") << 6;
    QTest::newRow("17") << 17;
    QTest::newRow("99") << 99;
    QTest::newRow("100") << 100;
}

void TestE112::fieldsNeededAtTheTarget()
{
    QFETCH(int, fields);
    // The same mean length and spread as the five-count column.
    const double mean = 0.0195;
    const double deviation = 0.0044721359549995794;
    const double level = 95;
    // The smallest target that `fields` fields meet, and the largest they miss.
    const double atTarget = RelativeAccuracy(fields, mean, deviation, level);
    // nextafter toward 0 gives the next smaller double, the strictest target these fields just
    // miss.
    const double below = std::nextafter(atTarget, 0.0);

    QCOMPARE(FieldsNeeded(fields, mean, deviation, level, atTarget), fields);
    // Starting the search at 5 fields must find the same count as starting at the count itself.
    QCOMPARE(FieldsNeeded(5, mean, deviation, level, atTarget), fields);
    // A target only one double stricter needs one field more, except at MaxFields, where
    // FieldsBeyondGrid is expected.
    QCOMPARE(FieldsNeeded(5, mean, deviation, level, below), fields == MaxFields ? FieldsBeyondGrid : fields + 1);
    // One field fewer reaches a worse accuracy, so the count found is the smallest one that meets
    // atTarget.
    if (fields > 5)
        QVERIFY(RelativeAccuracy(fields - 1, mean, deviation, level) > atTarget);
}

void TestE112::fieldsNeededText_data()
{
    QTest::addColumn<TStatisticsMode>("mode");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("needed");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    const TStatisticsMode e112 = TStatisticsMode::E112;
    // The target is printed with one decimal and the locale's separator, so 2.25 appears as 2.3 in
    // the beyond-the-grid row.
    QTest::newRow("met") << e112 << 10.0 << 5 << 5 << "%RA target 10.0%: met" << "%RA target 10,0%: met";
    // "12 more" is needed minus samples, 20 - 8; with a difference of 1 the singular "field" is
    // used.
    QTest::newRow("12 more") << e112 << 10.0 << 8 << 20 << "%RA target 10.0%: about 12 more fields"
                             << "%RA target 10,0%: about 12 more fields";
    QTest::newRow("1 more") << e112 << 7.5 << 99 << 100 << "%RA target 7.5%: about 1 more field"
                            << "%RA target 7,5%: about 1 more field";
    QTest::newRow("beyond the grid") << e112 << 2.25 << 30 << FieldsBeyondGrid
                                     << "%RA target 2.3%: more than the grid holds"
                                     << "%RA target 2,3%: more than the grid holds";
    QTest::newRow("full grid, met") << e112 << 10.0 << 100 << 100 << "%RA target 10.0%: met"
                                    << "%RA target 10,0%: met";
    // No text for classic mode, for fewer than five samples, or when no count was found (needed
    // 0).
    QTest::newRow("classic") << TStatisticsMode::Classic << 10.0 << 8 << 20 << "" << "";
    QTest::newRow("four samples") << e112 << 10.0 << 4 << 20 << "" << "";
    QTest::newRow("no answer") << e112 << 10.0 << 8 << 0 << "" << "";
}

void TestE112::fieldsNeededText()
{
    QFETCH(TStatisticsMode, mode);
    QFETCH(double, target);
    QFETCH(int, samples);
    QFETCH(int, needed);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Only the mode and the target vary here; level, line length and magnification stay fixed.
    TMeasurementSettings settings{95, 100, 100, mode, target};
    TInterceptResults results;
    results.SampleCount = samples;
    results.FieldsNeeded = needed;
    QCOMPARE(FieldsNeededText(settings, results, English), english);
    QCOMPARE(FieldsNeededText(settings, results, German), german);
}

void TestE112::settingTexts()
{
    QCOMPARE(StatisticsModeText(TStatisticsMode::Classic), QStringLiteral("Classic"));
    QCOMPARE(StatisticsModeText(TStatisticsMode::E112), QStringLiteral("ASTM E112"));

    TMeasurementSettings settings{95, 100, 100, TStatisticsMode::E112, 10};
    QCOMPARE(StatisticsSettingText(settings, English),
             QStringLiteral("Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%"));
    settings.TargetRA = 12.34;
    // 12.34 rounds to one decimal and takes the German separator, giving 12,3.
    QCOMPARE(StatisticsSettingText(settings, German),
             QStringLiteral("Statistics: ASTM E112 (Student t, n-1), %RA target 12,3%"));
    settings.Statistics = TStatisticsMode::Classic;
    QCOMPARE(StatisticsSettingText(settings, English), QString());
}

void TestE112::resetSettings()
{
    TMeasurementSettings settings{95, 100, 200, TStatisticsMode::E112, 5};
    // The reset zeroes the level, line length and magnification and returns to classic mode, but
    // sets the target back to 10 rather than 0.
    ResetSettings(settings);
    QCOMPARE(settings.ConfidenceLevel, 0.0);
    QCOMPARE(settings.TestLineLength, 0.0);
    QCOMPARE(settings.Magnification, 0.0);
    QVERIFY(settings.Statistics == TStatisticsMode::Classic);
    QCOMPARE(settings.TargetRA, 10.0);
}

QTEST_GUILESS_MAIN(TestE112)
#include "tst_e112.moc"
