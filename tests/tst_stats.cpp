// The statistics over the count column: worked examples, the per-row
// messages, the bin of the largest sample, and what an evaluation leaves alone.

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"

#include <QtTest>

namespace {

struct Evaluation
{
    TMeasurementSettings settings{95, 100, 100};
    TSampleCounts counts;
    TInterceptResults results;
    TIntervalHistogram histogram;
    QStringList messages;
    int finished = 0;

    // Rows are numbered from 1, so the first string is row 1; Clear runs first so rows from an
    // earlier column don't carry over into the next evaluation.
    void setCounts(const QStringList &column)
    {
        counts.Clear();
        for (int i = 0; i < column.size(); ++i)
            counts.SetCount(i + 1, column[i]);
    }

    // The evaluation writes into this object's results and histogram in place, so a second run
    // starts from whatever the first left there; several tests rely on that.
    void run(const QLocale &locale = QLocale::c())
    {
        // The hooks capture this, so each message and each completion is recorded on the
        // Evaluation that ran.
        TEvaluationHooks hooks;
        hooks.RowMessage = [this](const QString &m) { messages << m; };
        hooks.Finished = [this] { ++finished; };
        EvaluateCounts(settings, counts, results, histogram, hooks, locale);
    }
};

// Drops slot 0 so the comparison starts at bin 1, where the smallest length lands: for the worked
// example, (0.0125 - 0.0125 + w) / w = 1.
QVector<int> bins(const TIntervalHistogram &h)
{
    return QVector<int>(h.BinCounts.begin() + 1, h.BinCounts.end());
}

} // namespace

class TestStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExample();
    void largestSampleBin_data();
    void largestSampleBin();
    void confidenceLevels_data();
    void confidenceLevels();
    void rowMessages_data();
    void rowMessages();
    void fewerThanFiveKeepsDispersion();
    void emptyColumnKeepsMeanAndG();
    void nonPositiveMeanFails_data();
    void nonPositiveMeanFails();
    void overflowFails_data();
    void overflowFails();
    void extremesBeyondTheStartValues_data();
    void extremesBeyondTheStartValues();
    void gapsAndLocale();
};

// Lengths are test line / count / magnification: 100 / 40 / 100 = 0.025 and 100 / 80 / 100 =
// 0.0125, and the five lengths average to 0.0975 / 5 = 0.0195. The squared deviations sum to 8e-5,
// and dividing by 5 gives a standard deviation of 0.004.
void TestStats::workedExample()
{
    Evaluation e;
    e.setCounts({"40", "50", "50", "50", "80"});
    e.run();

    const TInterceptResults &r = e.results;
    QCOMPARE(r.SampleCount, 5);
    // The sum of the raw counts, and the test line length 100 once per sample.
    QCOMPARE(r.TotalIntercepts, 270.0);
    QCOMPARE(r.TotalLineLength, 500.0);
    QCOMPARE(r.MinIntercept, 0.0125);
    QCOMPARE(r.MaxIntercept, 0.025);
    QCOMPARE(r.MeanIntercept, 0.0195);
    QVERIFY(qAbs(r.StdDeviation - 0.004) < 1e-15);
    // The standard error is 0.004 / sqrt(5), and the 95 % interval is twice that.
    QVERIFY(qAbs(r.StdError - 0.0017888543819998) < 1e-15);
    QVERIFY(qAbs(r.ConfInterval - 0.0035777087639997) < 1e-15);
    // Both relative values divide by the mean 0.0195.
    QVERIFY(qAbs(r.RelError - 0.0917361221538) < 1e-12);
    QVERIFY(qAbs(r.RelInterval - 0.1834722443077) < 1e-12);
    QVERIFY(qAbs(r.GrainSizeG - 8.0731) < 5e-5);
    // Six widths span min to max; with truncation, the three lengths of 0.02 fall in bin (0.0075 +
    // w) / w = 4.6, so bin 4.
    QCOMPARE(e.histogram.BinWidth, (0.025 - 0.0125) / 6);
    QCOMPARE(bins(e.histogram), (QVector<int>{1, 0, 0, 3, 0, 0, 1}));
    QCOMPARE(e.histogram.LargestBinCount, 3);
    QVERIFY(e.messages.isEmpty());
    QCOMPARE(e.finished, 1);
}

