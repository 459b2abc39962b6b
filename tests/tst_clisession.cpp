// RunCli called in this process, as a script host or a test would call it:
// a run leaves nothing behind that the next one sees. Each run makes its
// own application object, so this test has none of its own.

#include "cli/clisession.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "tests/synth/synth.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
};

// RunCli with standard output caught in a file.
Run RunInProcess(const QStringList &arguments, const QString &folder)
{
    QList<QByteArray> bytes{QByteArray("vorb-cli")};
    for (const QString &argument : arguments)
        bytes << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(bytes.size());

    const QByteArray outPath = QDir(folder).filePath(QStringLiteral("stdout")).toLocal8Bit();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int caught = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(caught, STDOUT_FILENO);
    close(caught);
    Run run;
    run.status = RunCli(argc, argv.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    QFile file(QString::fromLocal8Bit(outPath));
    if (file.open(QIODevice::ReadOnly))
        run.out = file.readAll();
    return run;
}

Run RunProcess(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORB_CLI_PATH), arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCliSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondRunIsAFreshRun_data();
    void secondRunIsAFreshRun();
    void secondMicrographRunIsAFreshRun();
};

void TestCliSession::secondRunIsAFreshRun_data()
{
    QTest::addColumn<QByteArray>("firstCounts");
    QTest::addColumn<QStringList>("firstOptions");
    QTest::addColumn<QByteArray>("secondCounts");
    QTest::addColumn<QStringList>("secondOptions");

    // Fewer rows the second time: rows left over from the first would count.
    QTest::newRow("fewer rows") << QByteArray("40\n50\n50\n50\n80\n57\n") << QStringList{"--json"}
                                << QByteArray("57\n61.5\n") << QStringList{"--json"};
    // Below five samples the histogram is not drawn again, so the first
    // run's bins would stay.
    QTest::newRow("histogram of the first run") << QByteArray("40\n50\n50\n50\n80\n") << QStringList{"--json"}
                                                << QByteArray("57\n") << QStringList{"--json"};
    // The session texts of a run are read through a pointer to its own
    // locals; the second report must carry its own.
    QTest::newRow("session texts")
        << QByteArray("57\n61.5\n") << QStringList{"--operator", "Ann", "--comment", "etched", "--report", "-"}
        << QByteArray("57\n") << QStringList{"--report", "-"};
    QTest::newRow("settings") << QByteArray("57\n") << QStringList{"--mag", "500", "--stats", "e112", "--json"}
                              << QByteArray("57\n") << QStringList{"--json"};
}

void TestCliSession::secondRunIsAFreshRun()
{
    QFETCH(QByteArray, firstCounts);
    QFETCH(QStringList, firstOptions);
    QFETCH(QByteArray, secondCounts);
    QFETCH(QStringList, secondOptions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    QVERIFY(WriteFile(first, firstCounts));
    QVERIFY(WriteFile(second, secondCounts));
    const QStringList common{"--locale", "en_US", "--start", "2026-12-01T14:05:09", "--counts"};

    const Run firstRun = RunInProcess(common + QStringList{first} + firstOptions, dir.path());
    QCOMPARE(firstRun.status, 0);
    QVERIFY(!firstRun.out.isEmpty());
    QCOMPARE(SessionInfo.Source, nullptr);
    QCOMPARE(SampleCounts().Count(1), QString());

    const Run secondRun = RunInProcess(common + QStringList{second} + secondOptions, dir.path());
    const Run fresh = RunProcess(common + QStringList{second} + secondOptions);
    QCOMPARE(fresh.status, 0);
    QCOMPARE(secondRun.status, 0);
    QCOMPARE(QString::fromUtf8(secondRun.out), QString::fromUtf8(fresh.out));

    // And the first again gives what it gave the first time.
    const Run again = RunInProcess(common + QStringList{first} + firstOptions, dir.path());
    QCOMPARE(again.status, 0);
    QCOMPARE(QString::fromUtf8(again.out), QString::fromUtf8(firstRun.out));
}

// The micrograph module keeps a run's image and boundary map for the
// outputs written after the evaluation: a later run on another image must
// see none of them.
void TestCliSession::secondMicrographRunIsAFreshRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // RunCli looks for the module beside the running program, here this
    // test; it is put there for this test only.
    const QString module =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2)
        + QLatin1Char('/') + QFileInfo(QStringLiteral(VORB_CLI_MICROGRAPH_MODULE)).fileName();
    const bool placed = !QFileInfo::exists(module);
    if (placed)
        QVERIFY(QFile::copy(QStringLiteral(VORB_CLI_MICROGRAPH_MODULE), module));
    const auto removeModule = qScopeGuard([&] {
        if (placed)
            QFile::remove(module);
    });

    TSynthParams plain;
    plain.Width = 640;
    plain.Height = 480;
    plain.MeanGrainDiameter = 30;
    plain.Seed = 3;
    TSynthParams annotated = plain;
    annotated.Seed = 4;
    annotated.ScaleBar = true;
    annotated.DataStrip = true;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    QVERIFY(TSynthMicrograph(annotated).Image().save(first, "png"));
    QVERIFY(TSynthMicrograph(plain).Image().save(second, "png"));
    const QStringList common{"--locale", "en_US", "--start", "2026-12-01T14:05:09", "--um-per-px", "0.4",
                             "--line", "100", "--mag", "500", "--fields", "4", "--seed", "9", "--json"};
    const QString boundaries = dir.filePath(QStringLiteral("boundaries.png"));
    const QString overlay = dir.filePath(QStringLiteral("overlay.png"));
    const QStringList firstOptions = common + QStringList{"--micrograph", first, "--suggest", "--boundaries", boundaries};
    const QStringList secondOptions = common + QStringList{"--micrograph", second, "--overlay", overlay};
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const Run firstRun = RunInProcess(firstOptions, dir.path());
    QCOMPARE(firstRun.status, 0);
    const QByteArray firstMap = bytesOf(boundaries);
    QVERIFY(!firstMap.isEmpty());

    const Run secondRun = RunInProcess(secondOptions, dir.path());
    QCOMPARE(secondRun.status, 0);
    const QByteArray secondOverlay = bytesOf(overlay);
    QVERIFY(!secondOverlay.isEmpty());
    const Run fresh = RunProcess(secondOptions);
    QCOMPARE(fresh.status, 0);
    QCOMPARE(QString::fromUtf8(secondRun.out), QString::fromUtf8(fresh.out));
    QCOMPARE(bytesOf(overlay), secondOverlay);

    const Run again = RunInProcess(firstOptions, dir.path());
    QCOMPARE(again.status, 0);
    QCOMPARE(QString::fromUtf8(again.out), QString::fromUtf8(firstRun.out));
    QCOMPARE(bytesOf(boundaries), firstMap);
}

QTEST_APPLESS_MAIN(TestCliSession)
#include "tst_clisession.moc"
