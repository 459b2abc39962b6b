// Number texts: the fixed form and its rounding, the length units, the panel
// texts, and reading numbers in the locale's syntax.

#include "core/defs.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "core/texts.h"

#include <QtTest>

#include <limits>

namespace {
// Both locales are checked in most rows: English writes the decimal point as '.' and German as
// ',', and German uses '.' as its group separator, which is why a '.' in German text is rejected
// as a decimal point further down.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);
} // namespace

// QtTest runs each slot that has a matching _data slot once for every row that _data adds, and
// QFETCH reads that row's columns by name.
class TestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedForm_data();
    void fixedForm();
    void exponentFallback_data();
    void exponentFallback();
    void formatLength_data();
    void formatLength();
    void panelTexts_data();
    void panelTexts();
    void grainSize_data();
    void grainSize();
    void generalForm_data();
    void generalForm();
    void textToFloat_data();
    void textToFloat();
};

// Each row expects FormatFixed to round to at most 'precision' significant digits and then pad to
// exactly 'decimals' places. For example, 12345.678 with precision 6 becomes 12345.7 and is then
// padded to "12345.70", and 0.000123456789 with precision 3 becomes 0.000123 and is then padded to
// "0.00012300".
void TestTexts::fixedForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    QTest::newRow("100, F(6,0)") << 100.0 << 6 << 0 << "100" << "100";
    QTest::newRow("95, F(6,1)") << 95.0 << 6 << 1 << "95.0" << "95,0";
    QTest::newRow("19.5, F(7,2)") << 19.5 << 7 << 2 << "19.50" << "19,50";
    QTest::newRow("0.123456, F(7,2)") << 0.123456 << 7 << 2 << "0.12" << "0,12";
    QTest::newRow("1234567.891, F(7,2)") << 1234567.891 << 7 << 2 << "1234568.00" << "1234568,00";
    QTest::newRow("no thousands separator") << 12345.0 << 6 << 1 << "12345.0" << "12345,0";
    QTest::newRow("precision rather than decimals") << 12345.678 << 6 << 2 << "12345.70" << "12345,70";
    // Halves go away from zero, judged on the 18-digit expansion: 0.125 and
    // 2.5 are exact, 2.675 and 1.005 are stored just below the half.
    QTest::newRow("half up") << 0.125 << 7 << 2 << "0.13" << "0,13";
    QTest::newRow("half up, whole") << 2.5 << 6 << 0 << "3" << "3";
    QTest::newRow("negative half away from zero") << -2.5 << 6 << 0 << "-3" << "-3";
    QTest::newRow("2.675 is below the half") << 2.675 << 7 << 2 << "2.67" << "2,67";
    QTest::newRow("1.005 is below the half") << 1.005 << 7 << 2 << "1.00" << "1,00";
    // Rounding to 6 digits gives 100000, which still fits in 6 integer digits, so the result stays
    // fixed; 999999.7 in exponentFallback needs a seventh digit instead.
    QTest::newRow("carry adds a digit") << 99999.96 << 6 << 1 << "100000.0" << "100000,0";
    QTest::newRow("rounds to zero") << 0.004 << 7 << 2 << "0.00" << "0,00";
    // A value that rounds to zero loses its minus sign, so -0.004 reads the same as 0.004.
    QTest::newRow("negative rounding to zero has no sign") << -0.004 << 7 << 2 << "0.00" << "0,00";
    QTest::newRow("negative zero") << -0.0 << 6 << 1 << "0.0" << "0,0";
    QTest::newRow("negative") << -12.345 << 7 << 2 << "-12.35" << "-12,35";
    QTest::newRow("tiny") << 1e-300 << 7 << 2 << "0.00" << "0,00";
    QTest::newRow("precision cuts decimals") << 0.000123456789 << 3 << 8 << "0.00012300" << "0,00012300";
}

void TestTexts::fixedForm()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, decimals);
    QFETCH(QString, english);
    QFETCH(QString, german);
    QCOMPARE(FormatFixed(value, precision, decimals, English), english);
    QCOMPARE(FormatFixed(value, precision, decimals, German), german);
}

// These rows need more integer digits than 'precision' allows, so no exact text is pinned. The
// test checks only the shape of the exponent form and that it reads back.
void TestTexts::exponentFallback_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals");

    QTest::newRow("a kilometre of line, F(6,0)") << 1.0e6 << 6 << 0;
    QTest::newRow("rounding up to a seventh digit") << 999999.7 << 6 << 0;
    QTest::newRow("1e300, F(7,2)") << 1e300 << 7 << 2;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << 7 << 2;
}

