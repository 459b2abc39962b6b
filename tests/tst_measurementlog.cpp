// The measurement log on both databases: every test that is not about the
// SQLite file itself runs once on SQLite and once on a PostgreSQL server the
// test starts (tests/pgserver.h).

#include "core/controlchart.h"
#include "core/stats.h"
#include "platform/measurementlog.h"
#include "reports/logimport.h"
#include "reports/reportdata.h"
#include "reports/textreport.h"

#include "pgserver.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A report as Save writes it, for specimen and start, with these counts.
QByteArray ReportBytes(const QString &specimen, const QDateTime &start, const QStringList &counts,
                       const QString &operatorName = QStringLiteral("J. Smith"),
                       const TMeasurementSettings &settings = TMeasurementSettings{95, 100, 200})
{
    // The locale is fixed to English (US), so the report's number and date texts do not depend on
    // the machine that runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    TSampleCounts column;
    // Counts fill rows 1 to n in list order, and the strings pass unchanged, so editing the fifth
    // string changes only row 5.
    for (int i = 0; i < counts.size(); ++i)
        column.SetCount(i + 1, counts[i]);
    TInterceptResults results;
    TIntervalHistogram histogram;
    // Runs the same evaluation the panel uses and fills results and histogram from the column. No
    // hooks are passed, so nothing outside this function sees the steps.
    EvaluateCounts(settings, column, results, histogram, TEvaluationHooks{}, english);
    TReportData data;
    data.Locale = english;
    // The panel texts come from the evaluated results, so the report carries the values that
    // ImportReports later reads back.
    SetPanelTexts(data, settings, results);
    data.Operator = operatorName;
    data.Specimen = specimen;
    data.StartTime = start;
    // Copies each of the RowTotal rows into Counts, shifting the 1-based row number to the 0-based
    // array index.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        data.Counts[static_cast<size_t>(row - 1)] = column.Count(row);
    QByteArray bytes;
    // Writes the report into bytes in the form Save writes to disk. The importing tests write
    // these bytes to files unchanged.
    TextReportBytes(data, &bytes);
    return bytes;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written, so a short write counts as a
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds an entry with every text field and every length-based result set. GrainsPerMm2 is left
// unset, which is why it must read back empty.
TLogEntry SixFieldEntry()
{
    TLogEntry e;
    e.Operator = QStringLiteral("A. Lab");
    e.Specimen = QStringLiteral("Heat 4711");
    e.Comments = {QStringLiteral("Etched in nital."), QStringLiteral("Second line")};
    e.StartTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
    e.Settings = TMeasurementSettings{99, 250, 400, TStatisticsMode::E112, 7.5};
    // Rows 1, 2 and 4 to 7 only: row 3 is left out and two counts are fractional. Readback must
    // keep the row numbers, not the positions, and the exact values.
    e.Counts = {{1, 57}, {2, 61.5}, {4, 49}, {5, 73}, {6, 88}, {7, 52.5}};
    e.Results.SampleCount = 6;
    e.Results.MeanUm = 16.5;
    e.Results.StdDeviationUm = 2.25;
    e.Results.ConfIntervalUm = 1.5;
    e.Results.RelAccuracyPct = 9.1;
    e.Results.GrainSizeG = 8.5;
    e.Path = QStringLiteral("/lab/reports/VRB001.TXT");
    // The hash is taken of a fixed text, not of a file at Path. The log only stores it and
    // compares it.
    e.Sha256 = Sha256Hex("report bytes");
    // SavedAt is given in UTC while StartTime uses local time. recordsAndReadsBack compares both
    // after storage, so each must keep its own moment.
    e.SavedAt = QDateTime(QDate(2026, 3, 7), QTime(15, 0), QTimeZone::utc());
    return e;
}

} // namespace

// Each slot runs once for each global data row. initTestCase_data gives a sqlite row and a
// postgresql row, init skips the PostgreSQL run of tests that need SQLite, and FreshLocation gives
// every test an empty log on the current backend.
class TestMeasurementLog : public QObject
{
    Q_OBJECT

private:
    // A log nobody has written to yet, on the backend of this run.
    TLogLocation FreshLocation();
    // Holds every SQLite log of the run, each in its own numbered subdirectory. The whole tree
    // goes when the test object is destroyed.
    QTemporaryDir m_dir;
    // Numbers those subdirectories. It is incremented before use, so the first log lands in log1.
    int m_files = 0;
    // One PostgreSQL server for the whole run, started in initTestCase and stopped in
    // cleanupTestCase.
    TPgServer m_server;
    // The text Start returned. init shows it when the postgresql runs skip or fail.
    QString m_serverProblem;
    // Set by Start when no server is available. The postgresql runs then skip instead of failing.
    bool m_serverAbsent = false;

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();

    // These slots run on both backends.
    void recordsAndReadsBack();
    void sameMeasurementUpdatesItsEntry();
    void textsAreBoundNeverRun();
    void importAddsAReportOnce();
    void knownFilesBeyondOneQuery();
    void planimetricKeepsItsNA();
    void twoWriterProcessesLoseNothing();
    void pagesAndCounts();

    // These slots are about the SQLite file, so init skips them on the postgresql row.
    void sqliteFileIsOwnersAlone();
    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void migratesFromVersion1();
    void newerSchemaIsLeftAlone();

    // filters runs on both backends. controlChart and locationText use no database and run only on
    // the sqlite row.
    void filters_data();
    void filters();
    void controlChart();
    void locationText_data();
    void locationText();
};

// The global column postgres makes QtTest run every slot, together with its own data rows, once
// per backend row.
void TestMeasurementLog::initTestCase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

void TestMeasurementLog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Start does not fail the test case. It returns a problem text and reports through
    // m_serverAbsent whether the server is missing, so the SQLite runs still go ahead.
    m_serverProblem = m_server.Start(&m_serverAbsent);
    // Without a running server no database is made. init then skips or fails each postgresql run.
    if (!m_server.Running())
        return;
    // The password reaches the PostgreSQL client library through its environment variable. The
    // admin connection and the logs' locations carry no password, and locationText expects a
    // password in the text to be refused.
    qputenv("PGPASSWORD", TPgServer::Password);
    // A named connection to the server's maintenance database. It stays registered until
    // cleanupTestCase.
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
    admin.setHostName(QStringLiteral("127.0.0.1"));
    admin.setPort(m_server.Port());
    admin.setUserName(QLatin1String(TPgServer::User));
    admin.setDatabaseName(QStringLiteral("postgres"));
    QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
    QSqlQuery query(admin);
    // The database is created once. FreshLocation empties its tables for each test instead of
    // making a new database.
    QVERIFY2(query.exec(QStringLiteral("CREATE DATABASE vorblog")), qPrintable(query.lastError().text()));
}

