// The saved text report: its exact bytes, its sample table and comment lines,
// and a save that replaces the file whole or leaves it alone.

#include "core/stats.h"
#include "reportfixture.h"
#include "reports/textreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Returns the table rows only: header + 2 skips the "DATA" line and the column-title line after
// it. A failed ReportLines yields one marker line, so the comparison fails and shows that marker
// instead of an empty list.
QStringList TableLines(const TReportData &data)
{
    QStringList lines;
    if (!ReportLines(data, &lines))
        return {QStringLiteral("<failed>")};
    const qsizetype header = lines.indexOf(QStringLiteral("DATA"));
    return lines.mid(header + 2);
}

// An unopenable file reads as a marker text, never as empty bytes, so a vanished file cannot pass
// for an empty one.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Lists hidden and system entries too, leaving out only "." and "..", so any leftover file a save
// creates beside or inside a target shows up in the comparisons.
QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Session source with fixed texts for reportFromRecords; its three values reappear verbatim in
// that test's expected Operator, Specimen and Comments lines.
class TFixedSession : public TSessionTextSource
{
public:
    QString OperatorText() const override { return QStringLiteral("Script"); }
    QString SpecimenText() const override { return QStringLiteral("Batch 12"); }
    QStringList CommentLines() const override { return {QStringLiteral("from vorb-cli")}; }
};

// stat follows links, so a symlink to a device also counts; a failed stat gives false.
bool IsCharDevice(const char *path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

} // namespace

// Lets TMeasurementSettings be a column type in statisticsLine_data.
Q_DECLARE_METATYPE(TMeasurementSettings)

class TestTextReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeSamplesWholeFile();
    void reportFromRecords();
    void germanLocaleWholeFile();
    void statisticsLine_data();
    void statisticsLine();
    void sampleTable_data();
    void sampleTable();
    void commentLines_data();
    void commentLines();
    void countThatIsNotANumber_data();
    void countThatIsNotANumber();
    void saveReplacesWholeFile();
    void saveFailureKeepsOldFile_data();
    void saveFailureKeepsOldFile();
    void writeErrorKeepsOldFile();
    void deviceTargetsAreWrittenInPlace();
    void timeLine_data();
    void timeLine();
};

// Compared byte for byte: every line ends in CR LF, and three samples fill one table row whose
// last slot stays empty.
void TestTextReport::threeSamplesWholeFile()
{
    QByteArray bytes;
    QVERIFY(TextReportBytes(ThreeSampleReport(), &bytes));

    // The dispersion values are empty below five samples; their lines end in
    // the blank after the colon. Min and max never appear.
    const QByteArray expected =
        "Vorb's Method\r\n"
        "Grain Size Measurement Using Vorb's Method\r\n"
        "Version 2.02\r\n"
        "\r\n"
        "SESSION\r\n"
        "  Operator: J. Smith\r\n"
        "  Specimen: Steel 1045\r\n"
        "  Date: 3/7/26\r\n"
        "  Time: 2:05:09 PM\r\n"
        "\r\n"
        "SETTINGS\r\n"
        "  Confidence Level: 95.0%\r\n"
        "  Magnification: 100\r\n"
        "  Test Line: 100 mm\r\n"
        "\r\n"
        "GRAIN SIZE\r\n"
        "  Samples: 3\r\n"
        "  Confidence Level: 95.0%\r\n"
        "  Total Intercepts: 167.5\r\n"
        "  Total Line Length: 300 mm\r\n"
        "  Mean Lineal Intercept Length: 18.07 um\r\n"
        "  Standard Deviation: \r\n"
        "  Standard Error: \r\n"
        "  Relative Error: \r\n"
        "  Confidence Interval: \r\n"
        "  Relative Interval: \r\n"
        "  ASTM Grain Size: \r\n"
        "\r\n"
        "DATA\r\n"
        "Sample   Count    Sample   Count    Sample   Count    Sample   Count\r\n"
        "   1      57.0       2      61.5       3      49.0    \r\n";
    QCOMPARE(bytes, expected);
}

