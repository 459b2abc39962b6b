// The planimetric method: each field's N_A from its count, the statistics on
// N_A in both statistics modes, the mean grain area and G, the panel texts
// to the last digit, and the report and CSV that carry them.
//
// The expected texts of the evaluation table come from
// tests/planimetric_reference.py (exact fractions and 40-digit arithmetic,
// Student's t from the incomplete beta function, rounding done by the
// script), not from the program's own code.

#include "core/defs.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"
#include "reports/csvreport.h"
#include "reports/reportdata.h"
#include "reports/reportreader.h"
#include "reports/summary.h"
#include "reports/textreport.h"

#include <QtTest>

namespace {

// Every expected text below is written in this locale, so thousands show a comma group, as in
// "1,984 /mm²", and decimals a point.
const QLocale English(QLocale::English, QLocale::UnitedStates);
// Used only for round trips. Saving in German and reading back proves that the reader copes with
// the other group and decimal marks.
const QLocale German(QLocale::German, QLocale::Germany);

// Builds settings for the planimetric method. Leaving out the last two arguments gives 95% and
// classic statistics. `rectangle` chooses between the two shapes, and the shape changes how a
// field's count becomes N_A.
TMeasurementSettings Planimetric(double magnification, double area, bool rectangle, double level = 95,
                                 bool e112 = false)
{
    TMeasurementSettings s;
    s.ConfidenceLevel = level;
    s.Magnification = magnification;
    s.Statistics = e112 ? TStatisticsMode::E112 : TStatisticsMode::Classic;
    s.Method = TMeasurementMethod::Planimetric;
    s.TestArea = area;
    s.TestAreaShape = rectangle ? TTestAreaShape::Rectangle : TTestAreaShape::Circle;
    return s;
}

// Writes each count as text into rows 1 to n, in the locale's own form with up to 15 significant
// digits. In German, 47.5 becomes "47,5", so the evaluation also parses localized input.
void Fill(TSampleCounts &column, const QList<double> &counts, const QLocale &locale)
{
    for (int i = 0; i < counts.size(); ++i)
        column.SetCount(i + 1, locale.toString(counts[i], 'g', 15));
}

// A report as Save writes it for these settings and counts.
TReportData Saved(const TMeasurementSettings &settings, const QList<double> &counts, const QLocale &locale)
{
    // Evaluates the counts, sets the panel texts from the results, and stores every row's text.
    // The operator, specimen and start time are fixed so that two saves of the same data give the
    // same bytes.
    TReportData data;
    data.Locale = locale;
    TSampleCounts column;
    Fill(column, counts, locale);
    TInterceptResults results;
    TIntervalHistogram histogram;
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, locale);
    SetPanelTexts(data, settings, results);
    data.Operator = QStringLiteral("J. Smith");
    data.Specimen = QStringLiteral("Steel 1045");
    data.StartTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
    // Rows run from 1 to RowTotal, but Counts is indexed from 0. Rows past the filled counts are
    // copied too, holding whatever Count returns for them.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        data.Counts[static_cast<size_t>(row - 1)] = column.Count(row);
    return data;
}

} // namespace

// Lets TMeasurementSettings be a QTest data column and a QFETCH target in reportRoundTrip.
Q_DECLARE_METATYPE(TMeasurementSettings)

class TestPlanimetric : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluation_data();
    void evaluation();
    void checkValues();
    void areaBeyondADoubleOverflows();
    void fieldValue_data();
    void fieldValue();
    void reportLines();
    void reportRoundTrip_data();
    void reportRoundTrip();
    void reportRefused_data();
    void reportRefused();
    void csv();
    void summary();
};