void TestTexts::exponentFallback()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, decimals);
    for (const QLocale &locale : {English, German}) {
        const QString text = FormatFixed(value, precision, decimals, locale);
        QVERIFY2(text.contains(locale.exponential(), Qt::CaseInsensitive), qPrintable(text));
        // The mantissa is everything before the first exponent marker, matched in either case, so
        // the digit count below ignores the exponent digits.
        const QString mantissa = text.section(locale.exponential(), 0, 0, QString::SectionCaseInsensitiveSeps);
        int digits = 0;
        // Only digits are counted, so a sign or a decimal separator does not count against the
        // precision.
        for (QChar c : mantissa)
            digits += c.isDigit() ? 1 : 0;
        QVERIFY2(digits <= precision, qPrintable(text));
        bool ok = false;
        const double back = locale.toDouble(text, &ok);
        QVERIFY2(ok, qPrintable(text));
        // A relative tolerance of 1e-5 lets the mantissa be rounded to 6 or 7 digits and still
        // match, even for the largest double.
        QVERIFY(qAbs(back - value) <= qAbs(value) * 1e-5);
    }
}

// Values and means are in millimetres. The unit is picked from the mean alone: at least 100 mm
// gives m, at least 1 mm gives mm, at least 0.001 mm gives um, and anything smaller gives nm. The
// value is then written in that unit with two decimals, so 0.0011 with a mean of 0.0005 reads
// "1100.00 nm".
void TestTexts::formatLength_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("mean");
    QTest::addColumn<QString>("text");

    QTest::newRow("mean 19.5 um") << 0.0195 << 0.0195 << "19.50 um";
    QTest::newRow("minimum in the mean's unit") << 0.0125 << 0.0195 << "12.50 um";
    QTest::newRow("standard deviation") << 0.004 << 0.0195 << "4.00 um";
    QTest::newRow("mean of exactly 1 mm") << 1.0 << 1.0 << "1.00 mm";
    QTest::newRow("just below 1 mm stays um") << 0.9995 << 0.9995 << "999.50 um";
    QTest::newRow("mean of exactly 100 mm") << 100.0 << 100.0 << "0.10 m";
    QTest::newRow("150 mm") << 150.0 << 150.0 << "0.15 m";
    QTest::newRow("mean 0.0005 mm") << 0.0005 << 0.0005 << "500.00 nm";
    QTest::newRow("max follows the mean's unit") << 0.0011 << 0.0005 << "1100.00 nm";
    QTest::newRow("mean of exactly 0.001 mm") << 0.001 << 0.001 << "1.00 um";
}

void TestTexts::formatLength()
{
    QFETCH(double, value);
    QFETCH(double, mean);
    QFETCH(QString, text);
    QCOMPARE(FormatLength(value, mean, English), text);
    // Swapping '.' for ',' yields the German text because these texts have no group separators and
    // the unit names contain no dot.
    QCOMPARE(FormatLength(value, mean, German), QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
}

// In the worked row, each count c gives an intercept of 100 mm / (c × 100), which is 25, 20, 20,
// 20 and 12.5 um, with a mean of 19.50. The squared deviations sum to 80, and 80 / 5 = 16 gives an
// SD of 4.00. The SE is 4 / √5 ≈ 1.79, the RE is 1.79 / 19.5 = 9.17%, and 3.58 um is twice the
// unrounded SE.
void TestTexts::panelTexts_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("worked example")
        << QStringList{"40", "50", "50", "50", "80"} << English
        << QStringList{"5", "270.0", "500 mm", "12.50 um", "25.00 um", "19.50 um", "4.00 um", "1.79 um",
                       "9.17%", "3.58 um", "18.35%", "8.07"};
    QTest::newRow("worked example, German")
        << QStringList{"40", "50", "50", "50", "80"} << German
        << QStringList{"5", "270,0", "500 mm", "12,50 um", "25,00 um", "19,50 um", "4,00 um", "1,79 um",
                       "9,17%", "3,58 um", "18,35%", "8,07"};
    QTest::newRow("one sample shows no dispersion")
        << QStringList{"50"} << English
        << QStringList{"1", "50.0", "100 mm", "20.00 um", "20.00 um", "20.00 um", "", "", "", "", "", ""};
    // The empty second entry is not counted as a sample, so there are 2 samples and 200 mm of
    // line. Here 620 gives the minimum of 1.61 um and 12.5 gives the maximum of 80 um.
    QTest::newRow("half counts") << QStringList{"12.5", "", "620"} << English
                                 << QStringList{"2", "632.5", "200 mm", "1.61 um", "80.00 um", "40.81 um",
                                                "", "", "", "", "", ""};
    QTest::newRow("no sample") << QStringList{} << English
                               << QStringList{"", "", "", "", "", "", "", "", "", "", "", ""};
}