void TestMeasurementLog::cleanupTestCase()
{
    // The connection exists only if the server ran. The handle from database() is a temporary that
    // is gone before removeDatabase, which would otherwise warn that the connection is still in
    // use.
    if (QSqlDatabase::contains(QStringLiteral("admin"))) {
        QSqlDatabase::database(QStringLiteral("admin"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }
    // Stops the server only after the connection to it has been removed.
    m_server.Stop();
}

void TestMeasurementLog::init()
{
    // Runs before every slot and data row. On the sqlite row nothing is skipped.
    QFETCH_GLOBAL(bool, postgres);
    if (!postgres)
        return;
    const QByteArray test = QTest::currentTestFunction();
    // Tests are matched by name prefix. Any new test whose name starts with sqlite, damaged,
    // migrates or newer is skipped on PostgreSQL as well.
    if (test.startsWith("sqlite") || test.startsWith("damaged") || test.startsWith("migrates")
         || test.startsWith("newer") || test == "controlChart" || test == "locationText")
        QSKIP("about the SQLite file or plain arithmetic: run once, on SQLite");
    // A missing server skips with Start's message. A server that exists but is not running fails
    // the test instead.
    if (m_serverAbsent)
        QSKIP(qPrintable(m_serverProblem));
    QVERIFY2(m_server.Running(), qPrintable(m_serverProblem));
}

TLogLocation TestMeasurementLog::FreshLocation()
{
    QFETCH_GLOBAL(bool, postgres);
    TLogLocation location;
    // Each call gets a new path, log1, log2 and so on, under m_dir. The directory is not created
    // here, so the log must create it on first use, and migratesFromVersion1 creates it by hand
    // before opening the file directly.
    if (!postgres) {
        location.SqlitePath = m_dir.filePath(QStringLiteral("log%1/measurements.sqlite").arg(++m_files));
        return location;
    }
    // On PostgreSQL all tests share the one database made in initTestCase. Dropping the tables
    // below is what makes the log fresh.
    location.Kind = TLogLocation::TKind::Postgres;
    location.Host = QStringLiteral("127.0.0.1");
    location.Port = m_server.Port();
    location.User = QLatin1String(TPgServer::User);
    location.Database = QStringLiteral("vorblog");
    {
        // A short-lived connection named reset. Its handle lives only inside these braces, so
        // removeDatabase below can release the name for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("reset"));
        db.setHostName(location.Host);
        db.setPort(location.Port);
        db.setUserName(location.User);
        db.setDatabaseName(location.Database);
        if (db.open()) {
            QSqlQuery query(db);
            // Drops all four tables the log uses. IF EXISTS keeps the first call, when none exist
            // yet, from failing, and CASCADE also removes anything that depends on them.
            query.exec(QStringLiteral("DROP TABLE IF EXISTS history_keys, report_files, measurements, log_meta CASCADE"));
        }
        db.close();
    }
    // Called after the braces close, once no QSqlDatabase handle for reset remains.
    QSqlDatabase::removeDatabase(QStringLiteral("reset"));
    return location;
}

void TestMeasurementLog::recordsAndReadsBack()
{
    TMeasurementLog log(FreshLocation());
    const TLogEntry entry = SixFieldEntry();
    TLogEntry few = SixFieldEntry();
    // A day later, so the two entries are different measurements and read back in this start
    // order.
    few.StartTime = few.StartTime.addDays(1);
    // Counts that only seventeen digits, or an exponent, write exactly.
    few.Counts = {{1, 40}, {2, 0.1 + 0.2}, {3, 1.0 / 3.0}, {100, 1e21}};
    // Results are reset so that only SampleCount and MeanUm are set. Every other result must come
    // back empty.
    few.Results = TLogResults{};
    few.Results.SampleCount = 3;
    few.Results.MeanUm = 12.5;
    // No report path: the entry is logged without a report file.
    few.Path.clear();
    QVERIFY2(log.Record(entry), qPrintable(log.Error()));
    QVERIFY2(log.Record(few), qPrintable(log.Error()));
    // A newly written log is stored at the current schema version.
    QCOMPARE(log.StoredSchemaVersion(), TMeasurementLog::SchemaVersion);

    std::vector<TLogRow> rows;
    QVERIFY2(log.Rows(&rows), qPrintable(log.Error()));
    QCOMPARE(rows.size(), size_t(2));
    // rows[0] is entry, because its start is the earlier of the two.
    const TLogRow &r = rows[0];
    QCOMPARE(r.Operator, entry.Operator);
    QCOMPARE(r.Specimen, entry.Specimen);
    // The comment lines come back as one text joined by a newline.
    QCOMPARE(r.Comments, QStringLiteral("Etched in nital.\nSecond line"));
    QCOMPARE(r.StartTime(), entry.StartTime);
    // Method and statistics come back as lower-case texts, not as the enum values.
    QCOMPARE(r.Method, QStringLiteral("intercept"));
    QCOMPARE(r.Statistics, QStringLiteral("e112"));
    QCOMPARE(r.ConfidenceLevel, 99.0);
    QCOMPARE(r.TestLineLength, 250.0);
    QCOMPARE(r.Magnification, 400.0);
    QCOMPARE(r.TargetRA, 7.5);
    QCOMPARE(r.Results.SampleCount, 6);
    QCOMPARE(r.Results.MeanUm, std::optional<double>(16.5));
    QCOMPARE(r.Results.StdDeviationUm, std::optional<double>(2.25));
    QCOMPARE(r.Results.ConfIntervalUm, std::optional<double>(1.5));
    QCOMPARE(r.Results.RelAccuracyPct, std::optional<double>(9.1));
    QCOMPARE(r.Results.GrainSizeG, std::optional<double>(8.5));
    // GrainsPerMm2 was never set, so it must be empty, not zero.
    QVERIFY(!r.Results.GrainsPerMm2);
    QCOMPARE(r.ReportPath, entry.Path);
    QCOMPARE(r.ReportSha256, QString::fromLatin1(entry.Sha256));
    QCOMPARE(r.SavedAt(), entry.SavedAt);
    std::vector<std::pair<int, double>> counts;
    QVERIFY(log.Counts(r.Id, &counts));
    // Exact comparison, including the fractional 61.5 and 52.5 and the gap at row 3.
    QCOMPARE(counts, entry.Counts);

    // Below five samples the dispersion stays empty, as on the panel.
    const TLogRow &f = rows[1];
    QCOMPARE(f.Results.SampleCount, 3);
    QCOMPARE(f.Results.MeanUm, std::optional<double>(12.5));
    QVERIFY(!f.Results.StdDeviationUm && !f.Results.GrainSizeG && !f.Results.RelAccuracyPct);
    QVERIFY(f.ReportPath.isEmpty());
    QVERIFY(log.Counts(f.Id, &counts));
    // Exact equality requires 0.1 + 0.2, 1/3 and 1e21 to survive storage bit for bit, and row 100
    // to keep its number.
    QCOMPARE(counts, few.Counts);
}

// Saved, printed to PDF, saved again under another name with one more count:
// one entry, its counts the last ones, its report the newest text report.
void TestMeasurementLog::sameMeasurementUpdatesItsEntry()
{
    TMeasurementLog log(FreshLocation());
    TLogEntry entry = SixFieldEntry();
    QVERIFY2(log.Record(entry), qPrintable(log.Error()));
    TLogEntry pdf = entry;
    pdf.Path = QStringLiteral("/lab/reports/VRB001.pdf");
    // Same operator, specimen and start as entry, so the log treats this as the same measurement.
    pdf.Kind = TLogFileKind::Pdf;
    pdf.Sha256 = Sha256Hex("pdf");
    QVERIFY2(log.Record(pdf), qPrintable(log.Error()));
    std::vector<TLogRow> rows;
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(1));
    // The PDF adds no row and leaves the path of the text report in place.
    QCOMPARE(rows[0].ReportPath, entry.Path);

    TLogEntry again = entry;
    again.Path = QStringLiteral("/lab/reports/VRB002.TXT");
    again.Sha256 = Sha256Hex("second");
    // Adds one count, row 8, and new results. The update must replace the counts and results, not
    // merge them.
    again.Counts.emplace_back(8, 66);
    again.Results.SampleCount = 7;
    again.Results.GrainSizeG = 8.25;
    QVERIFY2(log.Record(again), qPrintable(log.Error()));
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(1));
    // A newer text report under another name does replace the path.
    QCOMPARE(rows[0].ReportPath, again.Path);
    QCOMPARE(rows[0].Results.SampleCount, 7);
    QCOMPARE(rows[0].Results.GrainSizeG, std::optional<double>(8.25));
    std::vector<std::pair<int, double>> counts;
    QVERIFY(log.Counts(rows[0].Id, &counts));
    QCOMPARE(counts, again.Counts);
    // Each file is known with its own bytes, and only with those.
    for (const TLogEntry &e : {entry, pdf, again}) {
        bool known = false;
        QVERIFY(log.HasFile(e.Path, e.Sha256, &known));
        QVERIFY(known);
    }
    bool known = true;
    // Same path with another hash: HasFile succeeds but reports the file as unknown. Import relies
    // on this to take an edited report again.
    QVERIFY(log.HasFile(entry.Path, Sha256Hex("edited"), &known));
    QVERIFY(!known);

    // Another specimen is another measurement.
    TLogEntry other = entry;
    // Only the specimen differs, and a second row appears, so the specimen is part of what
    // identifies a measurement.
    other.Specimen = QStringLiteral("Heat 4712");
    QVERIFY(log.Record(other));
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(2));
}