void TestStats::largestSampleBin_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QVector<int>>("expectedBins");

    // (max - min + w) / w in extended precision lands just above 7 here ...
    QTest::newRow("worked example, bin 7") << QStringList{"40", "50", "50", "50", "80"}
                                           << QVector<int>{1, 0, 0, 3, 0, 0, 1};
    // Count 10 is the single largest length (0.1); the four counts of 11 give the minimum and fill
    // bin 1.
    QTest::newRow("counts 10 and 11, bin 7") << QStringList{"10", "11", "11", "11", "11"}
                                             << QVector<int>{4, 0, 0, 0, 0, 0, 1};
    // ... and just below 7 here: the rounding of the bin width to double
    // leaves the largest length in bin 6 and bin 7 empty.
    QTest::newRow("counts 10 and 12, bin 6") << QStringList{"10", "12", "12", "12", "12"}
                                             << QVector<int>{4, 0, 0, 0, 0, 1, 0};
    // The row order doesn't matter: the largest length is still found in bin 6.
    QTest::newRow("counts 10 and 19, bin 6") << QStringList{"19", "10", "19", "19", "19"}
                                             << QVector<int>{4, 0, 0, 0, 0, 1, 0};
}

void TestStats::largestSampleBin()
{
    QFETCH(QStringList, counts);
    QFETCH(QVector<int>, expectedBins);
    Evaluation e;
    e.setCounts(counts);
    e.run();
    QCOMPARE(bins(e.histogram), expectedBins);
    QVERIFY(e.messages.isEmpty());
}

void TestStats::confidenceLevels_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("multiplier"); // 0: the interval is left alone

    // Levels are matched exactly against a fixed table, so 99.90000001 finds no multiplier.
    QTest::newRow("67") << 67.0 << 1.0;
    QTest::newRow("95") << 95.0 << 2.0;
    QTest::newRow("99") << 99.0 << 2.57;
    QTest::newRow("99.9") << 99.9 << 3.0;
    QTest::newRow("90 is not in the table") << 90.0 << 0.0;
    QTest::newRow("99.90000001 is not 99.9") << 99.90000001 << 0.0;
}

void TestStats::confidenceLevels()
{
    QFETCH(double, level);
    QFETCH(double, multiplier);
    Evaluation e;
    e.settings.ConfidenceLevel = level;
    // A sentinel that shows whether the interval was overwritten.
    e.results.ConfInterval = -7; // what an earlier evaluation left
    e.setCounts({"40", "50", "50", "50", "80"});
    e.run();
    if (multiplier == 0) {
        QCOMPARE(e.results.ConfInterval, -7.0);
        // The relative interval is still recomputed from the untouched interval and the new mean.
        QCOMPARE(e.results.RelInterval, -7.0 / 0.0195);
    } else {
        QVERIFY(qAbs(e.results.ConfInterval - e.results.StdError * multiplier) < 1e-17);
    }
}

void TestStats::rowMessages_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<QStringList>("messages");

    // Fixed texts: the first comes from the pass over the samples, the second from the pass that
    // needs five or more samples.
    const QString first = QStringLiteral("Convert error in line 451.");
    const QString second = QStringLiteral("Convert error in line 491.");

    // Unconvertible text is skipped with a message; under five samples the second pass doesn't
    // run, so only one message appears.
    QTest::newRow("text left unchecked, under five") << QStringList{"40", "abc", "50"} << 100.0 << 2
                                                     << QStringList{first};
    // With five good samples the second pass runs and reports the bad row again.
    QTest::newRow("text left unchecked, five samples")
        << QStringList{"40", "50", "abc", "50", "50", "80"} << 100.0 << 5 << QStringList{first, second};
    QTest::newRow("zero count") << QStringList{"0", "50"} << 100.0 << 1 << QStringList{first};
    // A zero magnification rejects every row, leaving no samples.
    QTest::newRow("zero magnification") << QStringList{"40", "50"} << 0.0 << 0
                                        << QStringList{first, first};
    // 100 / 1e-310 / 100 is about 1e310, beyond a double, so the row is rejected.
    QTest::newRow("length beyond a double") << QStringList{"1e-310", "50"} << 100.0 << 1
                                            << QStringList{first};
    // Equal lengths make the bin width zero, and each of the five rows is reported.
    QTest::newRow("five equal counts: no bin width")
        << QStringList{"50", "50", "50", "50", "50"} << 100.0 << 5
        << QStringList{second, second, second, second, second};
}