void TestTextReport::reportFromRecords()
{
    // Without a main window the panels' texts come from the records; each
    // setting and total must land on its own line.
    const TFixedSession session;
    // SessionInfo is global; it is cleared again once the report data is taken, before session
    // goes out of scope, so no later test sees a dangling pointer.
    SessionInfo.Source = &session;
    SessionInfo.StartTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
    MeasurementSettings = TMeasurementSettings{99, 80, 500};
    // Cleared first so counts left by earlier tests do not add samples to the three set here.
    SampleCounts().Clear();
    SampleCounts().SetCount(1, QStringLiteral("57"));
    SampleCounts().SetCount(2, QStringLiteral("61.5"));
    SampleCounts().SetCount(3, QStringLiteral("49"));
    // The counts are typed with "." and parsed under the C locale; the totals come out as 57 +
    // 61.5 + 49 = 167.5 intercepts.
    EvaluateCounts(MeasurementSettings, SampleCounts(), InterceptResults, IntervalHistogram,
                   TEvaluationHooks{}, QLocale::c());

    // The en_US locale gives the short date "3/7/26" and the 12-hour time "2:05:09 PM".
    const TReportData data = ReportDataFromRecords(QLocale(QLocale::English, QLocale::UnitedStates));
    SessionInfo.Source = nullptr;
    QStringList lines;
    QVERIFY(ReportLines(data, &lines));
    const QStringList expected{
        "  Operator: Script", "  Specimen: Batch 12", "  Date: 3/7/26", "  Time: 2:05:09 PM",
        "  Comments: from vorb-cli", "", "SETTINGS", "  Confidence Level: 99.0%",
        "  Magnification: 500", "  Test Line: 80 mm", "", "GRAIN SIZE", "  Samples: 3",
        "  Confidence Level: 99.0%", "  Total Intercepts: 167.5", "  Total Line Length: 240 mm"};
    // Index 5 is the Operator line, after the three title lines, a blank line and "SESSION".
    QCOMPARE(lines.mid(5, expected.size()), expected);
    QCOMPARE(lines.last(), QStringLiteral("   1      57.0       2      61.5       3      49.0    "));
}

void TestTextReport::germanLocaleWholeFile()
{
    // The panel labels are set as plain texts in de_DE form; the report prints them as given,
    // decimal commas included.
    TReportData data = ThreeSampleReport();
    data.Locale = QLocale(QLocale::German, QLocale::Germany);
    data.Settings.CLLabel = QStringLiteral("99,0%");
    data.Settings.MagnificationLabel = QStringLiteral("500");
    data.Settings.TestLineLabel = QStringLiteral("80 mm");
    data.Results.SamplesLabel = QStringLiteral("5");
    data.Results.InterceptsLabel = QStringLiteral("279,8");
    data.Results.TotalTestLineLabel = QStringLiteral("400 mm");
    data.Results.MeanLabel = QStringLiteral("2,86 um");
    // SDevLabel is overwritten after AddDispersionTexts, so the standard deviation line shows this
    // text.
    AddDispersionTexts(data);
    data.Results.SDevLabel = QStringLiteral("0,31 um");
    data.Operator = QStringLiteral("Jürgen Weiß");
    data.Comments = QStringList{QStringLiteral("Geätzt mit Nital"), QStringLiteral("Feld 2 unscharf")};
    // Counts are parsed with the German decimal comma and written in the table with a point; 49,25
    // rounds to 49.3, 60,04 to 60.0. Five samples take two rows, numbered down each column: 1 and
    // 2, then 3 and 4, then 5.
    SetCounts(data, {QStringLiteral("57"), QStringLiteral("61,5"), QStringLiteral("49,25"),
                     QStringLiteral("52"), QStringLiteral("60,04")});

    QByteArray bytes;
    QVERIFY(TextReportBytes(data, &bytes));
    // UTF-8 without a byte-order mark; the table keeps "." for its decimals.
    const QByteArray expected =
        "Vorb's Method\r\n"
        "Grain Size Measurement Using Vorb's Method\r\n"
        "Version 2.02\r\n"
        "\r\n"
        "SESSION\r\n"
        "  Operator: J\xc3\xbcrgen Wei\xc3\x9f\r\n"
        "  Specimen: Steel 1045\r\n"
        "  Date: 07.03.26\r\n"
        "  Time: 14:05:09\r\n"
        "  Comments: Ge\xc3\xa4tzt mit Nital\r\n"
        "            Feld 2 unscharf\r\n"
        "\r\n"
        "SETTINGS\r\n"
        "  Confidence Level: 99,0%\r\n"
        "  Magnification: 500\r\n"
        "  Test Line: 80 mm\r\n"
        "\r\n"
        "GRAIN SIZE\r\n"
        "  Samples: 5\r\n"
        "  Confidence Level: 99,0%\r\n"
        "  Total Intercepts: 279,8\r\n"
        "  Total Line Length: 400 mm\r\n"
        "  Mean Lineal Intercept Length: 2,86 um\r\n"
        "  Standard Deviation: 0,31 um\r\n"
        "  Standard Error: 0.90 um\r\n"
        "  Relative Error: 4.97%\r\n"
        "  Confidence Interval: 2.49 um\r\n"
        "  Relative Interval: 13.80%\r\n"
        "  ASTM Grain Size: 8.14\r\n"
        "\r\n"
        "DATA\r\n"
        "Sample   Count    Sample   Count    Sample   Count    Sample   Count\r\n"
        "   1      57.0       3      49.3       5      60.0    \r\n"
        "   2      61.5       4      52.0        \r\n";
    QCOMPARE(bytes, expected);
}

