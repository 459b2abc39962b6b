// vorb-cli as a script sees it: the panel texts, the JSON, and every refusal
// with its exit status.

#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/stats.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "clirun.h"

namespace {

// Runs the vorb-cli program as a separate process through RunCli and checks what a script would
// see: standard output, standard error and the exit status. Most tests get their expected values
// in one of two ways. Some feed the same counts through the core's EvaluateCounts. Others compare
// one run's bytes with another's, such as a saved report opened again, or a CSV written both to a
// file and to standard output. The exit statuses expected are 0 for a finished run, 2 for a
// refused input or option with nothing on standard output, and 1 for an output that could not be
// written or a summary with unreadable reports. The helpers near the end call poppler's
// command-line tools, and the module test calls nm.
const QByteArray WorkedExample = "40\n50\n50\n50\n80\n";

} // namespace

// Each private slot is one QtTest test function, run in the order declared; a slot ending in _data
// fills a table of rows, and its partner slot runs once per row, reading the row with QFETCH.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panelTexts();
    void jsonMatchesTheCore();
    void germanNumbers();
    void statisticsJson_data();
    void statisticsJson();
    void e112PanelAndReport();
    void countFileRows();
    void refusals_data();
    void refusals();
    void lowCountIsTaken();
    void rowMessagesGoToStandardError();
    void reports();
    void reportFailure();
    void graph();
    void help();
    void openReport();
    void csv();
    void summary();
    void planimetric();
    void pdfWithGraph_data();
    void pdfWithGraph();
    void textRunsLoadQtCoreAlone_data();
    void textRunsLoadQtCoreAlone();
    void modulesHoldNoRecord_data();
    void modulesHoldNoRecord();
};

void TestCli::panelTexts()
{
    // WorkedExample at 100 mm and x100: each intercept is 100 mm over count × 100, so 40, 50 and
    // 80 give 25, 20 and 12.5 µm, and the five average 97.5 / 5 = 19.5 µm. The squared deviations
    // sum to 30.25 + 3 × 0.25 + 49 = 80, and the square root of 80 / 5 = 16 is the standard
    // deviation 4.00; 4 / √5 = 1.79, twice that is the interval 3.58, and 1.79 / 19.5 = 9.17%.
    const Run run = RunCli({"--locale", "en_US", "--counts", "-"}, WorkedExample);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QByteArray("Magnification: 100\n"
                        "Confidence Level: 95.0%\n"
                        "Length of Test Line: 100 mm\n"
                        "Samples: 5\n"
                        "Total Intercepts: 270.0\n"
                        "Total Line Length: 500 mm\n"
                        "Min: 12.50 um\n"
                        "Max: 25.00 um\n"
                        "Mean: 19.50 um\n"
                        "Standard Deviation: 4.00 um\n"
                        "Standard Error: 1.79 um\n"
                        "Relative Error: 9.17%\n"
                        "Confidence Interval: 3.58 um\n"
                        "Relative Confidence Interval: 18.35%\n"
                        "ASTM Grain Size: 8.07\n"));

    // Below five samples the dispersion captions stand alone.
    const Run four = RunCli({"--locale", "en_US", "--counts", "-", "--cl", "99.9", "--mag", "200"},
                            "60\n60\n\n60\n");
    QCOMPARE(four.status, 0);
    QVERIFY(four.out.contains("Confidence Level: 99.9%\n"));
    // The blank third line is skipped, so three samples count; at x200 each intercept is 100 / (60
    // × 200) mm = 8.33 µm.
    QVERIFY(four.out.contains("Samples: 3\n"));
    QVERIFY(four.out.contains("Mean: 8.33 um\n"));
    QVERIFY(four.out.contains("\nStandard Deviation:\n"));
    // endsWith proves the grain size caption is the last line and, like the dispersion captions,
    // carries no value.
    QVERIFY(four.out.endsWith("\nASTM Grain Size:\n"));
}

void TestCli::jsonMatchesTheCore()
{
    // Six counts with a blank row between them, so the sample count is 6 while the rows run to 7;
    // the total line is 6 × 250 = 1500 mm.
    const QByteArray counts = "57\n61.5\n\n49\n73\n88\n52.5\n";
    const Run run = RunCli({"--locale", "en_US", "--counts", "-", "--json", "--cl", "99", "--line", "250",
                            "--mag", "400"},
                           counts);
    QCOMPARE(run.status, 0);
    QJsonParseError parseError;
    const QJsonObject json = QJsonDocument::fromJson(run.out, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);

    TMeasurementSettings settings{99, 250, 400};
    TSampleCounts column;
    // split leaves an empty last element after the final newline, so row 8 gets an empty count, as
    // the blank row 3 does; each line goes to the row of its own number.
    const QList<QByteArray> lines = counts.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        column.SetCount(i + 1, QString::fromLatin1(lines[i]));
    TInterceptResults r;
    TIntervalHistogram h;
    // The reference evaluation uses the same settings, an English locale and default hooks; its r
    // and h are what the JSON must equal exactly, not just to printed precision.
    EvaluateCounts(settings, column, r, h, TEvaluationHooks{}, QLocale(QLocale::English, QLocale::UnitedStates));

    // Every number must read back to the very double the record holds.
    const QJsonObject results = json.value("results").toObject();
    QCOMPARE(results.value("SampleCount").toInt(), 6);
    QCOMPARE(results.value("TotalIntercepts").toDouble(), r.TotalIntercepts);
    QCOMPARE(results.value("MinIntercept").toDouble(), r.MinIntercept);
    QCOMPARE(results.value("MaxIntercept").toDouble(), r.MaxIntercept);
    QCOMPARE(results.value("MeanIntercept").toDouble(), r.MeanIntercept);
    QCOMPARE(results.value("StdDeviation").toDouble(), r.StdDeviation);
    QCOMPARE(results.value("StdError").toDouble(), r.StdError);
    QCOMPARE(results.value("ConfInterval").toDouble(), r.ConfInterval);
    QCOMPARE(results.value("RelError").toDouble(), r.RelError);
    QCOMPARE(results.value("RelInterval").toDouble(), r.RelInterval);
    QCOMPARE(results.value("GrainSizeG").toDouble(), r.GrainSizeG);
    // TotalLineLength has no field in the record, so it is checked against 6 × 250 directly.
    QCOMPARE(results.value("TotalLineLength").toDouble(), 1500.0);

    const QJsonObject histogram = json.value("histogram").toObject();
    QCOMPARE(histogram.value("BinWidth").toDouble(), h.BinWidth);
    QJsonArray expectedBins;
    // The JSON array holds bins 1 through BinCountTotal; index 0 of BinCounts is left out of the
    // comparison.
    for (int b = 1; b <= BinCountTotal; ++b)
        expectedBins.append(h.BinCounts[static_cast<size_t>(b)]);
    QCOMPARE(histogram.value("BinCounts").toArray(), expectedBins);
    QCOMPARE(histogram.value("LargestBinCount").toInt(), h.LargestBinCount);

    const QJsonObject settingsJson = json.value("settings").toObject();
    QCOMPARE(settingsJson.value("ConfidenceLevel").toDouble(), 99.0);
    QCOMPARE(settingsJson.value("TestLineLength").toDouble(), 250.0);
    QCOMPARE(settingsJson.value("Magnification").toDouble(), 400.0);

    const QJsonObject texts = json.value("texts").toObject();
    // As many texts as the classic panel in panelTexts has lines.
    QCOMPARE(texts.size(), 15);
    QCOMPARE(texts.value("TestLineLabel").toString(), QStringLiteral("250 mm"));
    QCOMPARE(texts.value("TotalTestLineLabel").toString(), QStringLiteral("1500 mm"));
    QCOMPARE(texts.value("SamplesLabel").toString(), QStringLiteral("6"));
}