// Each row gives settings and counts, followed by the exact panel texts. A field's N_A is its
// count times M²/A. In the first row that is 200²/5000 = 8, and 8 × 248 = 1984 /mm². The grain
// area is 1/1984 mm², about 504 µm².
void TestPlanimetric::evaluation_data()
{
    QTest::addColumn<double>("magnification");
    QTest::addColumn<double>("area");
    QTest::addColumn<bool>("rectangle");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("e112");
    QTest::addColumn<QList<double>>("counts");
    QTest::addColumn<QString>("minNA");
    QTest::addColumn<QString>("maxNA");
    QTest::addColumn<QString>("meanNA");
    QTest::addColumn<QString>("grainArea");
    QTest::addColumn<QString>("deviation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("relError");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("relInterval");
    QTest::addColumn<QString>("grainSize");
    QTest::addColumn<int>("fieldsNeeded");

    // Pasted from tests/planimetric_reference.py.
    QTest::newRow("1984 per mm2, G 8.00") << 200.0 << 5000.0 << false << 95.0 << false << QList<double>{248.0, 248.0, 248.0, 248.0, 248.0}
        << QStringLiteral("1,984 /mm²") << QStringLiteral("1,984 /mm²") << QStringLiteral("1,984 /mm²") << QStringLiteral("504 µm²") << QStringLiteral("0 /mm²") << QStringLiteral("0 /mm²") << QStringLiteral("0.00%") << QStringLiteral("0 /mm²") << QStringLiteral("0.00%") << QStringLiteral("8.00") << 0;
    // 100²/5000 = 2, so a count of 8 gives 16 /mm². The grain area is 1/16 mm² = 62,500 µm², and G
    // is E112's 1.046 rounded to two places.
    QTest::newRow("16 per mm2, G 1.05") << 100.0 << 5000.0 << false << 95.0 << false << QList<double>{8.0, 8.0, 8.0, 8.0, 8.0}
        << QStringLiteral("16.0 /mm²") << QStringLiteral("16.0 /mm²") << QStringLiteral("16.0 /mm²") << QStringLiteral("62,500 µm²") << QStringLiteral("0.0 /mm²") << QStringLiteral("0.0 /mm²") << QStringLiteral("0.00%") << QStringLiteral("0.0 /mm²") << QStringLiteral("0.00%") << QStringLiteral("1.05") << 0;
    // A rectangle adds one grain for its corners before scaling. The lowest count 47 gives (47 +
    // 1) × 2 = 96, the highest 52 gives 106, and the mean 49.4 gives 100.8, shown as 101. The
    // grain area 1/100.8 mm² is 9,921 µm².
    QTest::newRow("rectangle corners") << 100.0 << 5000.0 << true << 95.0 << false << QList<double>{49.0, 50.5, 47.0, 52.0, 48.5}
        << QStringLiteral("96 /mm²") << QStringLiteral("106 /mm²") << QStringLiteral("101 /mm²") << QStringLiteral("9,921 µm²") << QStringLiteral("3 /mm²") << QStringLiteral("2 /mm²") << QStringLiteral("1.52%") << QStringLiteral("3 /mm²") << QStringLiteral("3.04%") << QStringLiteral("3.70") << 0;
    // 240²/5000 = 11.52. So 43.5 gives 501.12 and 61 gives 702.72. The mean count 367/7 gives
    // about 603.98, shown as 604.
    QTest::newRow("circle halves, classic 95") << 240.0 << 5000.0 << false << 95.0 << false << QList<double>{52.0, 47.5, 61.0, 55.0, 43.5, 58.0, 50.0}
        << QStringLiteral("501 /mm²") << QStringLiteral("703 /mm²") << QStringLiteral("604 /mm²") << QStringLiteral("1,656 µm²") << QStringLiteral("65 /mm²") << QStringLiteral("24 /mm²") << QStringLiteral("4.05%") << QStringLiteral("49 /mm²") << QStringLiteral("8.11%") << QStringLiteral("6.28") << 0;
    // Same data at 99%. Only the interval and the relative interval grow; the mean, deviation,
    // error and G match the 95% row.
    QTest::newRow("circle halves, classic 99") << 240.0 << 5000.0 << false << 99.0 << false << QList<double>{52.0, 47.5, 61.0, 55.0, 43.5, 58.0, 50.0}
        << QStringLiteral("501 /mm²") << QStringLiteral("703 /mm²") << QStringLiteral("604 /mm²") << QStringLiteral("1,656 µm²") << QStringLiteral("65 /mm²") << QStringLiteral("24 /mm²") << QStringLiteral("4.05%") << QStringLiteral("63 /mm²") << QStringLiteral("10.42%") << QStringLiteral("6.28") << 0;
    // The same data under E112 statistics. The deviation, error and interval differ from the
    // classic row, and a nonzero number of fields needed is expected.
    QTest::newRow("circle halves, e112 95") << 240.0 << 5000.0 << false << 95.0 << true << QList<double>{52.0, 47.5, 61.0, 55.0, 43.5, 58.0, 50.0}
        << QStringLiteral("501 /mm²") << QStringLiteral("703 /mm²") << QStringLiteral("604 /mm²") << QStringLiteral("1,656 µm²") << QStringLiteral("70 /mm²") << QStringLiteral("26 /mm²") << QStringLiteral("4.38%") << QStringLiteral("65 /mm²") << QStringLiteral("10.71%") << QStringLiteral("6.28") << 8;
    // 400²/3000 ≈ 53.33. The lowest count 36 plus the corner grain gives 37 × 53.33 ≈ 1,973 /mm².
    QTest::newRow("rectangle, e112 99.9") << 400.0 << 3000.0 << true << 99.9 << true << QList<double>{41.0, 38.5, 45.0, 50.0, 36.0, 44.5}
        << QStringLiteral("1,973 /mm²") << QStringLiteral("2,720 /mm²") << QStringLiteral("2,320 /mm²") << QStringLiteral("431 µm²") << QStringLiteral("269 /mm²") << QStringLiteral("110 /mm²") << QStringLiteral("4.73%") << QStringLiteral("754 /mm²") << QStringLiteral("32.49%") << QStringLiteral("8.23") << 21;
    // 10²/5000 = 0.02, so 47 gives 0.94 /mm². Small densities get three decimals, and a mean under
    // one grain per mm² drives G below zero.
    QTest::newRow("coarse, G below 0") << 10.0 << 5000.0 << false << 67.0 << false << QList<double>{50.0, 52.0, 47.0, 49.5, 51.0}
        << QStringLiteral("0.940 /mm²") << QStringLiteral("1.040 /mm²") << QStringLiteral("0.998 /mm²") << QStringLiteral("1,002,004 µm²") << QStringLiteral("0.034 /mm²") << QStringLiteral("0.015 /mm²") << QStringLiteral("1.51%") << QStringLiteral("0.015 /mm²") << QStringLiteral("1.51%") << QStringLiteral("-2.96") << 0;
    // 1000²/5000 = 200, so 49 gives 9,800 /mm². Here the grain area falls under 100 µm² and is
    // shown with one decimal.
    QTest::newRow("fine, groups") << 1000.0 << 5000.0 << false << 95.0 << true << QList<double>{55.0, 61.5, 49.0, 58.0, 52.5, 60.0, 57.0, 53.0}
        << QStringLiteral("9,800 /mm²") << QStringLiteral("12,300 /mm²") << QStringLiteral("11,150 /mm²") << QStringLiteral("89.7 µm²") << QStringLiteral("835 /mm²") << QStringLiteral("295 /mm²") << QStringLiteral("2.65%") << QStringLiteral("698 /mm²") << QStringLiteral("6.26%") << QStringLiteral("10.49") << 8;
    // With four fields the deviation, errors, intervals and G texts are all expected empty; only
    // the range, mean and grain area are filled.
    QTest::newRow("four fields, no dispersion") << 100.0 << 5000.0 << false << 95.0 << false << QList<double>{50.0, 55.0, 45.5, 60.0}
        << QStringLiteral("91 /mm²") << QStringLiteral("120 /mm²") << QStringLiteral("105 /mm²") << QStringLiteral("9,501 µm²") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("") << QStringLiteral("") << 0;
}

void TestPlanimetric::evaluation()
{
    QFETCH(double, magnification);
    QFETCH(double, area);
    QFETCH(bool, rectangle);
    QFETCH(double, level);
    QFETCH(bool, e112);
    QFETCH(QList<double>, counts);
    const TMeasurementSettings settings = Planimetric(magnification, area, rectangle, level, e112);
    TInterceptResults results;
    TIntervalHistogram histogram;
    TSampleCounts column;
    Fill(column, counts, English);
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, English);

    const TPanelTexts texts = PanelTexts(settings, results, English);
    QTEST(texts.Results.MinNALbl, "minNA");
    QTEST(texts.Results.MaxNALbl, "maxNA");
    QTEST(texts.Results.MeanNALabel, "meanNA");
    QTEST(texts.Results.GrainAreaLabel, "grainArea");
    QTEST(texts.Results.SDevLabel, "deviation");
    QTEST(texts.Results.SELabel, "error");
    QTEST(texts.Results.RELabel, "relError");
    QTEST(texts.Results.CILabel, "interval");
    QTEST(texts.Results.RCILabel, "relInterval");
    QTEST(texts.Results.ASTMGrainSizeLbl, "grainSize");
    // FieldsNeeded is checked only once five or more samples exist. Below that the table's 0
    // stands for "not compared".
    QTEST(results.SampleCount >= 5 ? results.FieldsNeeded : 0, "fieldsNeeded");
    // The intercept lines stay empty: a planimetric panel shows no length.
    QCOMPARE(texts.Results.MeanLabel, QString());
    QCOMPARE(texts.Settings.TestLineLabel, QString());
    // Each filled count, including a half such as 47.5, must count as one sample.
    QCOMPARE(results.SampleCount, counts.size());
}

