// vorb-cli and the measurement log: --log after the outputs, --import once
// per report, --history as CSV, --trend as a picture, and refusals.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "clirun.h"

namespace {

const QByteArray WorkedExample = "40\n50\n50\n50\n80\n";

// Builds the arguments every logged or reported measurement run shares. The locale is fixed so
// that number formatting does not follow the machine's locale. Counts are read from standard input
// ("-"). The operator name is fixed, while the specimen and the start time vary per call.
QStringList Measurement(const QString &specimen, const QString &start)
{
    return {QStringLiteral("--locale"), QStringLiteral("en_US"), QStringLiteral("--counts"), QStringLiteral("-"),
            QStringLiteral("--specimen"), specimen, QStringLiteral("--operator"), QStringLiteral("A. Lab"),
            QStringLiteral("--start"), start};
}

} // namespace

class TestCliLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // All tests share this one directory for their databases, reports and pictures, so each test
    // uses file names of its own.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void logImportHistoryTrend();
    void failingLogKeepsTheReport();
    void refusals_data();
    void refusals();
    void logRunLoadsQtCoreAlone();

private:
    QTemporaryDir m_dir;
};

void TestCliLog::logImportHistoryTrend()
{
    // The subdirectory "a" does not exist yet, so a run that succeeds has had to create it before
    // opening the log.
    const QString db = m_dir.filePath(QStringLiteral("a/log.sqlite"));
    const QString report = m_dir.filePath(QStringLiteral("H1.TXT"));
    const QStringList log{QStringLiteral("--log"), QStringLiteral("--db"), db};
    // Saved twice: one entry.
    for (int i = 0; i < 2; ++i) {
        // Both runs write the same report and log the same measurement. The import below reports
        // "1 already in the log", which shows that the second save added no second entry.
        const Run run = RunCli(Measurement(QStringLiteral("Heat 1"), QStringLiteral("2026-01-05T08:00:00")) + log
                                   + QStringList{QStringLiteral("--report"), report},
                               WorkedExample);
        QVERIFY2(run.status == 0, run.err.constData());
    }
    QVERIFY(QFile::exists(report));
    // Two more heats of the same grade, and one of another.
    const QStringList others[] = {{QStringLiteral("Heat 1"), QStringLiteral("2026-01-06T08:00:00"), "40\n45\n50\n50\n60\n"},
                                  {QStringLiteral("Heat 1"), QStringLiteral("2026-01-07T08:00:00"), "30\n50\n50\n55\n80\n"},
                                  {QStringLiteral("Heat 2"), QStringLiteral("2026-01-07T09:00:00"), "40\n50\n50\n50\n80\n"}};
    QStringList reports;
    // Each entry holds the specimen, the start time and the counts; the counts go to standard
    // input as Latin-1 bytes.
    for (const QStringList &o : others) {
        // The report names run R0, R1, R2 and so on, numbered by how many reports have been
        // collected so far.
        const QString path = m_dir.filePath(QStringLiteral("R%1.TXT").arg(reports.size()));
        // These runs have no --log, so they only write reports, and the log learns of them only
        // through --import.
        const Run run = RunCli(Measurement(o[0], o[1]) + QStringList{QStringLiteral("--report"), path},
                               o[2].toLatin1());
        QVERIFY2(run.status == 0, run.err.constData());
        reports << path;
    }
    // The first report was already logged by the --log runs, so of the four reports three are
    // added and one is recognised.
    const Run imported = RunCli(QStringList{QStringLiteral("--db"), db, QStringLiteral("--import"), report} + reports);
    QVERIFY2(imported.status == 0, imported.err.constData());
    QCOMPARE(imported.out, QByteArray("3 added, 1 already in the log, 0 unreadable\n"));
    // Importing the same three reports a second time adds nothing; each report enters the log
    // once.
    const Run again = RunCli(QStringList{QStringLiteral("--db"), db, QStringLiteral("--import")} + reports);
    QCOMPARE(again.out, QByteArray("0 added, 3 already in the log, 0 unreadable\n"));

    const Run all = RunCli({QStringLiteral("--db"), db, QStringLiteral("--history"), QStringLiteral("--csv"),
                            QStringLiteral("-")});
    QVERIFY2(all.status == 0, all.err.constData());
    // Splitting on '\n' leaves an empty element after the final newline, so four entries give six
    // parts.
    const QList<QByteArray> lines = all.out.split('\n');
    QCOMPARE(lines.size(), 6); // header, four entries, the empty rest
    QVERIFY(lines[0].startsWith("id,started,operator,specimen,method"));
    // The first data row is the measurement logged with --log. Its operator, specimen and method
    // columns must match what Measurement passed.
    QVERIFY(lines[1].contains(",2026-01-05T08:00:00,A. Lab,Heat 1,intercept,classic,95,100,100,5,19.5,"));
    // The row also records the path of the report the entry came from.
    QVERIFY(lines[1].contains(report.toUtf8()));
    // The specimen filter is given in lower case and still matches "Heat 1". --from drops the
    // first day's entry, which leaves two entries and the header, so three newlines.
    const Run some = RunCli({QStringLiteral("--db"), db, QStringLiteral("--history"), QStringLiteral("--specimen"),
                             QStringLiteral("heat 1"), QStringLiteral("--from"), QStringLiteral("2026-01-06"),
                             QStringLiteral("--csv"), QStringLiteral("-")});
    QCOMPARE(some.out.count('\n'), 3);

    const QString svg = m_dir.filePath(QStringLiteral("trend.svg"));
    // The trend covers the three "Heat 1" entries, and the "Heat 2" entry is left out. The trend
    // writes the picture to the SVG path and the table to standard output.
    const Run trend = RunCli({QStringLiteral("--db"), db, QStringLiteral("--trend"), QStringLiteral("Heat 1"),
                              QStringLiteral("--graph"), svg, QStringLiteral("--tolerance-low"), QStringLiteral("7.5"),
                              QStringLiteral("--csv"), QStringLiteral("-")});
    QVERIFY2(trend.status == 0, trend.err.constData());
    QFile picture(svg);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QVERIFY(picture.readAll().contains("<svg"));
    // One header line and one line for each of the three entries.
    QCOMPARE(trend.out.count('\n'), 4);
    QVERIFY(trend.out.startsWith("index,started,operator,G,moving range,centre,LCL,UCL"));

    // An unknown specimen is a failure while running, with status 1, rather than a refused
    // argument, which has status 2.
    const Run none = RunCli({QStringLiteral("--db"), db, QStringLiteral("--trend"), QStringLiteral("Heat 9"),
                             QStringLiteral("--csv"), QStringLiteral("-")});
    QCOMPARE(none.status, 1);
    QVERIFY(none.err.contains("no measurement of specimen 'Heat 9'"));
}

