#pragma once
// The measurement log: every measurement saved, printed to PDF or opened, in
// a database that can be searched afterwards. SQLite in the user's data
// folder by default; a lab-wide PostgreSQL database runs the same code.
//
// One entry per measurement. A measurement is the same one when its start
// time (to the second), operator, specimen and method are the same: that is
// what New fixes and what a report carries back when it is opened, so saving
// again, under any name, printing it to PDF or opening it again updates the
// entry instead of adding one. Every file it was written to is kept with its
// SHA-256; the entry's report is the newest text report among them.
//
// Every write is one transaction, so two processes writing at once lose
// nothing. Values are always bound, never written into the SQL. QtCore and
// QtSql only: vorb-cli's text runs use it without loading QtGui.
//
// A TMeasurementLog belongs to whoever creates it (the desktop program's
// main(), a vorb-cli run, a test); nothing here is process-wide.

#include "core/defs.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Where the log is. A PostgreSQL location never holds a password: libpq
// takes it from ~/.pgpass or PGPASSWORD.
struct TLogLocation
{
    enum class TKind { Sqlite, Postgres };
    TKind Kind = TKind::Sqlite;
    QString SqlitePath;
    QString Host;
    int Port = -1; // -1: libpq's default
    QString User;
    QString Database;

    // "postgresql://user@host:port/db" (or a SQLite file's path) as the
    // settings and --db take it back.
    QString Text() const;
};

// The default: measurements.sqlite in the folder "vorb" of the user's data
// folder (XDG_DATA_HOME), shared by vorb and vorb-cli.
TLogLocation DefaultLogLocation();

// "postgresql://[user@]host[:port]/database" or "postgres://…", or else the
// path of a SQLite file. A password in the text is refused, as is anything
// after the database name.
bool ParseLogLocation(const QString &text, TLogLocation *location, QString *error);

// What a measurement's results were when it was recorded; empty where the
// results panel shows nothing (every result without a sample; s, CI, %RA and
// G below five samples). Lengths in micrometres.
struct TLogResults
{
    int SampleCount = 0;
    std::optional<double> MeanUm;
    std::optional<double> StdDeviationUm;
    std::optional<double> ConfIntervalUm;
    std::optional<double> RelAccuracyPct;
    std::optional<double> GrainSizeG;
    // Grains per mm² of the planimetric method; never set by the intercept method.
    std::optional<double> GrainsPerMm2;
};

TLogResults LogResultsFrom(const TInterceptResults &results,
                           TMeasurementMethod method = TMeasurementMethod::Intercept);
// "intercept" or "planimetric", as the log and the History's method filter name them.
QString LogMethodText(TMeasurementMethod method);

// What was written or read: the kind of file it was.
enum class TLogFileKind { Report, Csv, Pdf };

struct TLogEntry
{
    QString Operator;
    QString Specimen;
    QStringList Comments;
    QDateTime StartTime; // kept to the second, as the report writes it
    QString Method = QStringLiteral("intercept");
    TMeasurementSettings Settings;
    std::vector<std::pair<int, double>> Counts; // (row, count), rows 1 to 100, empty rows left out
    TLogResults Results;
    // The file saved, printed to or opened; empty when there is none (a
    // vorb-cli run that wrote no file).
    QString Path;
    QByteArray Sha256; // lower-case hex of the file's bytes
    TLogFileKind Kind = TLogFileKind::Report;
    QDateTime SavedAt; // when the file was written
};

// One row of the log as the history lists it.
struct TLogRow
{
    qint64 Id = 0;
    QString Operator;
    QString Specimen;
    QString Comments; // the lines joined by "\n"
    // The texts as stored (LogStartText, LogSavedText): reading a hundred
    // thousand rows would spend most of its time making times of them.
    QString StartText;
    QString Method;
    QString Statistics; // "classic" or "e112"
    double ConfidenceLevel = 0;
    double TestLineLength = 0;
    double Magnification = 0;
    double TargetRA = 0;
    TLogResults Results;
    QString ReportPath;
    QString ReportSha256;
    QString SavedText;

    QDateTime StartTime() const;
    QDateTime SavedAt() const;
};