void TestCli::statisticsJson_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("counts");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("fieldsShown"); // false: FieldsNeeded is null

    // Seven counts; the four-sample row below expects no field count, while the seven-sample rows
    // expect one.
    const QByteArray seven = "40\n50\n50\n50\n80\n60\n55\n";
    // Classic mode reports FieldsNeeded as null even with a target of its own, and the target read
    // back by default is 10.
    QTest::newRow("classic by default") << QStringList{} << seven << "classic" << 10.0 << false;
    QTest::newRow("classic, a target of its own") << QStringList{"--stats", "classic", "--target-ra", "5"} << seven
                                                  << "classic" << 5.0 << false;
    QTest::newRow("e112, seven samples") << QStringList{"--stats", "e112"} << seven << "e112" << 10.0 << true;
    QTest::newRow("e112, a target met already") << QStringList{"--stats", "e112", "--target-ra", "50"} << seven
                                                << "e112" << 50.0 << true;
    // A target of 0.5% at 99.9% confidence still expects a positive field count.
    QTest::newRow("e112, beyond the grid") << QStringList{"--stats", "e112", "--target-ra", "0.5", "--cl", "99.9"}
                                           << seven << "e112" << 0.5 << true;
    QTest::newRow("e112, four samples: no count yet") << QStringList{"--stats", "e112"} << QByteArray("40\n50\n\n50\n50\n")
                                                      << "e112" << 10.0 << false;
    // Under de_DE both the target and the counts take a decimal comma.
    QTest::newRow("e112, de_DE target") << QStringList{"--locale", "de_DE", "--stats", "e112", "--target-ra", "12,5"}
                                        << QByteArray("40\n50\n50\n50\n80\n60,5\n") << "e112" << 12.5 << true;
}

void TestCli::statisticsJson()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, counts);
    QFETCH(QString, statistics);
    QFETCH(double, target);
    QFETCH(bool, fieldsShown);

    // Rows without a locale get en_US in front, so the indexOf below always finds one.
    if (!arguments.contains(QStringLiteral("--locale")))
        arguments = QStringList{"--locale", "en_US"} + arguments;
    // --counts - makes vorb-cli read the counts from the input handed to RunCli, here the row's
    // counts.
    const Run run = RunCli(arguments + QStringList{"--counts", "-", "--json"}, counts);
    QCOMPARE(run.status, 0);
    QJsonParseError parseError;
    const QJsonObject json = QJsonDocument::fromJson(run.out, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);

    // The same measurement through the core, in the mode asked for.
    const QLocale locale(arguments.at(arguments.indexOf(QStringLiteral("--locale")) + 1));
    const qsizetype cl = arguments.indexOf(QStringLiteral("--cl"));
    // Confidence level falls back to 95 when --cl is absent, and test line and magnification stay
    // at 100; the target comes from the row, which lists the default 10 too.
    TMeasurementSettings settings{cl < 0 ? 95 : arguments.at(cl + 1).toDouble(), 100, 100,
                                  statistics == QLatin1String("e112") ? TStatisticsMode::E112
                                                                      : TStatisticsMode::Classic,
                                  target};
    TSampleCounts column;
    const QList<QByteArray> lines = counts.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        column.SetCount(i + 1, QString::fromLatin1(lines[i]));
    TInterceptResults r;
    TIntervalHistogram h;
    EvaluateCounts(settings, column, r, h, TEvaluationHooks{}, locale);

    const QJsonObject settingsJson = json.value("settings").toObject();
    QCOMPARE(settingsJson.value("Statistics").toString(), statistics);
    QCOMPARE(settingsJson.value("TargetRA").toDouble(), target);
    const QJsonObject results = json.value("results").toObject();
    // The key is present in every mode; only its value switches between a number and null.
    QVERIFY(results.contains("FieldsNeeded"));
    if (fieldsShown) {
        QVERIFY(r.FieldsNeeded > 0);
        // toInt(-1) makes a missing or non-integer value fail the comparison instead of reading as
        // 0.
        QCOMPARE(results.value("FieldsNeeded").toInt(-1), r.FieldsNeeded);
    } else {
        QVERIFY(results.value("FieldsNeeded").isNull());
    }
    // The existing keys carry the mode's own values.
    QCOMPARE(results.value("StdDeviation").toDouble(), r.StdDeviation);
    QCOMPARE(results.value("ConfInterval").toDouble(), r.ConfInterval);
    QCOMPARE(results.value("RelInterval").toDouble(), r.RelInterval);
    QCOMPARE(json.value("texts").toObject().size(), 15);
}