void TestPlanimetric::checkValues()
{
    // ASTM E112's own pairs: N_A 1984 is G 8.00, N_A 16 is G 1.046.
    QCOMPARE(FormatFixed(PlanimetricGrainSize(1984), 6, 2, English), QStringLiteral("8.00"));
    // Printed to three decimals, so E112's 1.046 can be matched exactly rather than the two-place
    // 1.05.
    QCOMPARE(FormatFixed(PlanimetricGrainSize(16), 6, 3, English), QStringLiteral("1.046"));
    // And the program's texts for a measurement whose fields all have 1984.
    const TMeasurementSettings settings = Planimetric(200, 5000, false);
    TInterceptResults results;
    TIntervalHistogram histogram;
    TSampleCounts column;
    Fill(column, {248, 248, 248, 248, 248}, English);
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, English);
    // 200² / 5000 × 248 is exactly 1984 in doubles, so an exact comparison holds.
    QCOMPARE(results.MeanIntercept, 1984.0);
    QCOMPARE(DensityText(results.MeanIntercept, results.MeanIntercept, English), QStringLiteral("1,984 /mm\u00b2"));
    QCOMPARE(GrainAreaText(results.MeanGrainArea, English), QStringLiteral("504 \u00b5m\u00b2"));
}

// M²/A = 1e-320 is a subnormal but representable N_A. Its inverse, 1e320 mm², exceeds the largest
// double, so computing the grain area must throw.
void TestPlanimetric::areaBeyondADoubleOverflows()
{
    // N_A of 1e-320 per mm² is a double, its grain area 1e320 mm² is not:
    // refused as an overflow, the record left as it was.
    TSampleCounts column;
    Fill(column, {1, 1, 1, 1, 1}, English);
    TInterceptResults results;
    // Preset to a value the evaluation would not produce from five counts. An unchanged 3 after
    // the throw shows that no result field was written.
    results.SampleCount = 3;
    TIntervalHistogram histogram;
    QVERIFY_THROWS_EXCEPTION(ECalculationError, EvaluateCounts(Planimetric(1e-160, 1, false), column, results,
                                                               histogram, TEvaluationHooks{}, English));
    QCOMPARE(results.SampleCount, 3);
    QCOMPARE(results.MeanGrainArea, 0.0);
}

