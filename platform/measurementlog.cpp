/*
 * Keeps a log of measurements in a SQLite file or a PostgreSQL database through Qt SQL, with one
 * named connection per TMeasurementLog. Open checks a SQLite file. It moves a damaged or foreign
 * file aside and starts a new one, then Migrate brings the schema up to SchemaVersion under a
 * write lock. Each reader and writer calls Open first, so any of them may be the first call.
 * WriteEntries writes a batch in one transaction: it upserts each entry into measurements by its
 * measurement key, mirrors the entry's search texts into history_keys and records each saved file
 * in report_files. FilterSql turns the History window's filter into conditions on history_keys,
 * ReadRows and CountRows page and count in start order, and LogRowMatches applies the same filter
 * to a row already in memory.
 */
#include "platform/measurementlog.h"

#include "core/numfmt.h"
#include "core/samplecounts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// These are the names Qt SQL gives the two drivers; Open picks one by the location's kind, and
// IsSqlite tells them apart on an open connection.
const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString PostgresDriver = QStringLiteral("QPSQL");

// The schema, one step per version. A step's statements run in one
// transaction with the version it leads to. The column types differ between
// the two databases; %ID% and %REAL% stand for them.
struct TMigration
{
    // The version this step leads to; steps are listed in rising order, and Migrate runs each one
    // above the stored version and then writes the last one it ran.
    int Version;
    // Each text may hold %ID%, %REAL% and %WITHOUTROWID%, which Dialect fills for the connection's
    // database just before the statement runs.
    std::vector<const char *> Statements;
    // The history's search keys are folded by Qt, not by the database, so
    // the step that adds them fills them in C++.
    bool FillsHistoryKeys = false;
};

// The steps are built once, on first use. Migrate refuses a log whose stored version exceeds
// SchemaVersion, so the last step's version and SchemaVersion must agree, or a log just migrated
// is refused on its next open.
const std::vector<TMigration> &Migrations()
{
    static const std::vector<TMigration> steps{
        {1,
         {"CREATE TABLE measurements ("
          " id %ID%,"
          " mkey TEXT NOT NULL UNIQUE,"
          " operator TEXT NOT NULL,"
          " specimen TEXT NOT NULL,"
          " comments TEXT NOT NULL,"
          " started_at TEXT NOT NULL,"
          " method TEXT NOT NULL,"
          " statistics TEXT NOT NULL,"
          " confidence_level %REAL% NOT NULL,"
          " line_mm %REAL% NOT NULL,"
          " magnification %REAL% NOT NULL,"
          " target_ra %REAL% NOT NULL,"
          " n INTEGER NOT NULL,"
          " mean_um %REAL%,"
          " s_um %REAL%,"
          " ci_um %REAL%,"
          " ra_pct %REAL%,"
          " g %REAL%,"
          " report_path TEXT,"
          " report_sha256 TEXT,"
          " report_kind TEXT,"
          " saved_at TEXT NOT NULL,"
          // Every count as "row:count" pairs ("1:57 2:61.5 4:49"): one
          // measurement is one row, which keeps a batch import and the
          // integrity check of a large log fast.
          " counts TEXT NOT NULL)",
          "CREATE TABLE report_files ("
          " path TEXT PRIMARY KEY,"
          " measurement_id BIGINT NOT NULL REFERENCES measurements(id) ON DELETE CASCADE,"
          " sha256 TEXT NOT NULL,"
          " kind TEXT NOT NULL,"
          " recorded_at TEXT NOT NULL)",
          "CREATE INDEX measurements_specimen ON measurements (specimen, started_at)"}},
        // The planimetric method's result, grains per mm²; NULL for intercepts.
        {2, {"ALTER TABLE measurements ADD COLUMN na_per_mm2 %REAL%"}},
        // What the History window filters and pages on, narrow and kept in
        // start order: a keystroke scans this instead of the measurements,
        // and a page is read by a short walk along its key. The texts are
        // case-folded so that a part of them is found with instr/strpos and
        // a bound value, with no LIKE pattern to escape.
        {3,
         {"CREATE TABLE history_keys ("
          " started_at TEXT NOT NULL,"
          " id BIGINT NOT NULL REFERENCES measurements(id) ON DELETE CASCADE,"
          " method TEXT NOT NULL,"
          " specimen_key TEXT NOT NULL,"
          " operator_key TEXT NOT NULL,"
          " text_key TEXT NOT NULL,"
          " PRIMARY KEY (started_at, id))%WITHOUTROWID%"},
         true},
    };
    return steps;
}

// What a SQLite file of ours may hold; anything else (a trigger, a view, a
// table of another program) makes it a file that is not our log.
const QSet<QString> &KnownSqliteObjects()
{
    // These are names as they appear in sqlite_master: the four tables, log_meta among them, and
    // the one index of step 1. A table or index added by a new step must be listed here too, or
    // the next Open moves the log aside as foreign.
    static const QSet<QString> names{
        QStringLiteral("log_meta"),     QStringLiteral("measurements"),
        QStringLiteral("report_files"), QStringLiteral("history_keys"),
        QStringLiteral("measurements_specimen"),
    };
    return names;
}

// The rows in start order, through the history's keys; the filter's
// conditions go between this and the ORDER BY.
const char *SelectRows =
    "SELECT m.id, m.operator, m.specimen, m.comments, m.started_at, m.method, m.statistics, m.confidence_level,"
    " m.line_mm, m.magnification, m.target_ra, m.n, m.mean_um, m.s_um, m.ci_um, m.ra_pct, m.g, m.na_per_mm2,"
    " m.report_path, m.report_sha256, m.saved_at"
    " FROM history_keys k CROSS JOIN measurements m WHERE m.id = k.id";

// A field's search key: what a filter's text is looked for in, folded as
// QString::contains folds case.
QString SearchKey(const QString &text)
{
    // The fold is the one QString::contains applies with Qt::CaseInsensitive, so a filter folded
    // the same way finds through instr or strpos what TextContains finds in memory; "Steel" and
    // "STEEL" both give "steel".
    return text.toCaseFolded();
}