void TestCli::e112PanelAndReport()
{
    const QByteArray seven = "40\n50\n50\n50\n80\n60\n55\n";
    const Run classic = RunCli({"--locale", "en_US", "--counts", "-"}, seven);
    const Run run = RunCli({"--locale", "en_US", "--counts", "-", "--stats", "e112"}, seven);
    QCOMPARE(run.status, 0);
    // The E112 panel adds a Statistics line after the confidence level and a closing %RA line. The
    // seven intercepts 25, 20, 20, 20, 12.5, 16.67 and 18.18 µm average 18.91; their squared
    // deviations sum to about 87.3, and 87.3 / 6 under the root gives 3.81, dividing by n - 1
    // where the classic panel divided by n. 3.81 / √7 = 1.44, and the interval 3.53 is about 2.45
    // times that, against exactly 2 in classic mode.
    QCOMPARE(run.out,
             QByteArray("Magnification: 100\n"
                        "Confidence Level: 95.0%\n"
                        "Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%\n"
                        "Length of Test Line: 100 mm\n"
                        "Samples: 7\n"
                        "Total Intercepts: 385.0\n"
                        "Total Line Length: 700 mm\n"
                        "Min: 12.50 um\n"
                        "Max: 25.00 um\n"
                        "Mean: 18.91 um\n"
                        "Standard Deviation: 3.81 um\n"
                        "Standard Error: 1.44 um\n"
                        "Relative Error: 7.63%\n"
                        "Confidence Interval: 3.53 um\n"
                        "Relative Confidence Interval: 18.66%\n"
                        "ASTM Grain Size: 8.16\n"
                        "%RA target 10.0%: about 12 more fields\n"));
    // Classic mode prints the panel lines alone.
    QCOMPARE(classic.status, 0);
    QVERIFY(!classic.out.contains("Statistics"));
    QVERIFY(!classic.out.contains("%RA target"));
    // Both modes share the mean, so the grain size line reads 8.16 in either.
    QVERIFY(classic.out.endsWith("\nASTM Grain Size: 8.16\n"));

    // A fixed --start keeps the report's date and time the same on each run.
    const QStringList session{"--locale", "en_US", "--counts", "-", "--start", "2026-12-01T14:05:09", "--report", "-"};
    const Run report = RunCli(session + QStringList{"--stats", "e112", "--target-ra", "7.5"}, seven);
    QCOMPARE(report.status, 0);
    // In the report the Statistics line sits between Confidence Level and Magnification, with CR
    // LF line ends and two-space indents, and the target shows as 7.5%.
    QVERIFY2(report.out.contains("\r\nSETTINGS\r\n  Confidence Level: 95.0%\r\n"
                                 "  Statistics: ASTM E112 (Student t, n-1), %RA target 7.5%\r\n"
                                 "  Magnification: 100\r\n"),
             report.out.constData());
    const Run classicReport = RunCli(session, seven);
    QCOMPARE(classicReport.status, 0);
    QVERIFY(classicReport.out.contains("\r\nSETTINGS\r\n  Confidence Level: 95.0%\r\n  Magnification: 100\r\n"));
    QVERIFY(!classicReport.out.contains("Statistics"));
}