// With M = 100 and A = 10000, M²/A is 1, so N_A equals the count after the shape's rule. That is
// unchanged for a circle and one more for a rectangle. At A = 5000 the factor is 2, so 50 becomes
// 100. The factor 1e200²/1e-200 would overflow a double.
void TestPlanimetric::fieldValue_data()
{
    QTest::addColumn<bool>("rectangle");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<double>("area");
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("na");

    // M² / A = 1 grain per mm² per counted grain, so N_A reads as the count
    // the rule makes of it.
    QTest::newRow("circle: cut grains count half") << false << 100.0 << 10000.0 << 12.5 << true << 12.5;
    QTest::newRow("rectangle: four corners add one") << true << 100.0 << 10000.0 << 12.5 << true << 13.5;
    QTest::newRow("rectangle: corners alone") << true << 100.0 << 10000.0 << 0.5 << true << 1.5;
    QTest::newRow("E112's 5000 mm² circle at x100") << false << 100.0 << 5000.0 << 50.0 << true << 100.0;
    QTest::newRow("a zero count is refused") << false << 100.0 << 5000.0 << 0.0 << false << 0.0;
    QTest::newRow("a zero area is refused") << false << 100.0 << 0.0 << 50.0 << false << 0.0;
    QTest::newRow("beyond a double is refused") << false << 1e200 << 1e-200 << 50.0 << false << 0.0;
}