// Classic mode never adds a Statistics line, whatever its target; E112 adds one right after the
// confidence level, with the target to one decimal in the locale's form.
void TestTextReport::statisticsLine_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<TMeasurementSettings>("settings");
    QTest::addColumn<QStringList>("block"); // from SETTINGS to the empty line after it

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Classic: no statistics line")
        << us << TMeasurementSettings{95, 100, 100}
        << QStringList{"SETTINGS", "  Confidence Level: 95.0%", "  Magnification: 100", "  Test Line: 100 mm", ""};
    QTest::newRow("Classic with another target: still none")
        << us << TMeasurementSettings{95, 100, 100, TStatisticsMode::Classic, 25}
        << QStringList{"SETTINGS", "  Confidence Level: 95.0%", "  Magnification: 100", "  Test Line: 100 mm", ""};
    QTest::newRow("E112: after the confidence level")
        << us << TMeasurementSettings{95, 100, 100, TStatisticsMode::E112, 10}
        << QStringList{"SETTINGS", "  Confidence Level: 95.0%",
                       "  Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%", "  Magnification: 100",
                       "  Test Line: 100 mm", ""};
    QTest::newRow("E112, de_DE: the target's decimal comma")
        << QLocale(QLocale::German, QLocale::Germany) << TMeasurementSettings{99, 80, 500, TStatisticsMode::E112, 12.5}
        << QStringList{"SETTINGS", "  Confidence Level: 99,0%",
                       "  Statistics: ASTM E112 (Student t, n-1), %RA target 12,5%", "  Magnification: 500",
                       "  Test Line: 80 mm", ""};
}

void TestTextReport::statisticsLine()
{
    QFETCH(QLocale, locale);
    QFETCH(TMeasurementSettings, settings);
    QFETCH(QStringList, block);

    TReportData data = ThreeSampleReport();
    data.Locale = locale;
    // Emptying the counts keeps the de_DE row from failing, since "61.5" does not parse there.
    SetCounts(data, {}); // the fixture's counts are typed for en_US
    // Fills the settings labels from settings; the empty results leave the dispersion values
    // blank.
    SetPanelTexts(data, settings, TInterceptResults{});
    QStringList lines;
    QVERIFY(ReportLines(data, &lines));
    const qsizetype at = lines.indexOf(QStringLiteral("SETTINGS"));
    QCOMPARE(lines.mid(at, block.size()), block);
    // The line after the block is "GRAIN SIZE" and the next is "Samples", so at + block.size() + 2
    // is the results' confidence line.
    QCOMPARE(lines.at(at + block.size()), QStringLiteral("GRAIN SIZE"));
    // The results' own confidence level line stays as it is.
    QCOMPARE(lines.at(at + block.size() + 2), block.at(1));
}