void TestCli::germanNumbers()
{
    // 12,5 is read with a decimal comma as 12.5 mm; JSON numbers stay plain doubles whatever the
    // locale, while the texts take the comma: 40 + 150 + 80.5 = 270,5.
    const Run run = RunCli({"--locale", "de_DE", "--counts", "-", "--json", "--line", "12,5"},
                           "40\n50\n50\n50\n80,5\n");
    QCOMPARE(run.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(json.value("settings").toObject().value("TestLineLength").toDouble(), 12.5);
    const QJsonObject texts = json.value("texts").toObject();
    QCOMPARE(texts.value("InterceptsLabel").toString(), QStringLiteral("270,5"));
    QCOMPARE(texts.value("CLLabel").toString(), QStringLiteral("95,0%"));

    // A point is no decimal separator in German.
    const Run refused = RunCli({"--locale", "de_DE", "--counts", "-"}, "12.5\n");
    // Status 2 with empty standard output is the same refusal contract refusals() checks for each
    // of its rows.
    QCOMPARE(refused.status, 2);
    QVERIFY(refused.out.isEmpty());
}

void TestCli::countFileRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("counts.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray content;
    // Rows 10, 20, … 100 are blank and the rest hold 50 + row, so 100 CR LF lines fill the grid
    // and leave 90 samples, all above 50.
    for (int row = 1; row <= 100; ++row)
        content += (row % 10 == 0 ? QByteArray() : QByteArray::number(50 + row)) + "\r\n";
    file.write(content);
    file.close();

    const Run run = RunCli({"--locale", "en_US", "--counts", path, "--json"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QJsonDocument::fromJson(run.out).object().value("results").toObject().value("SampleCount").toInt(), 90);
}

void TestCli::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("usage");

    // 101 lines of 50, one more than the grid's 100 rows.
    QByteArray tooMany;
    for (int i = 0; i < 101; ++i)
        tooMany += "50\n";

    // The row number counts the blank row 2, so abc is reported in row 3.
    QTest::newRow("count not a number")
        << QStringList{"--counts", "-"} << QByteArray("50\n\nabc\n")
        << "row 3: \"abc\" in row 3 is not a valid floating point number." << false;
    QTest::newRow("zero count") << QStringList{"--counts", "-"} << QByteArray("50\n0\n")
                                << "row 2: The value (0) entered as the count is invalid.  It must be greater than 0."
                                << false;
    QTest::newRow("negative count") << QStringList{"--counts", "-"} << QByteArray("-5\n")
                                    << "row 1: The value (-5) entered as the count is invalid." << false;
    QTest::newRow("101 rows") << QStringList{"--counts", "-"} << tooMany
                              << "standard input holds 101 lines or more; the grid has 100 rows" << false;
    // Endless or huge inputs are refused after the first line too long or
    // the first row too many, never read whole.
    QTest::newRow("counts from an endless device") << QStringList{"--counts", "/dev/zero"} << QByteArray()
                                                   << "/dev/zero: line 1 is longer than 1024 bytes" << false;
    QTest::newRow("a line longer than any count")
        << QStringList{"--counts", "-"} << QByteArray("50\n" + QByteArray(1025, '5') + "\n")
        << "standard input: line 2 is longer than 1024 bytes" << false;
    // A million rows get the same refusal as 101 rows; only the start of the message is fixed
    // here.
    QTest::newRow("a million rows") << QStringList{"--counts", "-"} << QByteArray("50\n").repeated(1000000)
                                    << "standard input holds 101 lines or more" << false;
    // --open and --micrograph word their device refusals differently; the micrograph message names
    // the file by its base name.
    QTest::newRow("open an endless device") << QStringList{"--open", "/dev/zero"} << QByteArray()
                                            << "/dev/zero: not a regular file" << false;
    QTest::newRow("micrograph from an endless device")
        << QStringList{"--micrograph", "/dev/zero", "--um-per-px", "1"} << QByteArray() << "Cannot open the image \"zero\": it is not a file." << false;
    // Messages are matched as substrings, so only the part that names the rule is fixed.
    QTest::newRow("zero line") << QStringList{"--line", "0"} << QByteArray() << "greater than 0" << false;
    QTest::newRow("negative magnification") << QStringList{"--mag", "-100"} << QByteArray() << "greater than 0"
                                            << false;
    QTest::newRow("line not a number") << QStringList{"--line", "abc"} << QByteArray()
                                       << "'abc' is not a valid floating point value" << false;
    // 90 is not one of the four confidence levels the message lists.
    QTest::newRow("confidence level outside the list") << QStringList{"--cl", "90"} << QByteArray()
                                                       << "67, 95, 99 or 99.9" << false;
    QTest::newRow("unknown locale") << QStringList{"--locale", "xx_YY"} << QByteArray() << "unknown locale"
                                    << false;
    QTest::newRow("missing counts file") << QStringList{"--counts", "/nonexistent/counts.txt"} << QByteArray()
                                         << "cannot read the counts" << false;
    // Unknown options and missing values also print the usage text, as the last column expects.
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QByteArray() << "frobnicate" << true;
    QTest::newRow("missing value") << QStringList{"--line"} << QByteArray() << "line" << true;
    // 31 characters is one past the 30-character limit.
    QTest::newRow("operator over 30 characters") << QStringList{"--operator", QString(31, QLatin1Char('x'))}
                                                 << QByteArray() << "at most 30 characters" << false;
    // A line break would split the report's line, which could then not be
    // read back.
    QTest::newRow("operator of two lines") << QStringList{"--operator", "Ann\nExample"} << QByteArray()
                                           << "--operator takes one line of text, without a line break" << false;
    QTest::newRow("specimen with a CR") << QStringList{"--specimen", "Brass\r1"} << QByteArray()
                                        << "--specimen takes one line of text, without a line break" << false;
    // Giving --comment twice is fine; the refusal is for the line break inside the second.
    QTest::newRow("comment of two lines") << QStringList{"--comment", "etched", "--comment", "a\nb"}
                                          << QByteArray() << "give --comment once for each line" << false;
    // Month 13 fails even though the text has the right shape.
    QTest::newRow("start not a time") << QStringList{"--start", "2026-13-01T10:00:00"} << QByteArray()
                                      << "YYYY-MM-DDTHH:MM:SS" << false;
    // --json and --report - both want standard output, and one run can give it to only one of
    // them.
    QTest::newRow("two writers of standard output") << QStringList{"--json", "--report", "-"} << QByteArray()
                                                    << "standard output" << true;
    QTest::newRow("stray argument") << QStringList{"counts.txt"} << QByteArray() << "counts.txt" << true;
    QTest::newRow("statistics of no such mode") << QStringList{"--stats", "student"} << QByteArray()
                                                << "--stats: the statistics must be classic or e112, not 'student'"
                                                << false;
    QTest::newRow("statistics given twice") << QStringList{"--stats", "e112", "--stats", "classic"} << QByteArray()
                                            << "--stats is given more than once" << true;
    const QString outside = QStringLiteral("--target-ra: the %RA target must be greater than 0 and less than 100");
    // Both 0 and 100 are refused: the range is open at both ends.
    QTest::newRow("target 0") << QStringList{"--target-ra", "0"} << QByteArray() << outside + ", not '0'" << false;
    QTest::newRow("target 100") << QStringList{"--target-ra", "100"} << QByteArray() << outside + ", not '100'"
                                << false;
    QTest::newRow("target -1") << QStringList{"--stats", "e112", "--target-ra", "-1"} << QByteArray()
                               << outside + ", not '-1'" << false;
    QTest::newRow("target not a number") << QStringList{"--target-ra", "abc"} << QByteArray()
                                         << "--target-ra: 'abc' is not a valid floating point value" << false;
    // Under de_DE a point is no decimal separator, so 12.5 is not a number at all.
    QTest::newRow("target with the wrong decimal sign")
        << QStringList{"--locale", "de_DE", "--target-ra", "12.5"} << QByteArray()
        << "--target-ra: '12.5' is not a valid floating point value" << false;
    // --open takes its counts, settings and session texts from the report, so each of these beside
    // it is a usage error.
    QTest::newRow("open and counts") << QStringList{"--open", "r.txt", "--counts", "-"} << QByteArray()
                                     << "--open and --counts" << true;
    QTest::newRow("open and a setting") << QStringList{"--open", "r.txt", "--mag", "200"} << QByteArray()
                                        << "--open and --mag" << true;
    QTest::newRow("open and a session text") << QStringList{"--open", "r.txt", "--comment", "x"} << QByteArray()
                                             << "--open and --comment" << true;
    QTest::newRow("open a missing file") << QStringList{"--open", "/nonexistent/r.txt"} << QByteArray()
                                         << "/nonexistent/r.txt: " << false;
    // /dev/null holds no report; only the path prefix of the message is fixed.
    QTest::newRow("open a counts file") << QStringList{"--open", "/dev/null"} << QByteArray() << "/dev/null: "
                                        << false;
    QTest::newRow("graph without a pdf") << QStringList{"--with-graph"} << QByteArray() << "--with-graph needs --pdf"
                                         << true;
    // CSV to standard output clashes with --json just as --report - does.
    QTest::newRow("csv and json on standard output") << QStringList{"--csv", "-", "--json"} << QByteArray()
                                                     << "standard output" << true;
    QTest::newRow("summary and another output") << QStringList{"--summary", "--json", "r.txt"} << QByteArray()
                                                << "--summary takes no --json" << true;
    QTest::newRow("summary of nothing") << QStringList{"--summary"} << QByteArray() << "at least one report"
                                        << true;
    QTest::newRow("no such method") << QStringList{"--method", "point"} << QByteArray()
                                    << "--method: the method must be intercept or planimetric, not 'point'" << false;
    QTest::newRow("area 0") << QStringList{"--method", "planimetric", "--area", "0"} << QByteArray()
                            << "--area: the value must be greater than 0, not '0'" << false;
    QTest::newRow("area not a number") << QStringList{"--method", "planimetric", "--area", "5e"} << QByteArray()
                                       << "--area: '5e' is not a valid floating point value" << false;
    QTest::newRow("no such shape") << QStringList{"--method", "planimetric", "--area-shape", "square"}
                                   << QByteArray() << "--area-shape: the shape must be circle or rectangle, not 'square'"
                                   << false;
    // --area without the method, and --line with it, are usage errors rather than value errors.
    QTest::newRow("area without the method") << QStringList{"--area", "5000"} << QByteArray()
                                             << "--area needs --method planimetric" << true;
    QTest::newRow("test line with planimetric") << QStringList{"--method", "planimetric", "--line", "100"}
                                                << QByteArray() << "--line belongs to the intercept method" << true;
    QTest::newRow("open and a method") << QStringList{"--open", "r.txt", "--method", "planimetric"} << QByteArray()
                                       << "--open and --method" << true;
}

void TestCli::planimetric()
{
    // All five fields 1984 grains per mm²: 248 grains in 5000 mm² at x200.
    const QStringList method{"--locale", "en_US", "--counts", "-", "--mag", "200", "--method", "planimetric"};
    // At x200 the factor for a 5000 mm² circle is 200² / 5000 = 8, and 8 × 248 = 1984 per mm²; the
    // mean grain area is 1 / 1984 mm², about 504 µm². With five equal fields every dispersion
    // figure is 0.
    const QByteArray counts = "248\n248\n248\n248\n248\n";
    const Run panel = RunCli(method, counts);
    QCOMPARE(panel.status, 0);
    QCOMPARE(QString::fromUtf8(panel.out),
             QString::fromUtf8("Magnification: 200\n"
                               "Confidence Level: 95.0%\n"
                               "Method: Planimetric (Jeffries)\n"
                               "Test Area: 5,000 mm\u00b2 (circle)\n"
                               "Samples: 5\n"
                               "Total Grains: 1240.0\n"
                               "Min N_A: 1,984 /mm\u00b2\n"
                               "Max N_A: 1,984 /mm\u00b2\n"
                               "Mean N_A: 1,984 /mm\u00b2\n"
                               "Standard Deviation: 0 /mm\u00b2\n"
                               "Standard Error: 0 /mm\u00b2\n"
                               "Relative Error: 0.00%\n"
                               "Confidence Interval: 0 /mm\u00b2\n"
                               "Relative Confidence Interval: 0.00%\n"
                               "Mean Grain Area: 504 \u00b5m\u00b2\n"
                               "ASTM Grain Size: 8.00\n"));

    // A 2500 mm² rectangle doubles the factor to 16, and MeanGrainArea in the JSON is in mm², the
    // inverse of MeanNA.
    const Run json = RunCli(method + QStringList{"--json", "--area", "2500", "--area-shape", "rectangle"}, counts);
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    const QJsonObject settings = object.value("settings").toObject();
    const QJsonObject results = object.value("results").toObject();
    QCOMPARE(settings.value("Method").toString(), QStringLiteral("planimetric"));
    QCOMPARE(settings.value("TestArea").toDouble(), 2500.0);
    QCOMPARE(settings.value("TestAreaShape").toString(), QStringLiteral("rectangle"));
    // Planimetric JSON drops the intercept keys rather than leaving them empty.
    QVERIFY(!settings.contains("TestLineLength"));
    // 16 * (248 + 1) for every field.
    QCOMPARE(results.value("MeanNA").toDouble(), 3984.0);
    QCOMPARE(results.value("MinNA").toDouble(), 3984.0);
    QCOMPARE(results.value("MeanGrainArea").toDouble(), 1.0 / 3984.0);
    QCOMPARE(results.value("StdDeviation").toDouble(), 0.0);
    QVERIFY(!results.contains("MeanIntercept"));
    QCOMPARE(object.value("texts").toObject().value("MeanNALabel").toString(), QString::fromUtf8("3,984 /mm\u00b2"));

    // An intercept run names no method, as it never did.
    const Run intercept = RunCli({"--locale", "en_US", "--counts", "-", "--json"}, WorkedExample);
    QVERIFY(!QJsonDocument::fromJson(intercept.out).object().value("settings").toObject().contains("Method"));
}

void TestCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QFETCH(bool, usage);

    if (!arguments.contains(QStringLiteral("--locale")))
        arguments = QStringList{"--locale", "en_US"} + arguments;
    // Every refusal must end with status 2, an empty standard output and the expected text on
    // standard error; QVERIFY2 prints standard error when the text is missing.
    const Run run = RunCli(arguments, input);
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // The usage text must appear exactly when the row says so, so a value error that prints it
    // fails too.
    QCOMPARE(run.err.contains("Usage: vorb-cli"), usage);
}