void TestPlanimetric::fieldValue()
{
    QFETCH(bool, rectangle);
    QFETCH(double, magnification);
    QFETCH(double, area);
    QFETCH(double, count);
    // Starts at a value no accepted field produces, so a refused field can be shown to leave the
    // output alone.
    double na = -1;
    const bool known = FieldValue(Planimetric(magnification, area, rectangle), count, &na);
    QTEST(known, "known");
    if (known)
        QTEST(na, "na");
    else
        QCOMPARE(na, -1.0); // untouched
}

// The report has lines before its settings block, hence at > 0. Only the block from "SETTINGS"
// onward is compared. "Total Grains" is 5 × 248 = 1240 raw counts, before scaling.
void TestPlanimetric::reportLines()
{
    QStringList lines;
    QVERIFY(ReportLines(Saved(Planimetric(200, 5000, false), {248, 248, 248, 248, 248}, English), &lines));
    const QStringList expected = {
        QStringLiteral("SETTINGS"),
        QStringLiteral("  Confidence Level: 95.0%"),
        QStringLiteral("  Method: Planimetric (Jeffries)"),
        QStringLiteral("  Magnification: 200"),
        QStringLiteral("  Test Area: 5,000 mm\u00b2 (circle)"),
        QString(),
        QStringLiteral("GRAIN SIZE"),
        QStringLiteral("  Samples: 5"),
        QStringLiteral("  Confidence Level: 95.0%"),
        QStringLiteral("  Total Grains: 1240.0"),
        QStringLiteral("  Mean N_A: 1,984 /mm\u00b2"),
        QStringLiteral("  Standard Deviation: 0 /mm\u00b2"),
        QStringLiteral("  Standard Error: 0 /mm\u00b2"),
        QStringLiteral("  Relative Error: 0.00%"),
        QStringLiteral("  Confidence Interval: 0 /mm\u00b2"),
        QStringLiteral("  Relative Interval: 0.00%"),
        QStringLiteral("  Mean Grain Area: 504 \u00b5m\u00b2"),
        QStringLiteral("  ASTM Grain Size: 8.00"),
    };
    const qsizetype at = lines.indexOf(QStringLiteral("SETTINGS"));
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at, expected.size()), expected);
}

void TestPlanimetric::reportRoundTrip_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<TMeasurementSettings>("settings");
    QTest::addColumn<QList<double>>("counts");

    // TargetRA is set so that the round trip also covers that setting, alongside the rectangle,
    // E112, 99% and German grouping.
    TMeasurementSettings e112 = Planimetric(1000, 5000, true, 99, true);
    e112.TargetRA = 7.5;
    QTest::newRow("circle, classic") << English << Planimetric(240, 5000, false)
                                     << QList<double>{52, 47.5, 61, 55, 43.5, 58, 50};
    QTest::newRow("rectangle, e112, groups in German") << German << e112
                                                       << QList<double>{55, 61.5, 49, 58, 52.5, 60, 57, 53};
    QTest::newRow("coarse, G below 0") << English << Planimetric(10, 5000, false, 67)
                                       << QList<double>{50, 52, 47, 49.5, 51};
    // Fewer than five samples, so the saved report carries the empty spread texts; they too must
    // survive reading and rewriting.
    QTest::newRow("three samples") << English << Planimetric(100, 5000, false) << QList<double>{50, 55, 45.5};
    // An empty measurement, with an area that needs a group separator in German.
    QTest::newRow("no samples") << German << Planimetric(100, 12345, true) << QList<double>{};
}