void TestTexts::panelTexts()
{
    QFETCH(QStringList, counts);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);

    // The three settings are the confidence level in percent, the magnification and the test line
    // length in mm, which is the same order grainSize uses with SettingsTexts.
    TMeasurementSettings settings{95, 100, 100};
    TSampleCounts column;
    // Sample indices start at 1, and each count is passed as its raw text, including empty text.
    for (int i = 0; i < counts.size(); ++i)
        column.SetCount(i + 1, counts[i]);
    TInterceptResults results;
    TIntervalHistogram histogram;
    // The counts are read in the row's locale. Default hooks are passed because these rows trigger
    // no messages.
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, locale);

    const TResultTexts t = ResultTexts(results, locale);
    // This order must match the order of the 'texts' column in panelTexts_data.
    const QStringList shown{t.SamplesLabel, t.InterceptsLabel, t.TotalTestLineLabel, t.MinLbl,
                            t.MaxLbl,       t.MeanLabel,       t.SDevLabel,          t.SELabel,
                            t.RELabel,      t.CILabel,         t.RCILabel,           t.ASTMGrainSizeLbl};
    QCOMPARE(shown, texts);
}

void TestTexts::grainSize_data()
{
    QTest::addColumn<double>("g");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("settingsCL");

    QTest::newRow("8.0731") << 8.0731 << "8.07" << "67.0%";
    QTest::newRow("zero") << 0.0 << "0.00" << "99.9%";
    QTest::newRow("-1.5 reads M-11.79") << -1.5 << "M-11.79" << "95.0%";
}

void TestTexts::grainSize()
{
    QFETCH(double, g);
    QFETCH(QString, text);
    QCOMPARE(GrainSizeText(g, English), text);

    QFETCH(QString, settingsCL);
    const double level = settingsCL.chopped(1).toDouble();
    const TSettingsTexts s = SettingsTexts({level, 100, 100}, English);
    QCOMPARE(s.CLLabel, settingsCL);
    QCOMPARE(s.MagnificationLabel, QStringLiteral("100"));
    QCOMPARE(s.TestLineLabel, QStringLiteral("100 mm"));
}

// The general form drops trailing zeros and never groups digits.
void TestTexts::generalForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    QTest::newRow("whole") << 2.0 << "2" << "2";
    QTest::newRow("half") << 12.5 << "12.5" << "12,5";
    QTest::newRow("zero") << 0.0 << "0" << "0";
    QTest::newRow("no group separator") << 12345.5 << "12345.5" << "12345,5";
}

void TestTexts::generalForm()
{
    QFETCH(double, value);
    QFETCH(QString, english);
    QFETCH(QString, german);
    QCOMPARE(FormatGeneral(value, English), english);
    QCOMPARE(FormatGeneral(value, German), german);
}

// Reading is strict to the locale: the other locale's decimal separator, any group separator, a
// blank inside, overflow, inf, nan and empty text are all rejected, while blanks around the number
// and an exponent are allowed.
void TestTexts::textToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("12.5 en") << "12.5" << English << true << 12.5;
    QTest::newRow("12,5 de") << "12,5" << German << true << 12.5;
    QTest::newRow("12,5 en") << "12,5" << English << false << 0.0;
    QTest::newRow("12.5 de") << "12.5" << German << false << 0.0;
    QTest::newRow("1,000 en groups") << "1,000" << English << false << 0.0;
    QTest::newRow("1.000 de groups") << "1.000" << German << false << 0.0;
    QTest::newRow("blanks around") << " 57 " << English << true << 57.0;
    QTest::newRow("blank inside") << "5 7" << English << false << 0.0;
    QTest::newRow("exponent") << "1e2" << English << true << 100.0;
    QTest::newRow("overflow") << "1e400" << English << false << 0.0;
    QTest::newRow("inf") << "inf" << English << false << 0.0;
    QTest::newRow("nan") << "nan" << English << false << 0.0;
    QTest::newRow("empty") << "" << English << false << 0.0;
    QTest::newRow("abc") << "abc" << English << false << 0.0;
}

void TestTexts::textToFloat()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // v is compared only when reading succeeds, so the 0.0 in failing rows is never checked.
    double v = -1;
    QCOMPARE(TextToFloat(text, locale, &v), ok);
    if (ok)
        QCOMPARE(v, value);
}

// The test runs with a QCoreApplication only, because none of these functions need a window.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