void TestCli::lowCountIsTaken()
{
    // 45 is below 50, so row 1 is warned about on standard error, yet both counts are taken: 45 +
    // 60 = 105.
    const Run run = RunCli({"--locale", "en_US", "--counts", "-"}, "45\n60\n");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray("row 1: For good statistics the test line should intercept at least 50 grains.  "
                                 "You may need to use a longer test line or choose a lower magnification.\n"));
    QVERIFY(run.out.contains("Samples: 2\n"));
    QVERIFY(run.out.contains("Total Intercepts: 105.0\n"));

    // As in the grid, a zero count is warned about first and then refused.
    const Run zero = RunCli({"--locale", "en_US", "--counts", "-"}, "0\n");
    QCOMPARE(zero.status, 2);
    // The warning comes before the refusal, and the run stops with status 2.
    QCOMPARE(zero.err, QByteArray("row 1: For good statistics the test line should intercept at least 50 grains.  "
                                  "You may need to use a longer test line or choose a lower magnification.\n"
                                  "row 1: The value (0) entered as the count is invalid.  It must be greater than 0.\n"));
}

void TestCli::rowMessagesGoToStandardError()
{
    // Five counts of exactly 50 give five identical lines on standard error, while the run still
    // ends with status 0; each intercept is 100 / (50 × 100) mm = 20 µm.
    const Run run = RunCli({"--locale", "en_US", "--counts", "-"}, "50\n50\n50\n50\n50\n");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray("Convert error in line 491.\n").repeated(5));
    QVERIFY(run.out.contains("ASTM Grain Size: 8.00\n"));
}