void TestPlanimetric::reportRoundTrip()
{
    QFETCH(QLocale, locale);
    QFETCH(TMeasurementSettings, settings);
    QFETCH(QList<double>, counts);
    QByteArray bytes;
    QVERIFY(TextReportBytes(Saved(settings, counts, locale), &bytes));

    // Read in another locale first, so the reader has to find the forms.
    TReadReport report;
    TReportReadError error;
    QVERIFY2(ReadReport(bytes, &report, &error, QLocale::c()), qPrintable(error.Message()));
    QCOMPARE(report.Settings.Method, TMeasurementMethod::Planimetric);
    QCOMPARE(report.Settings.TestAreaShape, settings.TestAreaShape);
    QCOMPARE(report.Settings.TestArea, settings.TestArea);
    QCOMPARE(report.Settings.Statistics, settings.Statistics);
    QByteArray again;
    // Rebuilding the report from what was read must reproduce the saved bytes exactly, so nothing
    // is lost or reformatted in the read.
    QVERIFY(TextReportBytes(ReportDataAsRead(report), &again));
    QCOMPARE(again, bytes);

    // Reopening re-evaluates in the locale that wrote the report. An empty Discrepancy and
    // identical bytes mean the recomputed texts agree with the saved ones.
    TReopenedMeasurement reopened;
    QVERIFY2(ReopenMeasurement(report, locale, &reopened, &error), qPrintable(error.Message()));
    QCOMPARE(reopened.Discrepancy, QString());
    QVERIFY(TextReportBytes(reopened.Report, &again));
    QCOMPARE(again, bytes);
}

void TestPlanimetric::reportRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("line");

    QTest::newRow("test area without the method line") << "  Method: Planimetric (Jeffries)\r\n" << "" << 15;
    QTest::newRow("another method") << "Planimetric (Jeffries)" << "Planimetric" << 14;
    QTest::newRow("test line in a planimetric report") << "  Test Area: 5,000 mm\u00b2 (circle)"
                                                       << "  Test Line: 100 mm" << 16;
    QTest::newRow("unknown shape") << "(circle)" << "(square)" << 16;
    // The reader expects the English grouped form "5,000", so the same number written without its
    // comma is refused.
    QTest::newRow("ungrouped area") << "5,000 mm" << "5000 mm" << 16;
    QTest::newRow("N_A with other decimals than the mean's") << "  Standard Deviation: 70 /mm"
                                                             << "  Standard Deviation: 70.0 /mm" << 23;
    QTest::newRow("grain area in mm²") << "1,656 \u00b5m" << "1,656 mm" << 28;
}

void TestPlanimetric::reportRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The same settings and counts as the "circle halves, e112 95" row, whose deviation text is
    // "70 /mm²". That is why the "from" strings below exist in the saved text.
    TMeasurementSettings settings = Planimetric(240, 5000, false, 95, true);
    QByteArray bytes;
    QVERIFY(TextReportBytes(Saved(settings, {52, 47.5, 61, 55, 43.5, 58, 50}, English), &bytes));
    QString text = QString::fromUtf8(bytes);
    // Checked first so that a row whose text no longer occurs cannot pass just because nothing was
    // replaced.
    QVERIFY2(text.contains(from), qPrintable(text));
    text.replace(from, to);
    TReadReport report;
    TReportReadError error;
    // The edited text is read in English, the locale that wrote it, so each refusal comes from the
    // edit and not from a locale mismatch.
    QVERIFY(!ReadReport(text.toUtf8(), &report, &error, English));
    QTEST(error.Line, "line");
}