void TestMeasurementLog::textsAreBoundNeverRun()
{
    TMeasurementLog log(FreshLocation());
    TLogEntry entry = SixFieldEntry();
    // Quotes, a semicolon and a comment marker that would end the statement if pasted into SQL
    // text.
    entry.Specimen = QStringLiteral("x'); DROP TABLE measurements; --");
    // Single and double quotes, a backslash and the LIKE wildcards % and _.
    entry.Operator = QStringLiteral("O'Brien \"\\ %_");
    // The second comment line holds non-ASCII letters, so the round trip of Unicode is checked
    // too.
    entry.Comments = {QStringLiteral("'; DELETE FROM report_files; --"), QStringLiteral("\u00b5m \u00e4\u00f6")};
    QVERIFY2(log.Record(entry), qPrintable(log.Error()));
    std::vector<TLogRow> rows;
    QVERIFY(log.Rows(&rows));
    // Exactly one row remains, so no table was dropped and no insert was cut short.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].Specimen, entry.Specimen);
    QCOMPARE(rows[0].Operator, entry.Operator);
    QCOMPARE(rows[0].Comments, entry.Comments.join(QLatin1Char('\n')));
    std::vector<std::pair<int, double>> counts;
    QVERIFY(log.Counts(rows[0].Id, &counts));
    // All six counts are still read back after the hostile texts.
    QCOMPARE(counts.size(), entry.Counts.size());
}