void TestTextReport::sampleTable_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("expected");

    // An empty slot is its sample number followed by 14 blanks: the 10-wide count field plus the
    // 4-blank separator.
    const QString blank14(14, QLatin1Char(' '));
    QTest::newRow("three samples, one line, empty fourth slot")
        << QStringList{"57", "61.5", "49"}
        << QStringList{"   1      57.0       2      61.5       3      49.0    "};
    QTest::newRow("five samples run down the columns; row 5 once")
        << QStringList{"57", "61.5", "49", "52", "60"}
        << QStringList{"   1      57.0       3      49.0       5      60.0    ",
                       "   2      61.5       4      52.0        "};
    QTest::newRow("a gap is its number and 14 blanks")
        << QStringList{"57", "61.5", "", "50"}
        << QStringList{"   1      57.0       2      61.5       3" + blank14 + "       4      50.0"};
    QTest::newRow("an empty grid still has row 1")
        << QStringList{}
        << QStringList{"   1" + blank14 + "            "};
    // 61.25 becomes 61.3; "123456789012.5" is wider than the 10-wide field, so it follows its
    // number with no padding; "  7 " is read without its blanks as 7.0.
    QTest::newRow("halves round away from zero; wide counts widen the slot")
        << QStringList{"61.25", "0.05", "123456789012.5", "  7 "}
        << QStringList{"   1      61.3       2       0.1       3123456789012.5       4       7.0"};

    QStringList hundred;
    for (int row = 1; row <= 100; ++row)
        hundred << QString::number(row);
    QStringList lines;
    // Each row is number (width 4), count (width 10) and four blanks, four times over; with 100
    // samples there are 25 rows, and row i holds i, i + 25, i + 50 and i + 75.
    for (int i = 1; i <= 25; ++i)
        lines << QStringLiteral("%1%2    %3%4    %5%6    %7%8")
                     .arg(i, 4).arg(QString::number(i) + ".0", 10)
                     .arg(i + 25, 4).arg(QString::number(i + 25) + ".0", 10)
                     .arg(i + 50, 4).arg(QString::number(i + 50) + ".0", 10)
                     .arg(i + 75, 4).arg(QString::number(i + 75) + ".0", 10);
    QTest::newRow("a full grid: 25 lines, the last holds row 100") << hundred << lines;
}

void TestTextReport::sampleTable()
{
    QFETCH(QStringList, counts);
    QFETCH(QStringList, expected);
    TReportData data = ThreeSampleReport();
    SetCounts(data, counts);
    QCOMPARE(TableLines(data), expected);
}

void TestTextReport::commentLines_data()
{
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QStringList>("expected");

    // Twelve blanks match the width of "  Comments: ", so later comment lines line up under the
    // first one's text.
    const QString indent(12, QLatin1Char(' '));
    QTest::newRow("no comment box lines") << QStringList{} << QStringList{};
    // A box holding only empty lines gives no Comments line at all, but an empty line next to a
    // non-empty one is kept.
    QTest::newRow("only empty lines are left out") << QStringList{"", ""} << QStringList{};
    QTest::newRow("one line") << QStringList{"first"} << QStringList{"  Comments: first"};
    QTest::newRow("an empty second line is kept")
        << QStringList{"first", ""} << QStringList{"  Comments: first", indent};
    QTest::newRow("an empty first line is kept")
        << QStringList{"", "second", "third"}
        << QStringList{"  Comments: ", indent + "second", indent + "third"};
}

void TestTextReport::commentLines()
{
    QFETCH(QStringList, comments);
    QFETCH(QStringList, expected);
    TReportData data = ThreeSampleReport();
    data.Comments = comments;

    QStringList lines;
    QVERIFY(ReportLines(data, &lines));
    // Index 8 is the Time line: three title lines, a blank, SESSION, Operator, Specimen and Date
    // come before it, so comments start at 9.
    QVERIFY(lines.at(8).startsWith(QStringLiteral("  Time: ")));
    QCOMPARE(lines.mid(9, expected.size()), expected);
    QCOMPARE(lines.at(9 + expected.size()), QString());
    QCOMPARE(lines.at(10 + expected.size()), QStringLiteral("SETTINGS"));
}

void TestTextReport::countThatIsNotANumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("count");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("letters") << us << "abc";
    QTest::newRow("trailing junk") << us << "12a";
    QTest::newRow("blanks only") << us << "   ";
    // Under en_US the comma is a group separator, and a count written with one is still refused.
    QTest::newRow("group separator") << us << "1,000";
    QTest::newRow("point under de_DE") << de << "61.5";
}

void TestTextReport::countThatIsNotANumber()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, count);
    TReportData data = ThreeSampleReport();
    data.Locale = locale;
    // Index 3 is the fourth slot, past the three fixture samples; one bad count anywhere makes the
    // whole conversion fail.
    data.Counts[3] = count;

    // The prefilled buffer shows that a failed conversion leaves the output as it was.
    QByteArray bytes("untouched");
    QVERIFY(!TextReportBytes(data, &bytes));
    QCOMPARE(bytes, QByteArray("untouched"));
}

void TestTextReport::saveReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is 5000 bytes, longer than the report, so a write over it that did not
        // truncate would leave trailing 'x' bytes and fail the comparison.
        old.write(QByteArray(5000, 'x'));
    }

    const TReportData data = ThreeSampleReport();
    QVERIFY(SaveTextReport(path, data));
    QByteArray expected;
    QVERIFY(TextReportBytes(data, &expected));
    QCOMPARE(ReadAll(path), expected);
    // Only the target remains, so no temporary file is left beside it.
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("VRB001.TXT")});
}