void TestCliLog::failingLogKeepsTheReport()
{
    // An ordinary empty file is used below as if it were a directory. The log's path under it
    // therefore cannot be opened.
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString report = m_dir.filePath(QStringLiteral("kept.TXT"));
    const Run run = RunCli(Measurement(QStringLiteral("Heat 3"), QStringLiteral("2026-02-01T08:00:00"))
                               + QStringList{QStringLiteral("--report"), report, QStringLiteral("--log"),
                                             QStringLiteral("--db"), plain + QStringLiteral("/log.sqlite")},
                           WorkedExample);
    // The run fails because of the log, yet the report asked for is still written, and the message
    // names the log's path.
    QCOMPARE(run.status, 1);
    QVERIFY(QFileInfo(report).size() > 0);
    QVERIFY2(run.err.contains("The measurement log " + plain.toUtf8()), run.err.constData());
}

void TestCliLog::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    // A database address that carries a password is refused, and the message points to the
    // password file or the environment variable instead.
    QTest::newRow("a password in the address")
        << QStringList{"--db", "postgresql://lab:secret@db/grains", "--history", "--csv", "-"} << 2
        << QByteArray("~/.pgpass or PGPASSWORD");
    // --db on its own only makes sense together with a log command.
    QTest::newRow("--db without a log command") << QStringList{"--db", "x.sqlite", "--counts", "-"} << 2
                                                << QByteArray("--db needs --log");
    QTest::newRow("two commands") << QStringList{"--history", "--trend", "H", "--csv", "-"} << 2
                                  << QByteArray("one command each");
    QTest::newRow("history without --csv") << QStringList{"--history"} << 2 << QByteArray("--history needs --csv");
    QTest::newRow("a date that is none") << QStringList{"--history", "--from", "2026-13-01", "--csv", "-"} << 2
                                         << QByteArray("--from: '2026-13-01' is not a date");
    QTest::newRow("import of nothing") << QStringList{"--import"} << 2 << QByteArray("at least one report");
}

void TestCliLog::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    // XDG_DATA_HOME points into the temporary directory, so any per-user data location a run
    // resolves lies there and not in the real home.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("xdg")));
    // The worked example is given on standard input for the rows that read counts from "-".
    const Run run = RunCli(arguments, WorkedExample, env);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), run.err.constData());
}

// The log needs QtSql, which needs QtCore alone: a logged text run still
// loads no QtGui.
void TestCliLog::logRunLoadsQtCoreAlone()
{
    QProcessEnvironment env;
    // LD_DEBUG=files makes the dynamic loader report each library it loads on standard error. The
    // test searches that output for the SQLite driver and for the absence of the GUI library.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Run run = RunCli({QStringLiteral("--counts"), QStringLiteral("-"), QStringLiteral("--log"),
                            QStringLiteral("--db"), m_dir.filePath(QStringLiteral("core/log.sqlite"))},
                           WorkedExample, env);
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.contains("libqsqlite.so"));
    QVERIFY(!run.err.contains("libQt6Gui.so"));
}

// The test process itself runs with a core application only.
QTEST_GUILESS_MAIN(TestCliLog)
#include "tst_clilog.moc"