void TestMeasurementLog::importAddsAReportOnce()
{
    QTemporaryDir dir;
    const QDateTime start(QDate(2026, 2, 1), QTime(9, 30, 0));
    // With a line of 100 mm at ×200, each field's length is 500 µm divided by its count: 12.5, 10,
    // 10, 10 and 6.25. Their mean, 9.75, is checked below.
    const QStringList five{QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
                           QStringLiteral("80")};
    const QString a = dir.filePath(QStringLiteral("A.TXT"));
    const QString b = dir.filePath(QStringLiteral("B.TXT"));
    const QString bad = dir.filePath(QStringLiteral("BAD.TXT"));
    QVERIFY(WriteFile(a, ReportBytes(QStringLiteral("Heat 1"), start, five)));
    QVERIFY(WriteFile(b, ReportBytes(QStringLiteral("Heat 2"), start.addDays(1), five)));
    // A file that is not a report, placed between the two good ones. Its failure must not stop the
    // import of b.
    QVERIFY(WriteFile(bad, "not a report\r\n"));

    TMeasurementLog log(FreshLocation());
    QStringList failures;
    // Collects each failure message. The same collector is reused by the later imports.
    auto failed = [&failures](const TSummaryFailure &f) { failures << f.Message(); };
    TImportCounts first;
    QVERIFY2(ImportReports(log, {a, bad, b}, failed, &first), qPrintable(log.Error()));
    QCOMPARE(first.Added, 2);
    QCOMPARE(first.Failed, 1);
    QCOMPARE(failures.size(), 1);
    // The message begins with the file path and the line where reading stopped.
    QVERIFY(failures[0].startsWith(bad + QStringLiteral(": line 1")));

    TImportCounts second;
    // The same files again: both are found by path and hash, and nothing is added.
    QVERIFY(ImportReports(log, {a, b}, failed, &second));
    QCOMPARE(second.Added, 0);
    QCOMPARE(second.Known, 2);
    std::vector<TLogRow> rows;
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(2));
    // The worked example's results, as the summary gives them.
    QCOMPARE(rows[0].Specimen, QStringLiteral("Heat 1"));
    QCOMPARE(rows[0].Results.SampleCount, 5);
    QVERIFY(qAbs(*rows[0].Results.MeanUm - 9.75) < 1e-9);
    QVERIFY(rows[0].Results.GrainSizeG);
    // The start time is read from the report's text, not from the file.
    QCOMPARE(rows[0].StartTime(), start);
    QByteArray hash;
    QVERIFY(FileSha256(a, &hash));
    // The stored hash is that of the file's bytes as they are on disk.
    QCOMPARE(rows[0].ReportSha256, QString::fromLatin1(hash));
    // Saved when the file was last written, whatever the time zone.
    QCOMPARE(rows[0].SavedAt(), QFileInfo(a).lastModified());

    // A report edited since is known no more; one named twice goes in once.
    const QString c = dir.filePath(QStringLiteral("C.TXT"));
    QVERIFY(WriteFile(c, ReportBytes(QStringLiteral("Heat 3"), start.addDays(2), five)));
    QStringList edited = five;
    // Changing only the last count changes the bytes, and so the hash.
    edited[4] = QStringLiteral("81");
    QVERIFY(WriteFile(b, ReportBytes(QStringLiteral("Heat 2"), start.addDays(1), edited)));
    TImportCounts third;
    // c is named twice, and the second time it is known because the first was recorded by this
    // same import. Added counts the edited b even though it updates the Heat 2 row in place, which
    // is why there are three rows, not four.
    QVERIFY2(ImportReports(log, {a, b, c, c}, failed, &third), qPrintable(log.Error()));
    QCOMPARE(third.Added, 2);
    QCOMPARE(third.Known, 2);
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(3));
    QVERIFY(FileSha256(b, &hash));
    // By start order rows[1] is Heat 2, and its hash is now that of the edited file.
    QCOMPARE(rows[1].ReportSha256, QString::fromLatin1(hash));
}

// The files known are asked for many at a time: every one is found with its
// own hash, across the queries, and an unknown one is not.
void TestMeasurementLog::knownFilesBeyondOneQuery()
{
    TMeasurementLog log(FreshLocation());
    std::vector<TLogEntry> entries;
    QStringList paths;
    constexpr int Total = 1203;
    for (int i = 0; i < Total; ++i) {
        TLogEntry e = SixFieldEntry();
        e.Specimen = QStringLiteral("Heat %1").arg(i);
        e.Path = QStringLiteral("/lab/reports/VRB%1.TXT").arg(i);
        e.Sha256 = Sha256Hex(QByteArray::number(i));
        paths << e.Path;
        entries.push_back(e);
    }
    // One call writes every entry. Each is its own measurement because its specimen differs.
    QVERIFY2(log.RecordAll(entries), qPrintable(log.Error()));
    // An unknown path is inserted in the middle of the list. It must simply be absent from the
    // result, not cause an error.
    paths.insert(700, QStringLiteral("/lab/reports/never.TXT"));
    QHash<QString, QByteArray> known;
    QVERIFY2(log.KnownFiles(paths, &known), qPrintable(log.Error()));
    // Exactly the recorded paths, each one once.
    QCOMPARE(known.size(), Total);
    for (int i = 0; i < Total; ++i)
        QCOMPARE(known.value(entries[size_t(i)].Path), Sha256Hex(QByteArray::number(i)));
    QVERIFY(!known.contains(QStringLiteral("/lab/reports/never.TXT")));
}