void TestTextReport::saveFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::addColumn<bool>("badCount");

    // Tests run as root, for whom permission bits mean nothing: these faults
    // hold for any user.
    QTest::newRow("a count that does not convert") << "old.txt" << true;
    QTest::newRow("the path is a folder") << "folder" << false;
    QTest::newRow("the parent is a regular file") << "old.txt/report.txt" << false;
    QTest::newRow("the parent does not exist") << "missing/report.txt" << false;
}

void TestTextReport::saveFailureKeepsOldFile()
{
    QFETCH(QString, target);
    QFETCH(bool, badCount);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldBytes("an earlier report\r\n");
    {
        QFile old(dir.filePath(QStringLiteral("old.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldBytes);
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Taken after the old file and the folder exist, so any entry a failed save leaves behind
    // shows up as a difference.
    const QStringList before = Entries(dir.path());

    TReportData data = ThreeSampleReport();
    if (badCount)
        data.Counts[1] = QStringLiteral("6l.5");
    QVERIFY(!SaveTextReport(dir.filePath(target), data));

    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("old.txt"))), oldBytes);
    // The folder still exists and stays empty, so a save aimed at it leaves nothing inside it
    // either.
    QCOMPARE(Entries(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(Entries(dir.filePath(QStringLiteral("folder"))), QStringList{});
}

void TestTextReport::writeErrorKeepsOldFile()
{
    // A file size limit makes the write itself fail part way, as a full disk
    // would, for root as for anyone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    const QByteArray oldBytes("an earlier report\r\n");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldBytes);
    }

    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // 200 bytes is far below the report's size, so the write fails part way once the limit is
    // reached.
    small.rlim_cur = 200;
    // Past the limit the kernel sends SIGXFSZ, which by default ends the process; ignored, the
    // write just returns an error.
    auto *previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored before any check, since a failed QVERIFY returns
    // early and would leave them in place for later tests.
    const bool savedUnderLimit = SaveTextReport(path, ThreeSampleReport());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!savedUnderLimit);
    QCOMPARE(ReadAll(path), oldBytes);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("VRB001.TXT")});
}

void TestTextReport::deviceTargetsAreWrittenInPlace()
{
    // Writes to /dev/full fail for lack of space, while /dev/null accepts everything; without both
    // the test is skipped.
    if (!IsCharDevice("/dev/full") || !IsCharDevice("/dev/null"))
        QSKIP("needs /dev/full and /dev/null");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("full.txt"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), link));

    // A full device fails the save, directly or through a link; neither the
    // device nor the link may be replaced by a file.
    const TReportData data = ThreeSampleReport();
    QVERIFY(!SaveTextReport(QStringLiteral("/dev/full"), data));
    QVERIFY(!SaveTextReport(link, data));
    // The device is still a character device and the link still points at it, so neither was
    // swapped for a regular file.
    QVERIFY(IsCharDevice("/dev/full"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/dev/full"));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("full.txt")});

    // A device that accepts the write makes the save succeed, and it stays a device.
    QVERIFY(SaveTextReport(QStringLiteral("/dev/null"), data));
    QVERIFY(IsCharDevice("/dev/null"));
}

void TestTextReport::timeLine_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("time");

    QTest::newRow("zone after a space") << "en_US" << "1:05:09 PM";
    QTest::newRow("24-hour clock") << "de_DE" << "13:05:09";
    // The zone stands in square brackets here; they must go with it, as
    // they do on the New Measurement dialog's clock.
    QTest::newRow("zone in square brackets") << "zh_HK" << QStringLiteral("\u4e0b\u53481:05:09");
}

void TestTextReport::timeLine()
{
    QFETCH(QString, locale);
    QFETCH(QString, time);
    TReportData data = ThreeSampleReport();
    data.Locale = QLocale(locale);
    // Whole counts read the same in every locale.
    data.Counts.fill(QString());
    data.Counts[0] = QStringLiteral("57");
    // 13:05:09 is 1:05:09 PM on a 12-hour clock.
    data.StartTime = QDateTime(QDate(2026, 12, 1), QTime(13, 5, 9));
    QByteArray bytes;
    QVERIFY(TextReportBytes(data, &bytes));
    // On failure the whole report is printed, so the actual Time line can be seen.
    QVERIFY2(bytes.contains(("\r\n  Time: " + time + "\r\n").toUtf8()), bytes.constData());
}

QTEST_GUILESS_MAIN(TestTextReport)
#include "tst_textreport.moc"