void TestCli::reports()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString textPath = dir.filePath("report.txt");
    const QString pdfPath = dir.filePath("report.pdf");
    // The empty second --comment still takes a line of its own in the report, written as twelve
    // spaces, the width of the indented 'Comments: ' caption.
    const QStringList session{"--locale", "en_US", "--counts", "-", "--operator", "Ann Example", "--specimen",
                              "Brass, transverse", "--comment", "first", "--comment", "",
                              "--start", "2026-12-01T14:05:09"};

    // 49 is below 50 and is warned about but taken; the report on standard output is the reference
    // for the file written below.
    const Run toStdout = RunCli(session + QStringList{"--report", "-"}, "57\n61.5\n49\n");
    QCOMPARE(toStdout.status, 0);
    const Run toFiles = RunCli(session + QStringList{"--report", textPath, "--pdf", pdfPath}, "57\n61.5\n49\n");
    QCOMPARE(toFiles.status, 0);
    // The panels still go to standard output when the report goes to a file.
    QVERIFY(toFiles.out.startsWith("Magnification: 100\n"));

    QFile text(textPath);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray bytes = text.readAll();
    // Byte equality proves the file and the standard output carry one and the same report.
    QCOMPARE(bytes, toStdout.out);
    QVERIFY(bytes.startsWith("Vorb's Method\r\nGrain Size Measurement Using Vorb's Method\r\n"));
    // en_US prints the fixed start as 12/1/26 and 2:05:09 PM.
    QVERIFY(bytes.contains("\r\n  Operator: Ann Example\r\n  Specimen: Brass, transverse\r\n"
                           "  Date: 12/1/26\r\n  Time: 2:05:09 PM\r\n"
                           "  Comments: first\r\n            \r\n\r\nSETTINGS\r\n"));
    // The data table ends the report, three samples to a line.
    QVERIFY(bytes.endsWith("\r\n   1      57.0       2      61.5       3      49.0    \r\n"));

    QFile pdf(pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Only the PDF's magic bytes and a size over 1000 bytes are checked here; pdfWithGraph looks
    // inside.
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(pdf.size() > 1000);
}

void TestCli::reportFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A path below a regular file cannot be created, whoever runs the test.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("file/report.txt");
    const Run run = RunCli({"--locale", "en_US", "--counts", "-", "--report", path}, "57\n");
    // Status 1, not 2: the input was fine and only the writing failed.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Unable to save the results as file " + path.toUtf8()), run.err.constData());
}

void TestCli::graph()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("graph.png");
    // The graph's format follows the file extension: .png and an upper-case .SVG succeed below,
    // .bmpx fails with status 1.
    const QString svg = dir.filePath("graph.SVG");
    const QString reset = dir.filePath("reset.png");
    const QStringList common{"--locale", "en_US", "--counts", "-", "--specimen", "Brass 1"};

    QCOMPARE(RunCli(common + QStringList{"--graph", png}, WorkedExample).status, 0);
    // Long options with one dash are options too.
    QCOMPARE(RunCli(common + QStringList{"-graph", svg}, WorkedExample).status, 0);
    // Four samples leave the graph without bars, and drawing it must not put a QStandardPaths
    // warning on standard error.
    const Run four = RunCli(common + QStringList{"--graph", reset}, "40\n50\n50\n50\n");
    QCOMPARE(four.status, 0);
    QVERIFY2(!four.err.contains("QStandardPaths"), four.err.constData());

    QImage image(png);
    // Both pictures are 630 × 430 pixels whatever the data.
    QCOMPARE(image.size(), QSize(630, 430));
    QImage resetImage(reset);
    QCOMPARE(resetImage.size(), QSize(630, 430));
    QVERIFY(image != resetImage);
    // The bars are blue and the curve red; the reset graph has neither.
    auto countColour = [](const QImage &picture, QRgb colour) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixel(x, y) == colour ? 1 : 0;
        return n;
    };
    QVERIFY(countColour(image, qRgb(0, 0, 255)) > 100);
    QVERIFY(countColour(image, qRgb(255, 0, 0)) > 100);
    QCOMPARE(countColour(resetImage, qRgb(0, 0, 255)), 0);

    QFile svgFile(svg);
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgText = svgFile.readAll();
    QVERIFY(svgText.contains("<svg"));
    // No embedded <image> element means the SVG holds vectors only.
    QVERIFY(!svgText.contains("<image"));

    const Run wrongType = RunCli(common + QStringList{"--graph", dir.filePath("graph.bmpx")}, WorkedExample);
    QCOMPARE(wrongType.status, 1);
    QVERIFY(wrongType.err.contains("graph.bmpx"));
}

void TestCli::help()
{
    // --help is no refusal: usage on standard output, status 0 and nothing on standard error.
    const Run run = RunCli({"--help"});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("Usage: vorb-cli"));
    QVERIFY(run.err.isEmpty());
}

namespace {

// Fixed operator, specimen, comment and start time, so reports from different runs can be compared
// byte for byte.
const QStringList SessionOptions{"--operator", "Ann Example", "--specimen", "Brass, transverse",
                                 "--comment", "etched", "--start", "2026-12-01T14:05:09"};

// A report as Save writes it, made by vorb-cli itself.
QByteArray MakeReport(const QByteArray &counts, const QStringList &extra = {})
{
    // A failed run yields an empty array, which openReport rejects with QVERIFY and other callers
    // meet in later comparisons.
    const Run run = RunCli(QStringList{"--locale", "en_US", "--counts", "-", "--report", "-"} + SessionOptions + extra,
                           counts);
    return run.status == 0 ? run.out : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// poppler's tools, which the build machine has.
QString PdfTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A missing tool, or one still running after 30 seconds, yields an empty string; otherwise its
    // standard output is returned whatever its exit code.
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const QString &path)
{
    const QString info = PdfTool(QStringLiteral("pdfinfo"), {path});
    // pdfinfo prints a 'Pages:' line; -1 comes back when none is found, as with an empty output.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString PdfPageText(const QString &path, int page)
{
    // -f and -l both set to the page limit pdftotext to that page, and '-' sends the text to
    // standard output.
    return PdfTool(QStringLiteral("pdftotext"),
                   {"-f", QString::number(page), "-l", QString::number(page), path, "-"});
}

QImage PdfPageImage(const QString &path, int page, const QString &folder)
{
    const QString prefix = folder + QStringLiteral("/page");
    // -singlefile drops pdftoppm's page suffix, so the 40 dpi picture lands in prefix.png, and
    // each call writes over the previous page's file.
    PdfTool(QStringLiteral("pdftoppm"), {"-r", "40", "-png", "-singlefile", "-f", QString::number(page), "-l",
                                         QString::number(page), path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

int RedPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when red is above 180 and green and blue are both below 120, a looser
            // test than the exact colour match in graph().
            n += c.red() > 180 && c.green() < 120 && c.blue() < 120 ? 1 : 0;
        }
    return n;
}

} // namespace

void TestCli::openReport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blank row 3 leaves five samples: 57 + 61.5 + 49 + 62 + 58 = 287.5.
    const QByteArray report = MakeReport("57\n61.5\n\n49\n62\n58\n");
    QVERIFY(!report.isEmpty());
    const QString path = dir.filePath("VRB001.TXT");
    QVERIFY(WriteFile(path, report));

    // Save, open, save: the same bytes, start time and all.
    const Run again = RunCli({"--locale", "en_US", "--open", path, "--report", "-"});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.err.isEmpty(), again.err.constData());
    QCOMPARE(again.out, report);