void TestPlanimetric::csv()
{
    const TMeasurementSettings settings = Planimetric(100, 5000, true);
    TSampleCounts column;
    Fill(column, {49, 50.5, 47, 52, 48.5}, English);
    TInterceptResults results;
    TIntervalHistogram histogram;
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, English);
    QByteArray bytes;
    QVERIFY(CsvReportBytes(settings, results, column, English, &bytes));
    // Records end in CRLF, so after splitting on LF each record keeps its trailing "\r".
    const QList<QByteArray> records = bytes.split('\n');
    // The header's "\xc2\xb2" is UTF-8 for the superscript two in mm².
    QCOMPARE(records.at(0), QByteArray("Sample,Count,N_A (/mm\xc2\xb2)\r"));
    // 2 * (49 + 1): the corners' grain is in every field's N_A.
    QCOMPARE(records.at(1), QByteArray("1,49,100\r"));
    QVERIFY(bytes.contains("\r\nMethod,planimetric,\r\n"));
    // Mean N_A is 2 × (49.4 + 1) = 100.8. The CSV writes it unrounded and without group
    // separators, unlike the panel's "101".
    QVERIFY(bytes.contains("\r\nMean N_A,100.8,/mm\xc2\xb2\r\n"));
    QVERIFY(bytes.contains("\r\nTest area,5000,mm\xc2\xb2\r\n"));
    QVERIFY(bytes.contains("\r\nTest area shape,rectangle,\r\n"));
    // 1,000,000 / 100.8 µm², written to 15 significant digits.
    QVERIFY2(bytes.contains("\r\nMean grain area,9920.63492063492,\xc2\xb5m\xc2\xb2\r\n"), bytes.constData());
}

void TestPlanimetric::summary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString intercept = dir.filePath(QStringLiteral("intercept.txt"));
    const QString planimetric = dir.filePath(QStringLiteral("planimetric.txt"));
    // Settings with no planimetric fields set, giving an intercept report for the mixed batch.
    TMeasurementSettings lineal;
    lineal.ConfidenceLevel = 95;
    lineal.TestLineLength = 100;
    lineal.Magnification = 100;
    QVERIFY(SaveTextReport(intercept, Saved(lineal, {40, 50, 50, 50, 80}, English)));
    QVERIFY(SaveTextReport(planimetric, Saved(Planimetric(200, 5000, false), {248, 248, 248, 248, 248}, English)));

    QByteArray interceptOnly;
    // Any failure WriteSummary reports on a file ends the test with that failure's message.
    const auto fail = [](const TSummaryFailure &failure) { QFAIL(qPrintable(failure.Message())); };
    WriteSummary({intercept}, [&](const QByteArray &row) { interceptOnly += row; }, fail, English);
    // A batch of intercept reports has the columns it always had.
    QVERIFY(interceptOnly.startsWith(TSummaryReader::Header()));
    // One header and one data row, each ending in CRLF, and 11 commas make 12 fields per row.
    QCOMPARE(interceptOnly.count("\r\n"), 2);
    QCOMPARE(interceptOnly.split('\n').at(1).count(','), 11);

    QByteArray mixed;
    // Once a planimetric report is in the batch, the header gains the method and four N_A columns,
    // and the intercept row leaves those four empty.
    WriteSummary({intercept, planimetric}, [&](const QByteArray &row) { mixed += row; }, fail, English);
    const QList<QByteArray> records = mixed.split('\n');
    QVERIFY(records.at(0).endsWith(",method,N_A (/mm\xc2\xb2),s N_A (/mm\xc2\xb2),CI N_A (/mm\xc2\xb2),"
                                   "grain area (\xc2\xb5m\xc2\xb2)\r"));
    QVERIFY2(records.at(1).endsWith(",intercept,,,,\r"), records.at(1).constData());
    // No lengths; %RA and G, then N_A 1984, no spread, 504.03... µm².
    QVERIFY2(records.at(2).contains(",classic,5,,,,0,8.0001959"), records.at(2).constData());
    // The grain area is 1,000,000 / 1984 µm², written unrounded rather than as the panel's "504".
    QVERIFY2(records.at(2).endsWith(",planimetric,1984,0,0,504.0322580645161\r"), records.at(2).constData());
}

QTEST_GUILESS_MAIN(TestPlanimetric)
#include "tst_planimetric.moc"