// A planimetric report keeps N_A, not a length: saved as the program saves
// it, imported, listed and written to the history's CSV.
void TestMeasurementLog::planimetricKeepsItsNA()
{
    QTemporaryDir dir;
    // Line length 0: the planimetric method works from the test area set below.
    TMeasurementSettings settings{95, 0, 200};
    settings.Method = TMeasurementMethod::Planimetric;
    settings.TestArea = 5000;
    settings.TestAreaShape = TTestAreaShape::Circle;
    // 248 grains in 5000 mm² at x200 are N_A 1984, G 8.00, in every field.
    const QStringList counts(5, QStringLiteral("248"));
    const QString path = dir.filePath(QStringLiteral("P.TXT"));
    QVERIFY(WriteFile(path, ReportBytes(QStringLiteral("Steel 1045"), QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)),
                                        counts, QStringLiteral("J. Smith"), settings)));
    TMeasurementLog log(FreshLocation());
    TImportCounts imported;
    QStringList failures;
    QVERIFY2(ImportReports(log, {path}, [&failures](const TSummaryFailure &f) { failures << f.Message(); },
                           &imported),
             qPrintable(log.Error()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(imported.Added, 1);
    TLogFilter planimetric;
    planimetric.Method = QStringLiteral("planimetric");
    std::vector<TLogRow> rows;
    // Offset 0 with limit -1 returns every matching row.
    QVERIFY2(log.Rows(planimetric, 0, -1, &rows), qPrintable(log.Error()));
    QCOMPARE(rows.size(), size_t(1));
    const TLogResults &r = rows[0].Results;
    QCOMPARE(r.SampleCount, 5);
    QVERIFY(r.GrainsPerMm2);
    QVERIFY(qAbs(*r.GrainsPerMm2 - 1984) < 1e-9);
    QVERIFY(r.GrainSizeG && qAbs(*r.GrainSizeG - 8.0) < 0.005);
    // A planimetric result has no intercept length, so every length-based result stays empty.
    QVERIFY(!r.MeanUm && !r.StdDeviationUm && !r.ConfIntervalUm);
    // HistoryCsv gives a header line, then one line per row.
    const QList<QByteArray> lines = HistoryCsv(rows).split('\n');
    QVERIFY(lines.size() >= 2);
    QVERIFY(lines[0].contains("N_A"));
    const QList<QByteArray> fields = lines[1].split(',');
    // Fields are read by position: 4 is the method, 10 the mean intercept and 15 N_A. A column
    // added before them shifts all three.
    QCOMPARE(fields.value(4), QByteArray("planimetric"));
    QCOMPARE(fields.value(15), QByteArray("1984"));
    QVERIFY(fields.value(10).isEmpty()); // no mean intercept
}

// Two vorb-cli processes import at the same time into one log; every report
// of both ends up in it.
void TestMeasurementLog::twoWriterProcessesLoseNothing()
{
    QTemporaryDir dir;
    const QStringList five{QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"),
                           QStringLiteral("80")};
    QStringList halves[2];
    constexpr int PerProcess = 120;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < PerProcess; ++i) {
            const QString path = dir.filePath(QStringLiteral("P%1-%2.TXT").arg(p).arg(i));
            // The two processes' starts differ by p minutes. No report of one is the same
            // measurement as a report of the other, even though both use Heat i.
            const QDateTime start(QDate(2026, 1, 1).addDays(i), QTime(8, p));
            QVERIFY(WriteFile(path, ReportBytes(QStringLiteral("Heat %1").arg(i), start, five)));
            halves[p] << path;
        }
    }
    const TLogLocation location = FreshLocation();
    // The schema is made first, as by the workstation that started first.
    {
        TMeasurementLog log(location);
        // The log closes at the end of these braces, before either writer starts.
        QVERIFY2(log.Open(), qPrintable(log.Error()));
    }
    QProcess writers[2];
    for (int p = 0; p < 2; ++p) {
        // Output is merged, so a failing writer's messages reach the failure text below.
        writers[p].setProcessChannelMode(QProcess::MergedChannels);
        // Each writes its reports in one transaction; the other waits its turn.
        QStringList arguments{QStringLiteral("--db"), location.Text(), QStringLiteral("--import")};
        // location.Text() gives the form ParseLogLocation reads, so the command-line tool reaches
        // this same log. Both writers start before either is waited for.
        writers[p].start(QStringLiteral(VORB_CLI_PATH), arguments + halves[p]);
    }
    for (QProcess &w : writers) {
        // Each writer gets up to 60 s. Waiting on one does not pause the other.
        QVERIFY(w.waitForFinished(60000));
        QVERIFY2(w.exitCode() == 0, w.readAll().constData());
    }
    TMeasurementLog log(location);
    std::vector<TLogRow> rows;
    QVERIFY2(log.Rows(&rows), qPrintable(log.Error()));
    // 2 × 120 rows: no report of either process was lost.
    QCOMPARE(rows.size(), size_t(2 * PerProcess));
}