// The free-text filter searches this one key, which holds the operator, specimen, comments and
// report path joined and folded, the same four fields LogRowMatches tries one by one.
QString TextKey(const QString &operatorName, const QString &specimen, const QString &comments, const QString &path)
{
    // A separator no filter text holds, so that a match never spans two fields.
    const QChar separator(0x1f);
    return SearchKey(operatorName + separator + specimen + separator + comments + separator + path);
}

// The text is stored as report_kind. Only "report" may take an entry's report over a PDF or CSV in
// WriteEntries, and a value outside the enum falls through to it too.
QString KindText(TLogFileKind kind)
{
    switch (kind) {
    case TLogFileKind::Csv:
        return QStringLiteral("csv");
    case TLogFileKind::Pdf:
        return QStringLiteral("pdf");
    case TLogFileKind::Report:
        break;
    }
    return QStringLiteral("report");
}

// A missing result binds as a NULL typed as a double, so the column reads back as nullopt through
// OptionalFrom.
QVariant Optional(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

// A null string binds as NULL, while an empty but non-null one binds as the empty text.
QVariant Text(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Texts that may be empty but are never missing: a null QString binds as NULL.
QVariant Given(const QString &text)
{
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

// Each nullable result column of RowFrom comes through here, so a NULL reads back as nullopt and
// never as 0.
std::optional<double> OptionalFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// Each pair is written as row, colon, count, and pairs are separated by single spaces: {(1, 57),
// (2, 61.5), (4, 49)} gives "1:57 2:61.5 4:49", the form Counts parses back.
QString CountsText(const std::vector<std::pair<int, double>> &counts)
{
    // The shortest text that reads back as the same double: a batch import
    // writes a hundred counts a report, and seventeen digits cost the
    // formatter a slow path for most of them.
    std::string text;
    // About eight characters a pair, so a typical import's text is allocated once.
    text.reserve(counts.size() * 8);
    // An int, a colon and the shortest round-trip form of any double fit well inside 64 bytes, so
    // neither to_chars call runs short of room.
    char buffer[64];
    for (const auto &[row, count] : counts) {
        if (!text.empty())
            text += ' ';
        // to_chars returns the end of what it wrote, so the colon and then the count follow
        // straight on in the same buffer.
        char *end = std::to_chars(buffer, buffer + sizeof buffer, row).ptr;
        *end++ = ':';
        end = std::to_chars(end, buffer + sizeof buffer, count).ptr;
        text.append(buffer, end);
    }
    // Only ASCII digits, signs, points, exponent letters and colons are written, which Latin-1
    // reads unchanged.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The key that makes two recordings the same measurement; see the header.
QString MeasurementKey(const TLogEntry &entry, const QString &started)
{
    // The same unit separator as TextKey, so that "ab" + "c" and "a" + "bc" give different keys.
    const QChar separator(0x1f);
    // Two recordings with the same start text, operator, specimen and method share this key, so
    // WriteEntries updates the one row instead of adding another. Starts within the same second
    // are one measurement.
    return started + separator + entry.Operator + separator + entry.Specimen + separator + entry.Method;
}

// An empty part matches any field, so an unset filter field excludes nothing.
bool TextContains(const QString &field, const QString &part)
{
    return part.isEmpty() || field.contains(part, Qt::CaseInsensitive);
}

} // namespace

// The text is read with Qt::ISODate, the form LogStartText writes; a text in any other form gives
// an invalid QDateTime.
QDateTime TLogRow::StartTime() const
{
    return QDateTime::fromString(StartText, Qt::ISODate);
}

// LogSavedText writes milliseconds and a trailing Z, so the value reads back as UTC.
QDateTime TLogRow::SavedAt() const
{
    return QDateTime::fromString(SavedText, Qt::ISODateWithMs);
}

QString TLogLocation::Text() const
{
    if (Kind == TKind::Sqlite)
        return SqlitePath;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(Host);
    url.setUserName(User);
    url.setPort(Port);
    url.setPath(QLatin1Char('/') + Database);
    return url.toString();
}

// The file goes under the platform's generic data folder; Open makes the folder when it is first
// needed.
TLogLocation DefaultLogLocation()
{
    TLogLocation location;
    location.SqlitePath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/vorb/measurements.sqlite");
    return location;
}

bool ParseLogLocation(const QString &text, TLogLocation *location, QString *error)
{
    // Any text starting with neither PostgreSQL scheme is taken as a file path. An empty text, or
    // one with some other scheme, is refused rather than made into a file name.
    if (!text.startsWith(QLatin1String("postgresql://")) && !text.startsWith(QLatin1String("postgres://"))) {
        if (text.isEmpty() || text.contains(QLatin1String("://"))) {
            *error = QStringLiteral("'%1' is neither postgresql://… nor the path of a SQLite file").arg(text);
            return false;
        }
        *location = TLogLocation{};
        // A relative path is resolved against the current folder now, so the location stays the
        // same file if the folder changes later.
        location->SqlitePath = QFileInfo(text).absoluteFilePath();
        return true;
    }
    // StrictMode refuses a malformed address instead of correcting it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("'%1' is not a valid address: %2").arg(text, url.errorString());
        return false;
    }
    // Open passes the driver no password, so one written here would only be dropped; the address
    // is refused instead.
    if (!url.password().isEmpty()) {
        *error = QStringLiteral("the address holds a password; it belongs in ~/.pgpass or PGPASSWORD");
        return false;
    }
    if (url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("the address takes no options after the database name");
        return false;
    }
    // Everything after the first slash is the database name: "/vorb" gives vorb, while "/vorb/x"
    // and a bare "/" are refused below.
    const QString database = url.path().mid(1);
    if (url.host().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("'%1' names no host and database (postgresql://user@host:port/database)").arg(text);
        return false;
    }
    TLogLocation parsed;
    parsed.Kind = TLogLocation::TKind::Postgres;
    parsed.Host = url.host();
    // -1 when the address names no port, and Open then leaves the driver's default port.
    parsed.Port = url.port(-1);
    parsed.User = url.userName();
    parsed.Database = database;
    *location = parsed;
    return true;
}

// Results in millimetres become micrometres and a fraction becomes percent, keeping only what the
// sample count supports: a mean from one field, and the deviation, interval, relative accuracy and
// G from five. With fewer fields those stay nullopt and are stored as NULL.
TLogResults LogResultsFrom(const TInterceptResults &r, TMeasurementMethod method)
{
    TLogResults out;
    out.SampleCount = r.SampleCount;
    if (method == TMeasurementMethod::Planimetric) {
        // The field values are N_A, not lengths: the mean is N_A, and the
        // lengths' columns stay empty.
        if (r.SampleCount >= 1)
            out.GrainsPerMm2 = r.MeanIntercept;
        if (r.SampleCount >= 5) {
            // The product is taken in long double and rounded to double once: a RelInterval of
            // 0.0734 gives 7.34.
            out.RelAccuracyPct = static_cast<double>(static_cast<long double>(r.RelInterval) * 100.0L);
            out.GrainSizeG = r.GrainSizeG;
        }
        return out;
    }
    // A value of 0.0235 mm becomes 23.5 µm, with one rounding, as for the percentage.
    auto um = [](double mm) { return static_cast<double>(static_cast<long double>(mm) * 1000.0L); };
    if (r.SampleCount >= 1)
        out.MeanUm = um(r.MeanIntercept);
    if (r.SampleCount >= 5) {
        out.StdDeviationUm = um(r.StdDeviation);
        out.ConfIntervalUm = um(r.ConfInterval);
        out.RelAccuracyPct = static_cast<double>(static_cast<long double>(r.RelInterval) * 100.0L);
        out.GrainSizeG = r.GrainSizeG;
    }
    return out;
}

// This is the same filter FilterSql builds, applied to a row already read: text fields are
// compared without regard to case, and days are compared as text.
bool LogRowMatches(const TLogRow &row, const TLogFilter &filter)
{
    if (!TextContains(row.Specimen, filter.Specimen) || !TextContains(row.Operator, filter.Operator))
        return false;
    if (!filter.Method.isEmpty() && row.Method != filter.Method)
        return false;
    // The stored start begins with its day as YYYY-MM-DD, which sorts as text.
    const QStringView day = QStringView(row.StartText).left(10);
    // From and To are inclusive. Only the day is compared, so a start late on the To day still
    // passes.
    if ((filter.From.isValid() && day < filter.From.toString(Qt::ISODate))
        || (filter.To.isValid() && day > filter.To.toString(Qt::ISODate)))
        return false;
    if (!filter.Text.isEmpty()
        && !(TextContains(row.Operator, filter.Text) || TextContains(row.Specimen, filter.Text)
             || TextContains(row.Comments, filter.Text) || TextContains(row.ReportPath, filter.Text)))
        return false;
    return true;
}

// The result is lower-case hex, 64 characters, the form stored in report_sha256 and report_files.
QByteArray Sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool FileSha256(const QString &path, QByteArray *hex, qint64 maxBytes)
{
    const QFileInfo info(path);
    // Anything that is not a regular file, or is larger than maxBytes, is refused before any
    // reading; *hex is left untouched on every false return.
    if (!info.isFile() || info.size() > maxBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    while (!file.atEnd()) {
        // Read a mebibyte at a time, so a large file is never held whole in memory.
        const QByteArray block = file.read(1 << 20);
        // An empty block with no error adds nothing, and the loop asks atEnd again.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            return false;
        total += block.size();
        // The running count is checked again because the file may have grown after its size was
        // first checked.
        if (total > maxBytes)
            return false;
        hash.addData(block);
    }
    *hex = hash.result().toHex();
    return true;
}

// Rows run from 1 to RowTotal. A blank row, or one whose text doesn't parse in the given locale,
// is left out, so the pairs keep their row numbers and may have gaps, for example rows 1, 2 and 4.
std::vector<std::pair<int, double>> LogCountsFrom(const TSampleCounts &counts, const QLocale &locale)
{
    std::vector<std::pair<int, double>> out;
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        double value = 0;
        const QString text = counts.Count(row);
        if (!text.isEmpty() && TextToFloat(text, locale, &value))
            out.emplace_back(row, value);
    }
    return out;
}

// The entry is built from the program's current session, settings, counts and results.
TLogEntry LogEntryFromRecords(const QString &path, TLogFileKind kind, const QLocale &locale)
{
    TLogEntry entry;
    entry.Operator = SessionInfo.Operator();
    entry.Specimen = SessionInfo.Specimen();
    entry.Comments = SessionInfo.Comments();
    entry.StartTime = SessionInfo.StartTime;
    entry.Settings = MeasurementSettings;
    entry.Counts = LogCountsFrom(SampleCounts(), locale);
    entry.Method = LogMethodText(MeasurementSettings.Method);
    entry.Results = LogResultsFrom(InterceptResults, MeasurementSettings.Method);
    entry.Kind = kind;
    // SavedAt is kept in local time; LogSavedText turns it into UTC only when it is written.
    entry.SavedAt = QDateTime::currentDateTime();
    if (!path.isEmpty()) {
        entry.Path = QFileInfo(path).absoluteFilePath();
        // If FileSha256 refuses the file, Sha256 stays unset, and the entry still carries the
        // path.
        FileSha256(path, &entry.Sha256);
    }
    return entry;
}

// The method column holds this text, and a filter's Method is compared with it exactly.
QString LogMethodText(TMeasurementMethod method)
{
    return method == TMeasurementMethod::Planimetric ? QStringLiteral("planimetric") : QStringLiteral("intercept");
}

QString LogStartText(const QDateTime &start)
{
    // Local time with no zone and whole seconds, so the texts sort in start order; MeasurementKey
    // and the history's paging both rely on that.
    return start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString LogSavedText(const QDateTime &saved)
{
    // UTC with milliseconds and a Z, so saves from different time zones still sort as text.
    return saved.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The object's address in hex is part of the name, so two logs in one process each get their own
// entry in Qt's process-wide list of connections.
TMeasurementLog::TMeasurementLog(TLogLocation location)
    : m_location(std::move(location))
    , m_connection(QStringLiteral("vorb-log-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
}

TMeasurementLog::~TMeasurementLog()
{
    Close();
}

// Qt removes a connection cleanly only when no QSqlDatabase copy of it is alive, so db is released
// in the inner block first. Clearing m_open makes the next Open connect again.
void TMeasurementLog::Close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

// The result is always false, so callers can return it directly. The message names the SQLite path
// or the address, and the trimmed detail follows after a colon when there is one.
bool TMeasurementLog::Fail(const QString &what, const QString &detail)
{
    const QString where = m_location.Kind == TLogLocation::TKind::Sqlite ? m_location.SqlitePath : m_location.Text();
    m_error = QStringLiteral("The measurement log %1 %2").arg(where, what);
    if (!detail.trimmed().isEmpty())
        m_error += QStringLiteral(": ") + detail.trimmed();
    return false;
}

namespace {

QString QueryError(const QSqlQuery &query)
{
    return query.lastError().text();
}

// A file is moved aside under a name no file has yet: the name with
// ".damaged-" and the time, and a number when that is taken too.
QString AsideName(const QString &path)
{
    // The name is the path plus ".damaged-" and the time as yyyyMMdd-HHmmss, then "-2", "-3" and
    // so on. A name is also skipped when its "-journal" companion exists, since Open renames the
    // companions after the file.
    const QString base = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

} // namespace

// Checks an existing SQLite file on an open connection. False means the file
// is not a sound log of ours.
bool TMeasurementLog::CheckSqliteFile()
{
    // Three checks run in turn: SQLite's integrity check, that every schema object is one of ours,
    // and that measurements.id is the rowid.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    // A hostile file's schema may carry functions to run; nothing of it is
    // trusted beyond the plain tables.
    query.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    // The first row of integrity_check is "ok" only for a sound file; otherwise the rows list the
    // problems found.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next()
        || query.value(0).toString() != QLatin1String("ok"))
        return false;
    // The statement is released before query runs the next one.
    query.finish();
    if (!query.exec(QStringLiteral("SELECT type, name FROM sqlite_master")))
        return false;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        // Both the type and the name must be ours: a view named measurements fails, and so does a
        // table of any unknown name.
        const bool ours = (type == QLatin1String("table") || type == QLatin1String("index"))
                          && (KnownSqliteObjects().contains(name) || name.startsWith(QLatin1String("sqlite_autoindex_")));
        if (!ours)
            return false;
    }
    query.finish();
    // Every entry is found by its id, which must be the row's own key; a
    // damaged schema text can leave the table readable and the integrity
    // check content, with each id read as NULL.
    if (!query.exec(QStringLiteral("PRAGMA table_info(measurements)")))
        return false;
    bool columns = false;
    while (query.next()) {
        columns = true;
        // Column 1 is the name, 2 the declared type and 5 the column's place in the primary key.
        // An INTEGER id that is the sole key column (value 1) is SQLite's rowid.
        if (query.value(1).toString() == QLatin1String("id"))
            return query.value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0
                   && query.value(5).toInt() == 1;
    }
    return !columns;
}

bool TMeasurementLog::Open()
{
    if (m_open)
        return true;
    // The notice tells only what this Open did; it is set below when a file was moved aside.
    m_notice.clear();
    const bool sqlite = m_location.Kind == TLogLocation::TKind::Sqlite;
    const QString driver = sqlite ? SqliteDriver : PostgresDriver;
    if (!QSqlDatabase::isDriverAvailable(driver))
        return Fail(QStringLiteral("cannot be opened"),
                    QStringLiteral("Qt's %1 driver is not installed").arg(driver));

    if (sqlite) {
        const QString path = m_location.SqlitePath;
        const QFileInfo info(path);
        // mkpath succeeds when the folder already exists.
        if (!QDir().mkpath(info.absolutePath()))
            return Fail(QStringLiteral("cannot be created"), QStringLiteral("no folder %1").arg(info.absolutePath()));
        if (!info.exists()) {
            // Created here, readable by its owner alone, before SQLite opens
            // it; SQLite gives its journal the same permissions.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                return Fail(QStringLiteral("cannot be created"), file.errorString());
        } else if (!info.isFile()) {
            // A folder or device at the path is refused and never moved aside.
            return Fail(QStringLiteral("cannot be opened"), QStringLiteral("it is not a regular file"));
        }
    }

    // There are at most two passes: the file as found, then, when it is not sound, the new file
    // created in its place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The QSqlDatabase copy lives only in this block, so it is gone before Close removes
            // the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
            if (sqlite) {
                db.setDatabaseName(m_location.SqlitePath);
                // Another process writing waits its turn rather than failing.
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            } else {
                db.setHostName(m_location.Host);
                // A port of zero or -1 leaves the driver's default port.
                if (m_location.Port > 0)
                    db.setPort(m_location.Port);
                db.setUserName(m_location.User);
                db.setDatabaseName(m_location.Database);
                // connect_timeout is a PostgreSQL client option in seconds; it stops an
                // unreachable server from holding up Open indefinitely.
                db.setConnectOptions(QStringLiteral("connect_timeout=10"));
            }
            if (!db.open()) {
                const QString detail = db.lastError().text();
                // The copy is dropped before Close, for the same reason as in Close itself.
                db = QSqlDatabase();
                Close();
                return Fail(QStringLiteral("cannot be opened"), detail);
            }
            // PostgreSQL gets no file check. Breaking out leaves the connection open for Migrate.
            if (!sqlite || CheckSqliteFile())
                break;
        }
        // Not a sound log: moved aside with its journal, never deleted, and
        // a new one started in its place.
        Close();
        // A second failure means even the newly created file failed the check, so Open stops
        // instead of moving files aside again.
        if (attempt > 0)
            return Fail(QStringLiteral("cannot be opened"), QStringLiteral("a new file is not sound either"));
        const QString path = m_location.SqlitePath;
        const QString aside = AsideName(path);
        if (!QFile::rename(path, aside))
            return Fail(QStringLiteral("is damaged and cannot be moved aside"), QString());
        // The journal and WAL files are renamed along with the file, so none of them is left
        // beside the new file as if it were that file's own. A companion that fails to rename is
        // ignored.
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            const QString companion = path + QLatin1String(suffix);
            if (QFileInfo::exists(companion))
                QFile::rename(companion, aside + QLatin1String(suffix));
        }
        m_notice = QStringLiteral("The measurement log %1 was damaged or not a measurement log. It was moved "
                                  "to %2 and a new log started.")
                       .arg(path, aside);
        // The new file is created as on a first open, readable by its owner alone; the second pass
        // of the loop then connects to it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return Fail(QStringLiteral("cannot be created"), file.errorString());
    }
    if (sqlite) {
        // The history's filters scan its keys on every keystroke; SQLite's
        // own cache of 2 MB would read them from the file each time. At most
        // 32 MB, and only what is read.
        QSqlQuery cache(QSqlDatabase::database(m_connection, false));
        cache.exec(QStringLiteral("PRAGMA cache_size = -32768"));
    }
    // m_open is set before Migrate; a failed migration calls Close, which clears it again.
    m_open = true;
    if (!Migrate()) {
        Close();
        return false;
    }
    return true;
}

namespace {

bool IsSqlite(const QSqlDatabase &db)
{
    return db.driverName() == SqliteDriver;
}

// Begins a transaction that writes. SQLite takes its write lock at once, so
// two processes cannot both read a version and then both migrate.
bool Begin(QSqlQuery &query, const QSqlDatabase &db)
{
    // On PostgreSQL a plain BEGIN is enough, because Migrate and WriteEntries take an advisory
    // lock right after it.
    return query.exec(IsSqlite(db) ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

// This runs only after a failure, and its own result is ignored, so the error reported stays the
// first one.
void Rollback(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("ROLLBACK"));
}

// On SQLite, INTEGER PRIMARY KEY makes id the rowid that CheckSqliteFile requires; on PostgreSQL,
// BIGSERIAL numbers the rows. The WITHOUT ROWID text brings its own leading space, and PostgreSQL
// gets none.
QString Dialect(const char *statement, const QSqlDatabase &db)
{
    QString sql = QString::fromLatin1(statement);
    if (IsSqlite(db)) {
        sql.replace(QLatin1String("%ID%"), QLatin1String("INTEGER PRIMARY KEY"));
        sql.replace(QLatin1String("%REAL%"), QLatin1String("REAL"));
        sql.replace(QLatin1String("%WITHOUTROWID%"), QLatin1String(" WITHOUT ROWID"));
    } else {
        sql.replace(QLatin1String("%ID%"), QLatin1String("BIGSERIAL PRIMARY KEY"));
        sql.replace(QLatin1String("%REAL%"), QLatin1String("DOUBLE PRECISION"));
        sql.replace(QLatin1String("%WITHOUTROWID%"), QString());
    }
    return sql;
}

// A measurement recorded again replaces its key row in place, since started_at and id are the same
// for it.
const char *UpsertHistoryKeys =
    "INSERT INTO history_keys (started_at, id, method, specimen_key, operator_key, text_key)"
    " VALUES (?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (started_at, id) DO UPDATE SET method = excluded.method,"
    " specimen_key = excluded.specimen_key, operator_key = excluded.operator_key, text_key = excluded.text_key";

// The keys of one measurement, as stored in its row of measurements.
bool WriteHistoryKeys(QSqlQuery &upsert, qint64 id, const QString &started, const QString &method,
                      const QString &operatorName, const QString &specimen, const QString &comments,
                      const QString &path)
{
    // Values are bound in the order of the column list. Given keeps a null QString out of the NOT
    // NULL columns.
    upsert.addBindValue(Given(started));
    upsert.addBindValue(id);
    upsert.addBindValue(Given(method));
    upsert.addBindValue(Given(SearchKey(specimen)));
    upsert.addBindValue(Given(SearchKey(operatorName)));
    upsert.addBindValue(Given(TextKey(operatorName, specimen, comments, path)));
    return upsert.exec();
}

// The filter as conditions on history_keys k, each value bound in order.
struct TFilterSql
{
    QString Conditions;
    QVariantList Values;
};

// Each condition begins with " AND", so the caller puts them after a WHERE that already has a
// condition: SelectRows' join, or "1 = 1" in CountRows. Values are in the same order as their
// placeholders.
TFilterSql FilterSql(const TLogFilter &filter, const QSqlDatabase &db)
{
    TFilterSql sql;
    // instr and strpos both return the 1-based position of the part, and 0 when it is absent.
    const QLatin1String contains = IsSqlite(db) ? QLatin1String(" AND instr(k.%1, ?) > 0")
                                                : QLatin1String(" AND strpos(k.%1, ?) > 0");
    auto part = [&](const char *column, const QString &text) {
        if (text.isEmpty())
            return;
        sql.Conditions += QString(contains).arg(QLatin1String(column));
        // The filter text is folded the same way as the stored keys.
        sql.Values << SearchKey(text);
    };
    part("specimen_key", filter.Specimen);
    part("operator_key", filter.Operator);
    part("text_key", filter.Text);
    // The method is matched exactly and is not folded.
    if (!filter.Method.isEmpty()) {
        sql.Conditions += QLatin1String(" AND k.method = ?");
        sql.Values << filter.Method;
    }
    // Both ends are days: the start text begins with its day, so the first
    // day's midnight and the day after the last bound it as text.
    if (filter.From.isValid()) {
        // "YYYY-MM-DD" sorts before any "YYYY-MM-DDThh:mm:ss" of that day, so every start on the
        // From day passes.
        sql.Conditions += QLatin1String(" AND k.started_at >= ?");
        sql.Values << filter.From.toString(Qt::ISODate);
    }
    if (filter.To.isValid()) {
        sql.Conditions += QLatin1String(" AND k.started_at < ?");
        // The bound is exclusive at the day after To, so every start up to 23:59:59 on day To
        // sorts below it.
        sql.Values << filter.To.addDays(1).toString(Qt::ISODate);
    }
    return sql;
}

// Values are read by position in the column order of SelectRows, so a change to either needs the
// same change in the other. NULL results become nullopt through OptionalFrom.
TLogRow RowFrom(const QSqlQuery &query)
{
    TLogRow row;
    row.Id = query.value(0).toLongLong();
    row.Operator = query.value(1).toString();
    row.Specimen = query.value(2).toString();
    row.Comments = query.value(3).toString();
    row.StartText = query.value(4).toString();
    row.Method = query.value(5).toString();
    row.Statistics = query.value(6).toString();
    row.ConfidenceLevel = query.value(7).toDouble();
    row.TestLineLength = query.value(8).toDouble();
    row.Magnification = query.value(9).toDouble();
    row.TargetRA = query.value(10).toDouble();
    row.Results.SampleCount = query.value(11).toInt();
    row.Results.MeanUm = OptionalFrom(query.value(12));
    row.Results.StdDeviationUm = OptionalFrom(query.value(13));
    row.Results.ConfIntervalUm = OptionalFrom(query.value(14));
    row.Results.RelAccuracyPct = OptionalFrom(query.value(15));
    row.Results.GrainSizeG = OptionalFrom(query.value(16));
    row.Results.GrainsPerMm2 = OptionalFrom(query.value(17));
    row.ReportPath = query.value(18).toString();
    row.ReportSha256 = query.value(19).toString();
    row.SavedText = query.value(20).toString();
    return row;
}

} // namespace

// Returns -1 when the log won't open or has no version row; after a successful Open it is the
// version Migrate left.
int TMeasurementLog::StoredSchemaVersion()
{
    if (!Open())
        return -1;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM log_meta WHERE name = ?"));
    query.addBindValue(QStringLiteral("schema_version"));
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Every step above the stored version runs inside the one transaction begun here, and the new
// version is written before the commit, so a failure anywhere leaves the log exactly as it was.
bool TMeasurementLog::Migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    if (!Begin(query, db))
        return Fail(QStringLiteral("cannot be written"), QueryError(query));
    // The rollback happens before Fail records the message, so the caller never sees a transaction
    // left open.
    auto fail = [&](const QString &what, const QString &detail) {
        Rollback(db);
        return Fail(what, detail);
    };
    // The lock lasts until commit or rollback. WriteEntries takes the same number, so a migration
    // and a batch of writes never overlap.
    if (!IsSqlite(db)) {
        // Two workstations starting at once: one migrates, the other waits
        // and then finds the schema done.
        if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7410226)")))
            return fail(QStringLiteral("cannot be written"), QueryError(query));
    }
    // log_meta is created first, so a new log has somewhere to keep its version; IF NOT EXISTS
    // leaves an existing one untouched.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS log_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)")))
        return fail(QStringLiteral("cannot be written"), QueryError(query));
    // Zero stands for no version row, as in a new log, which then runs every step from 1.
    int version = 0;
    query.prepare(QStringLiteral("SELECT value FROM log_meta WHERE name = ?"));
    query.addBindValue(QStringLiteral("schema_version"));
    if (!query.exec())
        return fail(QStringLiteral("cannot be read"), QueryError(query));
    if (query.next()) {
        bool ok = false;
        // A version row that is not a positive whole number makes the log unreadable rather than
        // being rebuilt from zero.
        version = query.value(0).toInt(&ok);
        if (!ok || version < 1)
            return fail(QStringLiteral("cannot be read"), QStringLiteral("its schema version is not a number"));
    }
    // The statement is released so that the same query can run the step statements.
    query.finish();
    // An older program refuses a log migrated by a newer one rather than writing into a schema it
    // doesn't know.
    if (version > SchemaVersion)
        return fail(QStringLiteral("was written by a newer program"),
                    QStringLiteral("its schema version is %1, this program knows %2").arg(version).arg(SchemaVersion));
    const int stored = version;
    for (const TMigration &step : Migrations()) {
        // A log stored at version 2 runs only step 3.
        if (step.Version <= version)
            continue;
        const QString failure = QStringLiteral("cannot be brought to schema version %1").arg(step.Version);
        for (const char *statement : step.Statements) {
            if (!query.exec(Dialect(statement, db)))
                return fail(failure, QueryError(query));
        }
        // Rows already logged get their keys in the same transaction: a version 2 log with 40
        // measurements comes out with 40 key rows.
        if (step.FillsHistoryKeys) {
            QSqlQuery read(db);
            // Forward-only reading lets each row be read once, without the earlier ones being
            // kept.
            read.setForwardOnly(true);
            if (!read.exec(QStringLiteral(
                    "SELECT id, started_at, method, operator, specimen, comments, report_path FROM measurements")))
                return fail(failure, QueryError(read));
            QSqlQuery keys(db);
            keys.prepare(QLatin1String(UpsertHistoryKeys));
            while (read.next()) {
                if (!WriteHistoryKeys(keys, read.value(0).toLongLong(), read.value(1).toString(),
                                      read.value(2).toString(), read.value(3).toString(), read.value(4).toString(),
                                      read.value(5).toString(), read.value(6).toString()))
                    return fail(failure, QueryError(keys));
            }
            // next() returns false at the end and also on an error; lastError tells the two apart.
            if (read.lastError().isValid())
                return fail(failure, QueryError(read));
        }
        version = step.Version;
    }
    // Rewriting an unchanged version would make every run that opens the
    // log pay a commit's disk flushes.
    if (version != stored) {
        query.prepare(QStringLiteral("INSERT INTO log_meta (name, value) VALUES (?, ?) "
                                     "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
        query.addBindValue(QStringLiteral("schema_version"));
        query.addBindValue(QString::number(version));
        if (!query.exec())
            return fail(QStringLiteral("cannot be written"), QueryError(query));
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(QStringLiteral("cannot be written"), QueryError(query));
    return true;
}

// One entry is recorded as a batch of one.
bool TMeasurementLog::Record(const TLogEntry &entry)
{
    return RecordAll({entry});
}

bool TMeasurementLog::RecordAll(const std::vector<TLogEntry> &entries)
{
    if (!Open())
        return false;
    // An empty batch still opens the log, so true also means the log could be opened.
    if (entries.empty())
        return true;
    return WriteEntries(entries);
}

// All entries go into one transaction, so a failure in any of them rolls back the whole batch.
bool TMeasurementLog::WriteEntries(const std::vector<TLogEntry> &entries)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery begin(db);
    if (!Begin(begin, db))
        return Fail(QStringLiteral("cannot be written"), QueryError(begin));
    auto fail = [&](const QSqlQuery &query) {
        const QString detail = QueryError(query);
        Rollback(db);
        return Fail(QStringLiteral("cannot be written"), detail);
    };
    // Writers take turns, as BEGIN IMMEDIATE makes them on SQLite: two
    // imports upserting the same measurements in another order would
    // otherwise deadlock, and one of them fail.
    if (!IsSqlite(db) && !begin.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7410226)")))
        return fail(begin);

    // A file saved again points the entry at it; a PDF or CSV never takes
    // the place of a text report, which is the one the history opens.
    QSqlQuery upsert(db);
    // The columns that make up mkey are never updated, and id stays the same. A file given with a
    // new entry replaces the kept report unless the kept one is a report and the new one is not: a
    // PDF saved after VRB001.TXT leaves the TXT, while a CSV after a PDF replaces it. RETURNING
    // gives the row's id and the path it ended up with.
    upsert.prepare(QStringLiteral(
        "INSERT INTO measurements (mkey, operator, specimen, comments, started_at, method, statistics,"
        " confidence_level, line_mm, magnification, target_ra, n, mean_um, s_um, ci_um, ra_pct, g, na_per_mm2,"
        " report_path, report_sha256, report_kind, saved_at, counts)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (mkey) DO UPDATE SET"
        " comments = excluded.comments, statistics = excluded.statistics,"
        " confidence_level = excluded.confidence_level, line_mm = excluded.line_mm,"
        " magnification = excluded.magnification, target_ra = excluded.target_ra, n = excluded.n,"
        " mean_um = excluded.mean_um, s_um = excluded.s_um, ci_um = excluded.ci_um, ra_pct = excluded.ra_pct,"
        " g = excluded.g, na_per_mm2 = excluded.na_per_mm2,"
        " report_path = CASE WHEN excluded.report_path IS NULL THEN measurements.report_path"
        "   WHEN excluded.report_kind = 'report' OR COALESCE(measurements.report_kind, '') <> 'report'"
        "   THEN excluded.report_path ELSE measurements.report_path END,"
        " report_sha256 = CASE WHEN excluded.report_path IS NULL THEN measurements.report_sha256"
        "   WHEN excluded.report_kind = 'report' OR COALESCE(measurements.report_kind, '') <> 'report'"
        "   THEN excluded.report_sha256 ELSE measurements.report_sha256 END,"
        " report_kind = CASE WHEN excluded.report_path IS NULL THEN measurements.report_kind"
        "   WHEN excluded.report_kind = 'report' OR COALESCE(measurements.report_kind, '') <> 'report'"
        "   THEN excluded.report_kind ELSE measurements.report_kind END,"
        " saved_at = excluded.saved_at, counts = excluded.counts"
        " RETURNING id, report_path"));
    // This statement and the next are prepared once and reused for every entry of the batch.
    QSqlQuery keys(db);
    keys.prepare(QLatin1String(UpsertHistoryKeys));
    QSqlQuery addFile(db);
    addFile.prepare(QStringLiteral(
        "INSERT INTO report_files (path, measurement_id, sha256, kind, recorded_at) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (path) DO UPDATE SET measurement_id = excluded.measurement_id, sha256 = excluded.sha256,"
        " kind = excluded.kind, recorded_at = excluded.recorded_at"));

    for (const TLogEntry &e : entries) {
        const bool hasFile = !e.Path.isEmpty();
        // An invalid SavedAt is recorded as the current time.
        const QString saved = LogSavedText(e.SavedAt.isValid() ? e.SavedAt : QDateTime::currentDateTime());
        const QString kind = KindText(e.Kind);
        const QString started = LogStartText(e.StartTime);
        // The comment lines are stored as one text, one line per line.
        const QString comments = e.Comments.join(QLatin1Char('\n'));
        const TLogResults &r = e.Results;
        // There are 23 values, bound in the order of the INSERT's column list; the three report
        // columns bind as NULL without a file, which keeps the stored report.
        for (const QVariant &value :
             {Given(MeasurementKey(e, started)), Given(e.Operator), Given(e.Specimen), Given(comments),
              Given(started), Given(e.Method),
              QVariant(e.Settings.Statistics == TStatisticsMode::E112 ? QStringLiteral("e112")
                                                                      : QStringLiteral("classic")),
              QVariant(e.Settings.ConfidenceLevel), QVariant(e.Settings.TestLineLength),
              QVariant(e.Settings.Magnification), QVariant(e.Settings.TargetRA), QVariant(r.SampleCount),
              Optional(r.MeanUm), Optional(r.StdDeviationUm), Optional(r.ConfIntervalUm), Optional(r.RelAccuracyPct),
              Optional(r.GrainSizeG), Optional(r.GrainsPerMm2), hasFile ? Text(e.Path) : Text(QString()),
              hasFile ? Text(QString::fromLatin1(e.Sha256)) : Text(QString()),
              hasFile ? Text(kind) : Text(QString()), QVariant(saved), Given(CountsText(e.Counts))})
            upsert.addBindValue(value);
        // next() moves to the row that RETURNING gives; without that row there is no id to key the
        // history by.
        if (!upsert.exec() || !upsert.next())
            return fail(upsert);
        const qint64 id = upsert.value(0).toLongLong();
        // The report the entry kept, which need not be this file.
        const QString keptPath = upsert.value(1).toString();
        // The statement is released before it is bound again for the next entry.
        upsert.finish();
        // The keys take the path that was kept, so the free-text search finds the report the
        // history shows and not a PDF saved later.
        if (!WriteHistoryKeys(keys, id, started, e.Method, e.Operator, e.Specimen, comments, keptPath))
            return fail(keys);

        // Each saved file is recorded whether or not it became the report. A path seen before
        // moves to this measurement with its new hash.
        if (hasFile) {
            addFile.addBindValue(e.Path);
            addFile.addBindValue(id);
            addFile.addBindValue(Given(QString::fromLatin1(e.Sha256)));
            addFile.addBindValue(kind);
            addFile.addBindValue(saved);
            if (!addFile.exec())
                return fail(addFile);
        }
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return fail(commit);
    return true;
}

// *known is true only when the path was recorded with this exact hash. A false return means the
// log could not be opened or read, while true with *known false means the file is absent or has
// changed.
bool TMeasurementLog::HasFile(const QString &path, const QByteArray &sha256, bool *known)
{
    *known = false;
    if (!Open())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The stored hash is compared as text, so the caller's hash must be the lower-case hex that
    // Sha256Hex and FileSha256 give.
    query.prepare(QStringLiteral("SELECT sha256 FROM report_files WHERE path = ?"));
    query.addBindValue(path);
    if (!query.exec())
        return Fail(QStringLiteral("cannot be read"), QueryError(query));
    *known = query.next() && query.value(0).toString() == QString::fromLatin1(sha256);
    return true;
}

// known maps each recorded path among those given to its stored hash; paths never recorded are
// absent, and an empty list opens the log and leaves it empty.
bool TMeasurementLog::KnownFiles(const QStringList &paths, QHash<QString, QByteArray> *known)
{
    known->clear();
    if (!Open())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // One query per few hundred files, well under SQLite's limit of bound
    // values; only the number of placeholders varies, never the text.
    constexpr int Chunk = 500;
    for (int first = 0; first < paths.size(); first += Chunk) {
        // The last chunk takes what remains: 1200 paths run as 500, 500 and 200.
        const int size = static_cast<int>(std::min<qsizetype>(Chunk, paths.size() - first));
        QString sql = QStringLiteral("SELECT path, sha256 FROM report_files WHERE path IN (?");
        // One "?" and then size − 1 copies of ", ?": three paths give "IN (?, ?, ?)".
        sql += QStringLiteral(", ?").repeated(size - 1);
        sql += QLatin1Char(')');
        query.prepare(sql);
        for (int i = first; i < first + size; ++i)
            query.addBindValue(paths[i]);
        if (!query.exec())
            return Fail(QStringLiteral("cannot be read"), QueryError(query));
        while (query.next())
            known->insert(query.value(0).toString(), query.value(1).toString().toLatin1());
        // The statement is released before the next chunk is prepared.
        query.finish();
    }
    return true;
}

bool TMeasurementLog::Rows(std::vector<TLogRow> *rows)
{
    // An offset of 0 and a limit of -1 read every row.
    return Rows(TLogFilter{}, 0, -1, rows);
}

bool TMeasurementLog::Rows(const TLogFilter &filter, qint64 offset, int limit, std::vector<TLogRow> *rows)
{
    rows->clear();
    // Room is reserved only for a page; a full read grows the vector as it goes.
    if (limit >= 0)
        rows->reserve(static_cast<size_t>(limit));
    return ReadRows(filter, offset, limit, [rows](TLogRow &&row) { rows->push_back(std::move(row)); });
}

// The rows go to take one at a time as they are read, so a long log is never held in memory whole.
bool TMeasurementLog::EachRow(const TLogFilter &filter, const std::function<void(const TLogRow &)> &take)
{
    return ReadRows(filter, 0, -1, [&take](TLogRow &&row) { take(row); });
}

bool TMeasurementLog::ReadRows(const TLogFilter &filter, qint64 offset, int limit,
                               const std::function<void(TLogRow &&)> &take)
{
    if (!Open())
        return false;
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const TFilterSql where = FilterSql(filter, db);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The order is the primary key of history_keys, so a page walks the key. id breaks ties
    // between equal start texts and keeps pages stable.
    QString sql = QLatin1String(SelectRows) + where.Conditions + QLatin1String(" ORDER BY k.started_at, k.id");
    // LIMIT and OFFSET come after every filter condition, so their values are bound after the
    // filter's.
    if (limit >= 0)
        sql += QLatin1String(" LIMIT ? OFFSET ?");
    query.prepare(sql);
    for (const QVariant &value : where.Values)
        query.addBindValue(value);
    if (limit >= 0) {
        query.addBindValue(limit);
        // A negative offset reads from the first row.
        query.addBindValue(std::max<qint64>(0, offset));
    }
    if (!query.exec())
        return Fail(QStringLiteral("cannot be read"), QueryError(query));
    while (query.next())
        take(RowFrom(query));
    // next() returns false on an error too, so a read that fails partway isn't taken as the end.
    if (query.lastError().isValid())
        return Fail(QStringLiteral("cannot be read"), QueryError(query));
    return true;
}

bool TMeasurementLog::CountRows(const TLogFilter &filter, qint64 *count)
{
    *count = 0;
    if (!Open())
        return false;
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const TFilterSql where = FilterSql(filter, db);
    QSqlQuery query(db);
    // Only history_keys is counted, since it holds one row per measurement. "1 = 1" lets the
    // conditions start with AND, as they do after SelectRows.
    query.prepare(QLatin1String("SELECT COUNT(*) FROM history_keys k WHERE 1 = 1") + where.Conditions);
    for (const QVariant &value : where.Values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return Fail(QStringLiteral("cannot be read"), QueryError(query));
    *count = query.value(0).toLongLong();
    return true;
}

bool TMeasurementLog::Counts(qint64 id, std::vector<std::pair<int, double>> *counts)
{
    counts->clear();
    if (!Open())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT counts FROM measurements WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec())
        return Fail(QStringLiteral("cannot be read"), QueryError(query));
    // An id with no row gives empty counts and true.
    if (!query.next())
        return true;
    // Written by us, yet read as anything a file may hold.
    const QString text = query.value(0).toString();
    for (const QStringView pair : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        bool rowOk = false;
        bool countOk = false;
        // A colon at position 0, or none at all, counts as damage. "2:61.5" gives row 2 and count
        // 61.5.
        const int row = colon > 0 ? pair.left(colon).toInt(&rowOk) : 0;
        const double count = colon > 0 ? pair.mid(colon + 1).toDouble(&countOk) : 0;
        if (!rowOk || !countOk)
            return Fail(QStringLiteral("cannot be read"), QStringLiteral("the counts of entry %1 are damaged").arg(id));
        counts->emplace_back(row, count);
    }
    return true;
}