    // The panels are those of the counts typed in.
    const Run typed = RunCli({"--locale", "en_US", "--counts", "-"}, "57\n61.5\n\n49\n62\n58\n");
    const Run opened = RunCli({"--locale", "en_US", "--open", path});
    QCOMPARE(opened.status, 0);
    QCOMPARE(opened.out, typed.out);

    // A report read in another locale is the same measurement.
    const Run german = RunCli({"--locale", "de_DE", "--open", path, "--json"});
    QCOMPARE(german.status, 0);
    const QJsonObject results = QJsonDocument::fromJson(german.out).object().value("results").toObject();
    QCOMPARE(results.value("SampleCount").toInt(), 5);
    QCOMPARE(results.value("TotalIntercepts").toDouble(), 287.5);

    // Results edited by hand: the counts win, and standard error says so.
    QByteArray edited = report;
    // Only the Samples line changes, so results and counts disagree; the panels follow the counts,
    // and standard error names the file and the field.
    edited.replace("  Samples: 5\r\n", "  Samples: 6\r\n");
    QVERIFY(edited != report);
    const QString editedPath = dir.filePath("edited.txt");
    QVERIFY(WriteFile(editedPath, edited));
    const Run discrepant = RunCli({"--locale", "en_US", "--open", editedPath});
    QCOMPARE(discrepant.status, 0);
    QCOMPARE(discrepant.out, typed.out);
    QVERIFY2(discrepant.err.contains("edited.txt: Samples: the report says"), discrepant.err.constData());
}

void TestCli::csv()
{
    // Under de_DE the input takes 80,5, yet every CSV number uses a point; the blank row 3 is left
    // out, so samples run 1, 2, 4, with intercepts 100 / (count × 100) mm, that is 25, 20 and 20
    // µm.
    const Run run = RunCli({"--locale", "de_DE", "--counts", "-", "--csv", "-"}, "40\n50\n\n50\n50\n80,5\n");
    QCOMPARE(run.status, 0);
    // Nothing but the CSV on standard output, and "." in every number.
    QVERIFY(run.out.startsWith("Sample,Count,Intercept length (\xc2\xb5m)\r\n1,40,25\r\n2,50,20\r\n4,50,20\r\n"));
    QVERIFY2(run.out.contains("\r\nTotal intercepts,270.5,\r\n"), run.out.constData());
    QVERIFY(run.out.endsWith("\r\nTest line length,100,mm\r\n"));

    // Into a file, and from an opened report: the same bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString reportPath = dir.filePath("r.txt");
    // The report is made in en_US with 80.5, the same counts as above, and opened in en_US; the
    // CSV file must match the de_DE standard output byte for byte.
    QVERIFY(WriteFile(reportPath, MakeReport("40\n50\n\n50\n50\n80.5\n")));
    const QString csvPath = dir.filePath("r.csv");
    const Run opened = RunCli({"--locale", "en_US", "--open", reportPath, "--csv", csvPath});
    QCOMPARE(opened.status, 0);
    QCOMPARE(ReadFile(csvPath), run.out);
}

void TestCli::summary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("a.txt");
    const QString second = dir.filePath("b.txt");
    const QString damaged = dir.filePath("damaged.txt");
    const QString missing = dir.filePath("missing.txt");
    QVERIFY(WriteFile(first, MakeReport(WorkedExample)));
    QVERIFY(WriteFile(second, MakeReport("57\n61.5\n")));
    // Dropping the colon after Magnification damages one line of an otherwise valid report.
    QByteArray broken = MakeReport(WorkedExample);
    broken.replace("  Magnification: 100\r\n", "  Magnification 100\r\n");
    QVERIFY(WriteFile(damaged, broken));

    const Run good = RunCli({"--locale", "en_US", "--summary", first, second});
    QCOMPARE(good.status, 0);
    QVERIFY(good.err.isEmpty());
    const QList<QByteArray> rows = good.out.split('\n');
    QCOMPARE(rows.size(), 4); // header, two records, the empty rest after the last CR LF
    QVERIFY(rows.at(0).startsWith("file,operator,specimen,date,time,"));
    // The specimen is quoted because it holds a comma; date and time come out as 2026-12-01 and
    // 14:05:09, followed by classic, 5 and the worked example's mean 19.5.
    QVERIFY2(rows.at(1).startsWith(first.toUtf8() + ",Ann Example,\"Brass, transverse\",2026-12-01,14:05:09,classic,5,19.5,"),
             rows.at(1).constData());
    QVERIFY(rows.at(2).startsWith(second.toUtf8() + ","));

    // The bad ones are named on standard error; the good ones still go out.
    const Run mixed = RunCli({"--locale", "en_US", "--summary", first, damaged, missing, second});
    // Bad files are passed over in place: standard output matches the good run byte for byte, and
    // only the status turns to 1.
    QCOMPARE(mixed.status, 1);
    QCOMPARE(mixed.out, good.out);
    // trimmed drops the final line break, so two bad files give exactly two lines: the damaged one
    // with a line number and the field, the missing one with its path.
    const QList<QByteArray> errors = mixed.err.trimmed().split('\n');
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.at(0).startsWith(damaged.toUtf8() + ": line "), errors.at(0).constData());
    QVERIFY2(errors.at(0).contains("Magnification"), errors.at(0).constData());
    QVERIFY2(errors.at(1).startsWith(missing.toUtf8() + ": "), errors.at(1).constData());

    // A device is named and passed over like any unreadable report.
    const Run device = RunCli({"--locale", "en_US", "--summary", "/dev/zero", first});
    QCOMPARE(device.status, 1);
    // Standard output holds the header and a.txt's record only.
    QCOMPARE(device.out, rows.at(0) + '\n' + rows.at(1) + '\n');
    QCOMPARE(device.err, QByteArray("/dev/zero: not a regular file\n"));
}