// A log larger than a page: pages laid end to end are the whole log in
// start order, at any offset, with or without a filter, and counts agree.
void TestMeasurementLog::pagesAndCounts()
{
    TMeasurementLog log(FreshLocation());
    std::vector<TLogEntry> entries;
    constexpr int Total = 700;
    for (int i = 0; i < Total; ++i) {
        TLogEntry e = SixFieldEntry();
        // Logged out of start order: the pages must sort, not the inserts.
        const int day = (i * 37) % Total;
        e.StartTime = QDateTime(QDate(2020, 1, 1).addDays(day), QTime(8, 0));
        // Days divisible by 3 get Heat A. That is 234 of the 700 days, which (700 + 2) / 3 gives
        // below.
        e.Specimen = QStringLiteral("Heat %1").arg(day % 3 == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        // One path per day, so no two entries share a report file.
        e.Path = QStringLiteral("/lab/%1.TXT").arg(day);
        entries.push_back(e);
    }
    QVERIFY2(log.RecordAll(entries), qPrintable(log.Error()));
    // The lower-case "heat a" checks that the specimen filter ignores case and matches part of the
    // text, and that it does not let Heat B through.
    for (const QString &specimen : {QString(), QStringLiteral("heat a")}) {
        TLogFilter filter;
        filter.Specimen = specimen;
        const int expected = specimen.isEmpty() ? Total : (Total + 2) / 3;
        qint64 counted = 0;
        QVERIFY2(log.CountRows(filter, &counted), qPrintable(log.Error()));
        QCOMPARE(counted, qint64(expected));
        std::vector<TLogRow> all;
        // The loop stops at the first short page. With 700 rows that is the eleventh page, holding
        // 60 rows; with 234 rows it is the fourth, holding 42.
        constexpr int Page = 64;
        for (qint64 offset = 0;; offset += Page) {
            std::vector<TLogRow> page;
            QVERIFY2(log.Rows(filter, offset, Page, &page), qPrintable(log.Error()));
            all.insert(all.end(), page.begin(), page.end());
            if (page.size() < size_t(Page))
                break;
        }
        QCOMPARE(all.size(), size_t(expected));
        for (size_t i = 1; i < all.size(); ++i)
            QVERIFY2(all[i - 1].StartText < all[i].StartText, qPrintable(all[i].StartText));
        std::vector<TLogRow> whole;
        QVERIFY(log.Rows(filter, 0, -1, &whole));
        QCOMPARE(whole.size(), all.size());
        // Reading in one go ends on the same last row as the paged reading.
        QCOMPARE(whole.back().Id, all.back().Id);
        // Row by row, the same rows in the same order.
        std::vector<qint64> each;
        QVERIFY2(log.EachRow(filter, [&each](const TLogRow &row) { each.push_back(row.Id); }), qPrintable(log.Error()));
        QCOMPARE(each.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i)
            QCOMPARE(each[i], all[i].Id);
    }
    // Past the end is empty, not an error.
    std::vector<TLogRow> beyond;
    // An offset equal to the row count.
    QVERIFY(log.Rows(TLogFilter{}, Total, 10, &beyond));
    QVERIFY(beyond.empty());
}

void TestMeasurementLog::sqliteFileIsOwnersAlone()
{
    const TLogLocation location = FreshLocation();
    TMeasurementLog log(location);
    QVERIFY2(log.Record(SixFieldEntry()), qPrintable(log.Error()));
    // Masks out the ReadUser and WriteUser flags, which describe the current user. What remains
    // must be owner read and write only: no execute bit, and nothing for group or others.
    QCOMPARE(QFile(location.SqlitePath).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestMeasurementLog::damagedFileIsMovedAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("pages overwritten") << "scribbled";
    // A trigger the log itself never creates, which would wipe the table on every insert.
    QTest::newRow("a trigger of its own") << "trigger";
    // An extra table from outside the log's schema.
    QTest::newRow("another program's database") << "foreign";
    // Found by fuzzing: the schema's text damaged so that id is no longer
    // the row's own key; every id then reads as NULL, yet the file passes
    // SQLite's integrity check.
    QTest::newRow("ids no longer the key") << "keyless";
}

// The damaged file keeps its bytes under a new name, the user hears where,
// and a new log takes the entry.
void TestMeasurementLog::damagedFileIsMovedAside()
{
    QFETCH(QString, kind);
    const TLogLocation location = FreshLocation();
    {
        TMeasurementLog log(location);
        // Forty entries that differ by their start second, so each is its own row.
        for (int i = 0; i < 40; ++i) {
            TLogEntry e = SixFieldEntry();
            e.StartTime = e.StartTime.addSecs(i);
            QVERIFY(log.Record(e));
        }
    }
    QFile file(location.SqlitePath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (kind == QLatin1String("garbage")) {
        // Replaces the whole file with text, so it no longer begins like a SQLite file.
        bytes = QByteArray("this is no database at all\n").repeated(100);
    } else if (kind == QLatin1String("truncated")) {
        // Keeps a little more than half of the file.
        bytes.truncate(bytes.size() / 2 + 100);
    } else if (kind == QLatin1String("scribbled")) {
        // Flips bits in every 97th byte after the first 4096, leaving the start of the file, where
        // SQLite keeps its header, unchanged.
        for (qsizetype i = 4096; i < bytes.size(); i += 97)
            bytes[i] = static_cast<char>(0xA5 ^ bytes[i]);
    }
    // For the three kinds not handled above, bytes is written back unchanged.
    file.resize(0);
    file.seek(0);
    file.write(bytes);
    file.close();
    // These kinds damage the file through SQLite itself, so it stays a readable database. bytes is
    // read again afterwards for the comparison below.
    if (kind == QLatin1String("trigger") || kind == QLatin1String("foreign") || kind == QLatin1String("keyless")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hostile"));
        db.setDatabaseName(location.SqlitePath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        if (kind == QLatin1String("keyless")) {
            // writable_schema lets the stored CREATE text be edited directly. Without the space,
            // PRIMARYKEY becomes part of the column's type name instead of a key declaration.
            QVERIFY(query.exec(QStringLiteral("PRAGMA writable_schema = ON")));
            QVERIFY(query.exec(QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'id INTEGER PRIMARY KEY',"
                                              " 'id INTEGER PRIMARYKEY') WHERE name = 'measurements'")));
            // Exactly the one measurements entry was changed.
            QCOMPARE(query.numRowsAffected(), 1);
        } else {
            QVERIFY(query.exec(kind == QLatin1String("trigger")
                                   ? QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON measurements BEGIN "
                                                    "DELETE FROM measurements; END")
                                   : QStringLiteral("CREATE TABLE invoices (id INTEGER)")));
        }
        // The statement is finished and the handle dropped before removeDatabase, so the
        // connection does not stay in use.
        query.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("hostile"));
        QFile again(location.SqlitePath);
        QVERIFY(again.open(QIODevice::ReadOnly));
        bytes = again.readAll();
    }

    TMeasurementLog log(location);
    // The log finds the damage on first use, moves the file aside and writes the entry to a new
    // file.
    QVERIFY2(log.Record(SixFieldEntry()), qPrintable(log.Error()));
    QVERIFY(log.Notice().contains(location.SqlitePath));
    // Exactly one file next to the log matches the aside pattern.
    const QStringList aside = QFileInfo(location.SqlitePath).dir().entryList({QStringLiteral("*.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(log.Notice().contains(aside[0]));
    QFile moved(QFileInfo(location.SqlitePath).dir().filePath(aside[0]));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    // The moved file has the same bytes: moving it aside changed nothing in it.
    QCOMPARE(moved.readAll(), bytes);
    std::vector<TLogRow> rows;
    QVERIFY(log.Rows(&rows));
    // Only the new entry is there; none of the forty is carried over.
    QCOMPARE(rows.size(), size_t(1));
}

void TestMeasurementLog::migratesFromVersion1()
{
    const TLogLocation location = FreshLocation();
    // The directory is made by hand because the file is opened directly, before any log has
    // created it.
    QVERIFY(QDir().mkpath(QFileInfo(location.SqlitePath).absolutePath()));
    {
        // A log as the first version of the program left it, with one entry.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(location.SqlitePath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The version 1 schema keeps the counts as one text of row:count pairs, has no column for
        // grains per mm² and has no history_keys table.
        for (const char *sql :
             {"CREATE TABLE log_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "INSERT INTO log_meta VALUES ('schema_version', '1')",
              "CREATE TABLE measurements (id INTEGER PRIMARY KEY, mkey TEXT NOT NULL UNIQUE, operator TEXT NOT NULL,"
              " specimen TEXT NOT NULL, comments TEXT NOT NULL, started_at TEXT NOT NULL, method TEXT NOT NULL,"
              " statistics TEXT NOT NULL, confidence_level REAL NOT NULL, line_mm REAL NOT NULL,"
              " magnification REAL NOT NULL, target_ra REAL NOT NULL, n INTEGER NOT NULL, mean_um REAL, s_um REAL,"
              " ci_um REAL, ra_pct REAL, g REAL, report_path TEXT, report_sha256 TEXT, report_kind TEXT,"
              " saved_at TEXT NOT NULL, counts TEXT NOT NULL)",
              "CREATE TABLE report_files (path TEXT PRIMARY KEY, measurement_id BIGINT NOT NULL REFERENCES"
              " measurements(id) ON DELETE CASCADE, sha256 TEXT NOT NULL, kind TEXT NOT NULL, recorded_at TEXT NOT NULL)",
              "CREATE INDEX measurements_specimen ON measurements (specimen, started_at)",
              "INSERT INTO measurements VALUES (1, 'k', 'Old', 'Heat 1', '', '2025-01-02T03:04:05', 'intercept',"
              " 'classic', 95, 100, 100, 10, 5, 19.5, 4, 3.58, 18.35, 8.07, NULL, NULL, NULL, '2025-01-02T04:00:00.000Z',"
              " '1:40 2:50 3:50 4:50 5:80')"})
            QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text()));
        query.finish();
        db.close();
    }
    // Called after the braces close, once the v1 handle is gone.
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    TMeasurementLog log(location);
    QVERIFY2(log.Open(), qPrintable(log.Error()));
    // Migration leaves Notice empty.
    QVERIFY(log.Notice().isEmpty());
    QCOMPARE(log.StoredSchemaVersion(), TMeasurementLog::SchemaVersion);
    std::vector<TLogRow> rows;
    QVERIFY(log.Rows(&rows));
    QCOMPARE(rows.size(), size_t(1));
    // The history's keys were made for the old entry: the filters find it.
    TLogFilter filter;
    // Upper-case text plus a From date on the entry's day. It matches only if the migrated row can
    // be searched by text and by date.
    filter.Text = QStringLiteral("HEAT 1");
    filter.From = QDate(2025, 1, 2);
    qint64 found = 0;
    QVERIFY2(log.CountRows(filter, &found), qPrintable(log.Error()));
    QCOMPARE(found, qint64(1));
    QCOMPARE(rows[0].Operator, QStringLiteral("Old"));
    QCOMPARE(rows[0].Results.GrainSizeG, std::optional<double>(8.07));
    QVERIFY(!rows[0].Results.GrainsPerMm2);
    std::vector<std::pair<int, double>> counts;
    QVERIFY(log.Counts(rows[0].Id, &counts));
    QCOMPARE(counts.size(), size_t(5));
    // The last pair of the old counts text, 5:80, is read as row 5 with count 80.
    QCOMPARE(counts[4], std::make_pair(5, 80.0));
    // After migration the log takes a new entry.
    QVERIFY(log.Record(SixFieldEntry()));
}

void TestMeasurementLog::newerSchemaIsLeftAlone()
{
    const TLogLocation location = FreshLocation();
    {
        TMeasurementLog log(location);
        QVERIFY(log.Record(SixFieldEntry()));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(location.SqlitePath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Marks the stored schema as newer than this program knows.
        QVERIFY(query.exec(QStringLiteral("UPDATE log_meta SET value = '99' WHERE name = 'schema_version'")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    QFile before(location.SqlitePath);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // The bytes before opening, to show afterwards that nothing was written.
    const QByteArray bytes = before.readAll();

    TMeasurementLog log(location);
    // Record fails rather than write into a schema it does not know.
    QVERIFY(!log.Record(SixFieldEntry()));
    QVERIFY2(log.Error().contains(QStringLiteral("newer program")), qPrintable(log.Error()));
    QFile after(location.SqlitePath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The same bytes: no migration and no moving aside.
    QCOMPARE(after.readAll(), bytes);
}

void TestMeasurementLog::filters_data()
{
    QTest::addColumn<QString>("specimen");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    const QDate day(2026, 3, 7);
    QTest::newRow("no filter") << "" << "" << QDate() << QDate() << "" << "" << true;
    // Part of the specimen, in a different case.
    QTest::newRow("part of the specimen, any case") << "heat 47" << "" << QDate() << QDate() << "" << "" << true;
    QTest::newRow("another specimen") << "Heat 48" << "" << QDate() << QDate() << "" << "" << false;
    // The start of the operator's name, in lower case.
    QTest::newRow("operator") << "" << "a. l" << QDate() << QDate() << "" << "" << true;
    // From and To both on the start's day include it, even at 23:59:59.
    QTest::newRow("the day itself at both ends") << "" << "" << day << day << "" << "" << true;
    QTest::newRow("from the next day") << "" << "" << day.addDays(1) << QDate() << "" << "" << false;
    QTest::newRow("up to the day before") << "" << "" << QDate() << day.addDays(-1) << "" << "" << false;
    QTest::newRow("method") << "" << "" << QDate() << QDate() << "planimetric" << "" << false;
    QTest::newRow("the method it has") << "" << "" << QDate() << QDate() << "intercept" << "" << true;
    QTest::newRow("text in a comment") << "" << "" << QDate() << QDate() << "" << "NITAL" << true;
    QTest::newRow("text in the report path") << "" << "" << QDate() << QDate() << "" << "vrb001" << true;
    QTest::newRow("text nowhere") << "" << "" << QDate() << QDate() << "" << "martensite" << false;
    // "lab" is found in the operator and the path, and "heat" in the specimen, but no single field
    // holds "lab heat", so the text must be found within one field.
    QTest::newRow("text across two fields") << "" << "" << QDate() << QDate() << "" << "lab heat" << false;
    // Beyond ASCII, case still does not count.
    QTest::newRow("umlaut in another case") << "gr\u00dcn" << "" << QDate() << QDate() << "" << "" << true;
    // Characters that SQL patterns treat as wildcards are only themselves.
    QTest::newRow("percent sign itself") << "" << "" << QDate() << QDate() << "" << "2% nital" << true;
    // As a wildcard, % would let "in%nital" match "in 2% nital".
    QTest::newRow("percent sign as a wildcard") << "" << "" << QDate() << QDate() << "" << "in%nital" << false;
    // As a wildcard, _ would let "2_" match "2%".
    QTest::newRow("underscore as a wildcard") << "" << "" << QDate() << QDate() << "" << "2_" << false;
    // The specimen holds no quote, so this row must come back false, not fail.
    QTest::newRow("a quote") << "O'B" << "" << QDate() << QDate() << "" << "" << false;
}

// The reference predicate and the database's filtering agree: the row is
// logged beside another that no case lets through but the empty filter.
void TestMeasurementLog::filters()
{
    QFETCH(QString, specimen);
    QFETCH(QString, operatorName);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, method);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    TLogRow row;
    row.Specimen = QStringLiteral("Heat 4711 gr\u00fcn");
    row.Operator = QStringLiteral("A. Lab");
    row.Comments = QStringLiteral("Etched in 2% nital.");
    // One second before midnight, so a To date must include the whole day.
    row.StartText = QStringLiteral("2026-03-07T23:59:59");
    row.Method = QStringLiteral("intercept");
    row.ReportPath = QStringLiteral("/lab/VRB001.TXT");
    // Fields in aggregate order: specimen, operator, from, to, method, text.
    const TLogFilter filter{specimen, operatorName, from, to, method, text};
    // The predicate is checked first on its own, with a row that is never stored.
    QCOMPARE(LogRowMatches(row, filter), matches);

    TMeasurementLog log(FreshLocation());
    TLogEntry entry;
    entry.Specimen = row.Specimen;
    entry.Operator = row.Operator;
    entry.Comments = {row.Comments};
    // StartTime is derived from StartText, so the stored entry has the same moment.
    entry.StartTime = row.StartTime();
    entry.Settings = TMeasurementSettings{95, 100, 100};
    entry.Path = row.ReportPath;
    entry.Sha256 = Sha256Hex("a");
    // The decoy differs in every filtered field: another specimen, operator, method and later day,
    // with no comments and no path.
    TLogEntry decoy;
    decoy.Specimen = QStringLiteral("Ferrite 12");
    decoy.Operator = QStringLiteral("Z. Other");
    decoy.StartTime = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
    decoy.Method = QStringLiteral("other");
    decoy.Settings = entry.Settings;
    // Expected ids come from the predicate applied to Rows of the whole log, so both sides follow
    // the log's own order.
    QVERIFY2(log.RecordAll({decoy, entry}), qPrintable(log.Error()));
    std::vector<TLogRow> all;
    QVERIFY2(log.Rows(&all), qPrintable(log.Error()));
    QCOMPARE(all.size(), size_t(2));
    std::vector<qint64> expected;
    for (const TLogRow &r : all) {
        if (LogRowMatches(r, filter))
            expected.push_back(r.Id);
    }
    std::vector<TLogRow> rows;
    QVERIFY2(log.Rows(filter, 0, -1, &rows), qPrintable(log.Error()));
    std::vector<qint64> found;
    for (const TLogRow &r : rows)
        found.push_back(r.Id);
    // The same ids in the same order from the database's filtering and from the predicate.
    QCOMPARE(found, expected);
    qint64 counted = -1;
    QVERIFY2(log.CountRows(filter, &counted), qPrintable(log.Error()));
    QCOMPARE(counted, qint64(rows.size()));
    const bool entryFound = std::any_of(rows.begin(), rows.end(), [&](const TLogRow &r) { return r.Specimen == row.Specimen; });
    // The entry is in the result exactly when the data row says it matches.
    QCOMPARE(entryFound, matches);
}

// G of eight heats: mean 8.25, moving ranges 0.4 0.2 0.6 0.2 0.2 0.8 3.6 of
// mean 6/7, σ̂ = (6/7) / 1.128, limits 8.25 ± 2.2796; the last heat is out.
void TestMeasurementLog::controlChart()
{
    const std::vector<double> g{8.0, 8.4, 8.2, 7.6, 7.8, 8.0, 7.2, 10.8};
    const TControlChart chart = IndividualsChart(g, 7.5, 8.3);
    QVERIFY(chart.HasLimits);
    QVERIFY(qAbs(chart.Centre - 8.25) < 1e-12);
    QVERIFY(qAbs(chart.MeanMovingRange - 6.0 / 7.0) < 1e-12);
    QVERIFY(qAbs(chart.Sigma - 6.0 / 7.0 / 1.128) < 1e-12);
    QVERIFY(qAbs(chart.Upper - (8.25 + 3 * 6.0 / 7.0 / 1.128)) < 1e-9);
    QVERIFY(qAbs(chart.Lower - (8.25 - 3 * 6.0 / 7.0 / 1.128)) < 1e-9);
    QCOMPARE(chart.OutOfControl, (std::vector<bool>{false, false, false, false, false, false, false, true}));
    // The tolerance of 7.5 to 8.3 is separate from the limits 5.97 to 10.53: 8.4 and 7.2 are
    // outside the tolerance but inside the limits.
    QCOMPARE(chart.OutOfTolerance, (std::vector<bool>{false, true, false, false, false, false, true, true}));

    // A single value has no moving range, so there are no limits. The centre is that value and
    // nothing is flagged.
    const TControlChart one = IndividualsChart({8.0});
    QVERIFY(!one.HasLimits);
    QCOMPARE(one.Centre, 8.0);
    QCOMPARE(one.OutOfControl, std::vector<bool>{false});
}

void TestMeasurementLog::locationText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("normal");

    QTest::newRow("full") << "postgresql://lab@db.example.org:5433/grains" << true
                          << "postgresql://lab@db.example.org:5433/grains";
    QTest::newRow("short scheme, no port") << "postgres://lab@db/grains" << true << "postgresql://lab@db/grains";
    // A password inside the text is refused.
    QTest::newRow("a password") << "postgresql://lab:secret@db/grains" << false << "";
    // Query options are refused.
    QTest::newRow("options") << "postgresql://lab@db/grains?sslmode=disable" << false << "";
    QTest::newRow("no database") << "postgresql://lab@db/" << false << "";
    QTest::newRow("another scheme") << "mysql://lab@db/grains" << false << "";
    // A plain path is read as a SQLite file and kept as it is.
    QTest::newRow("a SQLite file") << "/var/lab/log.sqlite" << true << "/var/lab/log.sqlite";
}

void TestMeasurementLog::locationText()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, normal);
    TLogLocation location;
    QString error;
    // After a refusal only the error text is checked, not the location.
    QCOMPARE(ParseLogLocation(text, &location, &error), accepted);
    if (accepted)
        QCOMPARE(location.Text(), normal);
    else
        QVERIFY(!error.isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMeasurementLog)
#include "tst_measurementlog.moc"