void TestStats::rowMessages()
{
    QFETCH(QStringList, counts);
    QFETCH(double, magnification);
    QFETCH(int, sampleCount);
    QFETCH(QStringList, messages);
    Evaluation e;
    e.settings.Magnification = magnification;
    e.setCounts(counts);
    e.run();
    QCOMPARE(e.results.SampleCount, sampleCount);
    QCOMPARE(e.messages, messages);
}

void TestStats::fewerThanFiveKeepsDispersion()
{
    Evaluation e;
    e.setCounts({"40", "50", "50", "50", "80"});
    e.run();
    const TInterceptResults five = e.results;
    const TIntervalHistogram fiveBins = e.histogram;

    // An empty string removes row 5, leaving four samples.
    e.counts.SetCount(5, QString());
    e.run();
    QCOMPARE(e.results.SampleCount, 4);
    QCOMPARE(e.results.MeanIntercept, (0.025 + 0.02 * 3) / 4);
    QCOMPARE(e.results.MinIntercept, 0.02);
    // Mean, minimum and G follow the four samples, but every dispersion value and the histogram
    // stay as the five-sample run left them.
    QVERIFY(e.results.GrainSizeG != five.GrainSizeG);
    QCOMPARE(e.results.StdDeviation, five.StdDeviation);
    QCOMPARE(e.results.StdError, five.StdError);
    QCOMPARE(e.results.ConfInterval, five.ConfInterval);
    QCOMPARE(e.results.RelError, five.RelError);
    QCOMPARE(e.results.RelInterval, five.RelInterval);
    QCOMPARE(bins(e.histogram), bins(fiveBins));
    QCOMPARE(e.histogram.BinWidth, fiveBins.BinWidth);
}

void TestStats::emptyColumnKeepsMeanAndG()
{
    Evaluation e;
    e.setCounts({"50"});
    e.run();
    QCOMPARE(e.results.MeanIntercept, 0.02);
    const double g = e.results.GrainSizeG;
    QVERIFY(qAbs(g - 8.0001) < 5e-5);

    // Clearing the column resets the counters and extremes to their start values, yet keeps the
    // mean and G and still calls Finished.
    e.counts.Clear();
    e.run();
    QCOMPARE(e.results.SampleCount, 0);
    QCOMPARE(e.results.TotalIntercepts, 0.0);
    QCOMPARE(e.results.MinIntercept, 1e32);
    QCOMPARE(e.results.MaxIntercept, -1.0);
    QCOMPARE(e.results.MeanIntercept, 0.02);
    QCOMPARE(e.results.GrainSizeG, g);
    QCOMPARE(e.finished, 2);
}

void TestStats::nonPositiveMeanFails_data()
{
    QTest::addColumn<double>("testLine");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<double>("mean");

    // A zero test line gives lengths of 0 that are still counted as samples, unlike a zero
    // magnification, so the mean comes out as 0.
    QTest::newRow("zero test line") << 0.0 << QStringList{"50", "60"} << 0.0;
    QTest::newRow("negative count left in the grid") << 100.0 << QStringList{"-50"} << -0.02;
}

void TestStats::nonPositiveMeanFails()
{
    QFETCH(double, testLine);
    QFETCH(QStringList, counts);
    QFETCH(double, mean);
    Evaluation e;
    e.settings.TestLineLength = testLine;
    // A sentinel G; the throw must leave it as it is.
    e.results.GrainSizeG = 42;
    e.setCounts(counts);
    QVERIFY_THROWS_EXCEPTION(ECalculationError, e.run());
    // What came before the logarithm is kept; nothing after it ran.
    QCOMPARE(e.results.SampleCount, counts.size());
    QCOMPARE(e.results.MeanIntercept, mean);
    QCOMPARE(e.results.GrainSizeG, 42.0);
    QCOMPARE(e.finished, 0);
}