// The history's filters; an empty one matches everything. Texts match a part
// of the field, case-insensitively; the dates include both ends.
struct TLogFilter
{
    QString Specimen;
    QString Operator;
    QDate From;
    QDate To;
    QString Method; // exact
    QString Text;   // anywhere in operator, specimen, comments or report path
};

bool LogRowMatches(const TLogRow &row, const TLogFilter &filter);

// The SHA-256 of the bytes as lower-case hex.
QByteArray Sha256Hex(const QByteArray &bytes);
// The SHA-256 of a regular file of at most maxBytes; false for anything else.
bool FileSha256(const QString &path, QByteArray *hex, qint64 maxBytes = 256 * 1024 * 1024);

class TSampleCounts;
class QLocale;
// The non-empty cells of the count column as numbers, read in the locale
// they were typed in.
std::vector<std::pair<int, double>> LogCountsFrom(const TSampleCounts &counts, const QLocale &locale);
// The measurement the process-wide records hold (session, settings, counts,
// results), for a file saved or opened at path.
TLogEntry LogEntryFromRecords(const QString &path, TLogFileKind kind, const QLocale &locale);

class TMeasurementLog
{
public:
    static constexpr int SchemaVersion = 3;

    explicit TMeasurementLog(TLogLocation location);
    ~TMeasurementLog();
    TMeasurementLog(const TMeasurementLog &) = delete;
    TMeasurementLog &operator=(const TMeasurementLog &) = delete;

    const TLogLocation &Location() const { return m_location; }

    // Connects, checks a SQLite file (a damaged or foreign one is moved
    // aside, never deleted, and Notice says where), creates or migrates the
    // schema. Called by every other call when needed; false with Error().
    bool Open();
    bool IsOpen() const { return m_open; }
    void Close();

    // Adds the entry, or updates the one of the same measurement; its
    // counts are replaced. One transaction.
    bool Record(const TLogEntry &entry);
    // Several entries in one transaction: all or none.
    bool RecordAll(const std::vector<TLogEntry> &entries);
    // Whether this file, with these very bytes, is in the log already.
    bool HasFile(const QString &path, const QByteArray &sha256, bool *known);
    // Of these files (absolute paths), those in the log already, with the
    // SHA-256 each was recorded with. A few queries for any number of files.
    bool KnownFiles(const QStringList &paths, QHash<QString, QByteArray> *known);

    // Every row, oldest start first.
    bool Rows(std::vector<TLogRow> *rows);
    // The rows the filter lets through, oldest start first, from offset on;
    // at most limit of them, all when limit is negative. The filter runs in
    // the database, so a page of a large log costs a page.
    bool Rows(const TLogFilter &filter, qint64 offset, int limit, std::vector<TLogRow> *rows);
    // The rows the filter lets through, oldest start first, each handed to
    // take as it is read: a whole large log is never held at once.
    bool EachRow(const TLogFilter &filter, const std::function<void(const TLogRow &)> &take);
    // How many rows the filter lets through.
    bool CountRows(const TLogFilter &filter, qint64 *count);
    // The counts of one measurement, in row order.
    bool Counts(qint64 id, std::vector<std::pair<int, double>> *counts);
    // The schema version of the open database.
    int StoredSchemaVersion();

    // The last failure, naming the database.
    QString Error() const { return m_error; }
    // What opening had to do that the user must hear of (a damaged file
    // moved aside); empty otherwise. Stays until the next Open.
    QString Notice() const { return m_notice; }

private:
    bool Fail(const QString &what, const QString &detail);
    bool CheckSqliteFile();
    bool Migrate();
    bool WriteEntries(const std::vector<TLogEntry> &entries);
    bool ReadRows(const TLogFilter &filter, qint64 offset, int limit, const std::function<void(TLogRow &&)> &take);

    TLogLocation m_location;
    QString m_connection;
    bool m_open = false;
    QString m_error;
    QString m_notice;
};

// The time texts stored: the start as the wall clock showed it, the saving
// time in UTC. Both sort as text.
QString LogStartText(const QDateTime &start);
QString LogSavedText(const QDateTime &saved);