void TestCli::pdfWithGraph_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("comments");
    QTest::addColumn<bool>("withGraph");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("graphPage"); // 0: no graph

    // Five rows and one comment leave room for the graph under the data; a full 100-row grid or 30
    // comment lines push it to a second page. graphPage 0 matches no page number, so no page may
    // show red.
    QTest::newRow("five samples, no graph") << 5 << 1 << false << 1 << 0;
    QTest::newRow("five samples, graph below the data") << 5 << 1 << true << 1 << 1;
    QTest::newRow("a full grid, no graph") << 100 << 1 << false << 1 << 0;
    QTest::newRow("a full grid, graph on its own page") << 100 << 1 << true << 2 << 2;
    QTest::newRow("many comments, graph on its own page") << 5 << 30 << true << 2 << 2;
}

void TestCli::pdfWithGraph()
{
    QFETCH(int, rows);
    QFETCH(int, comments);
    QFETCH(bool, withGraph);
    QFETCH(int, pages);
    QFETCH(int, graphPage);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray counts;
    for (int row = 1; row <= rows; ++row)
        counts += QByteArray::number(50 + row % 17) + "\n";
    QStringList arguments{"--locale", "en_US", "--counts", "-", "--specimen", "Brass 1"};
    for (int i = 0; i < comments; ++i)
        arguments << "--comment" << QStringLiteral("comment line %1").arg(i + 1);
    const QString pdf = dir.filePath("report.pdf");
    arguments << "--pdf" << pdf;
    if (withGraph)
        arguments << "--with-graph";
    const Run run = RunCli(arguments, counts);
    QCOMPARE(run.status, 0);
    // PdfPages gives -1 when pdfinfo prints nothing, which fails against any row's page count.
    QCOMPARE(PdfPages(pdf), pages);
    // The data all on the first page; the graph's red curve only on its page.
    QVERIFY(PdfPageText(pdf, 1).contains(QLatin1String("DATA")));
    for (int page = 1; page <= pages; ++page) {
        // Each page is rendered into the same folder, replacing the previous page's picture.
        const QImage image = PdfPageImage(pdf, page, dir.path());
        QVERIFY(!image.isNull());
        // More than 50 red pixels marks the curve; it must be on graphPage and absent from every
        // other page.
        QCOMPARE(RedPixels(image) > 50, page == graphPage);
    }
    // Drawn as vectors: the file holds no picture.
    const QStringList images = PdfTool(QStringLiteral("pdfimages"), {"-list", pdf}).trimmed().split('\n');
    QCOMPARE(images.size(), 2); // the header and its rule, no image lines
}

void TestCli::textRunsLoadQtCoreAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("guiExpected");

    // Only --graph, which writes a picture, expects QtGui to be loaded; JSON, the E112 panel and
    // the text report must not load it.
    QTest::newRow("--json") << QStringList{"--json", "--counts", "-"} << false;
    QTest::newRow("panel, E112") << QStringList{"--stats", "e112", "--counts", "-"} << false;
    QTest::newRow("--report -") << QStringList{"--report", "-", "--counts", "-"} << false;
    QTest::newRow("--graph") << QStringList{"--graph", "GRAPH", "--counts", "-"} << true;
}

// Loading QtGui and the libraries it brings costs more than a whole text
// run, so only the options that read images or draw may load it. The
// dynamic loader's own log tells what the process really loaded, modules
// opened on the way included.
void TestCli::textRunsLoadQtCoreAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, guiExpected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The GRAPH argument is replaced by graph.svg in the temporary folder before the run.
    arguments.replaceInStrings(QStringLiteral("GRAPH"), dir.filePath(QStringLiteral("graph.svg")));
    QProcessEnvironment loaderLog;
    // LD_DEBUG=files makes the glibc dynamic loader log each file it loads to standard error,
    // which comes back in run.err.
    loaderLog.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    // The locale options are appended to the row's own argument list before the run.
    const Run run = RunCli(arguments << QStringLiteral("--locale") << QStringLiteral("en_US"), WorkedExample, loaderLog);
    QCOMPARE(run.status, 0);
    const QByteArray &log = run.err;
    // If the loader logged nothing, the absence of libQt6Gui.so would prove nothing, so
    // libQt6Core.so must appear first.
    QVERIFY2(log.contains("libQt6Core.so"), "the loader's log names no library; LD_DEBUG did not take");
    QCOMPARE(log.contains("libQt6Gui.so"), guiExpected);
}

void TestCli::modulesHoldNoRecord_data()
{
    QTest::addColumn<QString>("module");
    // The two macros give the module file paths that nm reads.
    QTest::newRow("vorb-cli-draw") << QStringLiteral(VORB_CLI_DRAW_MODULE);
    QTest::newRow("vorb-cli-micrograph") << QStringLiteral(VORB_CLI_MICROGRAPH_MODULE);
}

// A module that linked a measurement record would hold a second one, with
// zeros wherever vorb-cli's holds the measurement; its code reading a
// record would read those. The symbol table tells.
void TestCli::modulesHoldNoRecord()
{
    QFETCH(QString, module);

    QProcess nm;
    // --defined-only lists only the symbols the module itself defines, and --demangle gives C++
    // names the plain form the pattern below matches.
    nm.start(QStringLiteral("nm"), {QStringLiteral("--defined-only"), QStringLiteral("--demangle"), module});
    // A missing nm skips the test rather than failing it.
    if (!nm.waitForStarted())
        QSKIP("nm (binutils) is not installed");
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    const QString symbols = QString::fromUtf8(nm.readAllStandardOutput());
    // An empty or foreign symbol table would match no record name either, so the entry point must
    // show first.
    QVERIFY2(symbols.contains(QLatin1String(" VorbCli")), "the symbol table names not even the entry point");
    // An nm line is address, one type letter and name; the pattern anchors the whole line, so it
    // matches only a defined symbol named exactly one of these record names, or SampleCounts(),
    // and not longer names that merely contain them.
    const QRegularExpression record(QStringLiteral(
        "^\\S+ \\w (MeasurementSettings|SessionInfo|InterceptResults|IntervalHistogram|EvaluationHooks|SampleCounts\\(\\))$"),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = record.match(symbols);
    // On a match the failure message is the offending nm line.
    QVERIFY2(!found.hasMatch(), qPrintable(found.captured(0)));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no QGuiApplication created.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