void TestStats::overflowFails_data()
{
    QTest::addColumn<double>("testLine");
    QTest::addColumn<QStringList>("counts");

    // 1e308 + 1e308 overflows the intercept sum.
    QTest::newRow("total intercepts") << 100.0 << QStringList{"1e308", "1e308"};
    QTest::newRow("total line length") << 1e308 << QStringList{"1e300", "1e300"};
    // Lengths near 2e198 overflow once squared.
    QTest::newRow("sum of squares") << 1e200 << QStringList{"50", "50", "60", "60", "70"};
}

void TestStats::overflowFails()
{
    QFETCH(double, testLine);
    QFETCH(QStringList, counts);
    Evaluation e;
    // A good run first, so the record holds values a failed run could overwrite.
    e.setCounts({"40", "50", "50", "50", "80"});
    e.run();
    const TInterceptResults good = e.results;

    e.settings.TestLineLength = testLine;
    e.settings.Magnification = 1;
    e.setCounts(counts);
    // An overflow throws before any field is written, unlike a non-positive mean, which leaves its
    // first-pass values.
    QVERIFY_THROWS_EXCEPTION(ECalculationError, e.run());
    // The record is the last complete evaluation's, field for field.
    QCOMPARE(e.results.SampleCount, good.SampleCount);
    QCOMPARE(e.results.TotalIntercepts, good.TotalIntercepts);
    QCOMPARE(e.results.TotalLineLength, good.TotalLineLength);
    QCOMPARE(e.results.MinIntercept, good.MinIntercept);
    QCOMPARE(e.results.MaxIntercept, good.MaxIntercept);
    QCOMPARE(e.results.MeanIntercept, good.MeanIntercept);
    QCOMPARE(e.results.GrainSizeG, good.GrainSizeG);
    QCOMPARE(e.results.StdDeviation, good.StdDeviation);
    QCOMPARE(e.finished, 1);
}

void TestStats::extremesBeyondTheStartValues_data()
{
    QTest::addColumn<double>("testLine");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    // Every length above the minimum's start value of 1e32 mm.
    QTest::newRow("all lengths above 1e32") << 1e300 << QStringList{"57", "61"} << 1e300 / 61 << 1e300 / 57;
    // Every length below the maximum's start value of -1 (a negative count
    // left in the column by an older version of the grid).
    QTest::newRow("all lengths below -1") << 1000.0 << QStringList{"-5", "-4"} << 1000.0 / -4 << 1000.0 / -5;
}

void TestStats::extremesBeyondTheStartValues()
{
    QFETCH(double, testLine);
    QFETCH(QStringList, counts);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    Evaluation e;
    e.settings.TestLineLength = testLine;
    e.settings.Magnification = 1;
    e.setCounts(counts);
    try {
        e.run();
    } catch (const ECalculationError &) {
        // A negative mean fails after the first pass; the extremes stand.
    }
    QCOMPARE(e.results.MinIntercept, minimum);
    QCOMPARE(e.results.MaxIntercept, maximum);
}

void TestStats::gapsAndLocale()
{
    Evaluation e;
    // Empty rows are gaps and are skipped silently, as are rows 6 to 99 below.
    e.setCounts({"", "12,5", "", "", "50"});
    e.counts.SetCount(100, "25");
    // With a decimal comma, "12,5" is 12.5, so the counts 12.5 + 50 + 25 total 87.5, and the
    // largest length is 100 / 12.5 / 100 = 0.08.
    e.run(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(e.results.SampleCount, 3);
    QCOMPARE(e.results.TotalIntercepts, 87.5);
    QCOMPARE(e.results.MaxIntercept, 100.0 / 12.5 / 100);

    // The same text is not a count where "," groups digits.
    e.messages.clear();
    // Only the messages are cleared; the counts and the results carry over from the German run.
    e.run(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(e.results.SampleCount, 2);
    QCOMPARE(e.messages, QStringList{"Convert error in line 451."});
}

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
