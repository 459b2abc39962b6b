/*
 * Connects vorb-cli to the measurement log in two ways: a measurement run reads --log and --db
 * and, once its outputs are written, records the run; the separate commands --import, --history
 * and --trend are spotted in the raw arguments and then run under a parser of their own. Each path
 * turns --db into a TLogLocation (the default one when it is empty), opens one TMeasurementLog on
 * it and tells any notice of a moved-aside file before it names a failure. Messages go to standard
 * error with the "vorb-cli: " prefix. Exit status 2 marks misuse of the options, 1 a failed
 * operation and 0 success.
 */
#include "cli/clilog.h"

#include "cli/clidraw.h"
#include "core/numfmt.h"
#include "core/savefile.h"
#include "platform/measurementlog.h"
#include "reports/logimport.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Converts the message to the local 8-bit encoding and writes it as one line to standard error,
// prefixed with the program name.
void Err(const QString &text)
{
    const QByteArray bytes = (QStringLiteral("vorb-cli: ") + text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

bool LocationFor(const QString &where, TLogLocation *location, QString *error)
{
    // An empty WHERE, whether --db was left out or given as an empty value, falls back to the
    // user's default log.
    if (where.isEmpty()) {
        *location = DefaultLogLocation();
        return true;
    }
    // ParseLogLocation's own message gets the "--db: " prefix, so the user can see which option
    // was refused.
    if (!ParseLogLocation(where, location, error)) {
        *error = QStringLiteral("--db: ") + *error;
        return false;
    }
    return true;
}

// The notice of a damaged file moved aside is told whatever else happens.
void TellNotice(const TMeasurementLog &log)
{
    if (!log.Notice().isEmpty())
        Err(log.Notice());
}

int WriteOut(const QString &path, const QByteArray &bytes)
{
    // "-" means standard output. The flush comes before ferror so that a failed write shows up as
    // status 1 instead of passing unnoticed.
    if (path == QLatin1String("-")) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        return std::ferror(stdout) ? 1 : 0;
    }
    // Any other path gets the whole buffer through SaveFileWhole. A failure is named with the path
    // and gives status 1.
    if (!SaveFileWhole(path, bytes)) {
        Err(QStringLiteral("Unable to save the results as file ") + path);
        return 1;
    }
    return 0;
}

} // namespace

QList<QCommandLineOption> LogRunOptions()
{
    // Both options have an empty description because LogUsage supplies the help text. --log is a
    // flag and --db takes one value.
    return {QCommandLineOption(QStringLiteral("log")),
            QCommandLineOption(QStringLiteral("db"), QString(), QStringLiteral("WHERE"))};
}

bool ReadLogRunOptions(const QCommandLineParser &parser, TCliLog *log, QString *error)
{
    log->Enabled = parser.isSet(QStringLiteral("log"));
    log->Where = parser.value(QStringLiteral("db"));
    // During a measurement run, --log is the only thing that writes to the log, so --db without it
    // is refused. The message also names the log commands because RunLogCommand parses those on
    // their own and accepts --db there.
    if (parser.isSet(QStringLiteral("db")) && !log->Enabled) {
        *error = QStringLiteral("--db needs --log, --import, --history or --trend");
        return false;
    }
    return true;
}

int RecordRun(const TCliLog &cliLog, const QString &reportPath, const QString &pdfPath, const QString &csvPath)
{
    TLogLocation location;
    QString error;
    if (!LocationFor(cliLog.Where, &location, &error)) {
        Err(error);
        return 1;
    }
    QString path;
    TLogFileKind kind = TLogFileKind::Report;
    // Chooses the file the log entry points to. For example, reportPath "-" (the report went to
    // stdout), pdfPath "a.pdf" and any csvPath give path "a.pdf" with kind Pdf. When no branch
    // applies, path stays empty and kind stays Report.
    if (!reportPath.isEmpty() && reportPath != QLatin1String("-")) {
        path = reportPath;
    } else if (!pdfPath.isEmpty()) {
        path = pdfPath;
        kind = TLogFileKind::Pdf;
    } else if (!csvPath.isEmpty() && csvPath != QLatin1String("-")) {
        path = csvPath;
        kind = TLogFileKind::Csv;
    }
    // The log is opened only after the location has parsed. The entry is built in the current
    // default QLocale.
    TMeasurementLog log(location);
    const bool recorded = log.Record(LogEntryFromRecords(path, kind, QLocale()));
    // The notice is told before the result is checked, so a moved-aside file is reported even when
    // recording fails.
    TellNotice(log);
    if (!recorded) {
        Err(log.Error());
        return 1;
    }
    return 0;
}

QString LogUsage()
{
    return QStringLiteral(
        "The measurement log (by default the user's own; --db WHERE takes\n"
        "postgresql://user@host:port/database, whose password comes from ~/.pgpass\n"
        "or PGPASSWORD, or the path of a SQLite file):\n"
        "  --log              record this run's measurement in the log, with the file\n"
        "                     it wrote (--report, else --pdf, else --csv)\n"
        "  --import REPORT... record saved reports; one already there is skipped\n"
        "  --history --csv FILE|-\n"
        "                     list the log as CSV, oldest first, narrowed by\n"
        "                     --specimen TEXT, --operator TEXT (parts of them),\n"
        "                     --from YYYY-MM-DD, --to YYYY-MM-DD, --method NAME and\n"
        "                     --text TEXT (anywhere)\n"
        "  --trend SPECIMEN --graph FILE\n"
        "                     draw the individuals control chart of G for the\n"
        "                     specimen, PNG or SVG by the extension;\n"
        "                     --tolerance-low G and --tolerance-high G mark the\n"
        "                     points outside them, --csv FILE|- writes the points\n");
}

bool IsLogCommand()
{
    // Scans the raw arguments instead of using a parser, so the caller can pick the right parser
    // before any parsing happens. For import, history and trend it matches "--name", "-name" and
    // either form followed by "=value". For example, "-history" and "--trend=A1" match, while
    // "--historyx" does not.
    for (const QString &arg : QCoreApplication::arguments()) {
        for (const char *name : {"import", "history", "trend"}) {
            const QString option = QLatin1String(name);
            if (arg == QLatin1String("--") + option || arg == QLatin1Char('-') + option
                || arg.startsWith(QLatin1String("--") + option + QLatin1Char('='))
                || arg.startsWith(QLatin1Char('-') + option + QLatin1Char('=')))
                return true;
        }
    }
    return false;
}

int RunLogCommand(const TCliDrawing *drawing, const QString &drawingError)
{
    QCommandLineParser parser;
    // Single-dash words count as long options, so "-trend" works like "--trend", which matches the
    // forms IsLogCommand accepts.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption importOption(QStringLiteral("import"));
    const QCommandLineOption historyOption(QStringLiteral("history"));
    const QCommandLineOption trendOption(QStringLiteral("trend"), QString(), QStringLiteral("SPECIMEN"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QString(), QStringLiteral("WHERE"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption csvOption(QStringLiteral("csv"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption graphOption(QStringLiteral("graph"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption specimenOption(QStringLiteral("specimen"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption methodOption(QStringLiteral("method"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption textOption(QStringLiteral("text"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption lowOption(QStringLiteral("tolerance-low"), QString(), QStringLiteral("G"));
    const QCommandLineOption highOption(QStringLiteral("tolerance-high"), QString(), QStringLiteral("G"));
    parser.addOptions({importOption, historyOption, trendOption, dbOption, localeOption, csvOption, graphOption,
                       specimenOption, operatorOption, fromOption, toOption, methodOption, textOption, lowOption,
                       highOption});
    // Every misuse goes through this: the reason and a pointer to --help, with status 2.
    auto usage = [](const QString &message) {
        Err(message);
        Err(QStringLiteral("see vorb-cli --help"));
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    // The three flags are summed as integers, so exactly one command must be present. Zero or two
    // both count as misuse.
    const int commands = int(parser.isSet(importOption)) + int(parser.isSet(historyOption))
                         + int(parser.isSet(trendOption));
    if (commands != 1)
        return usage(QStringLiteral("--import, --history and --trend are one command each"));
    // Apart from --import and --history, every option may appear only once. A second --trend, --db
    // or filter is refused instead of letting the last value win.
    for (const QString &name : parser.optionNames()) {
        if (parser.values(name).size() > 1 && name != QLatin1String("import") && name != QLatin1String("history"))
            return usage(QStringLiteral("--%1 is given more than once").arg(name));
    }
    // --locale becomes the process default, which is used for the tolerances below and by later
    // default-constructed QLocale objects. A name QLocale cannot read yields the "C" locale.
    QLocale locale = QLocale::system();
    if (parser.isSet(localeOption))
        locale = QLocale(parser.value(localeOption));
    QLocale::setDefault(locale);
    TLogLocation location;
    QString error;
    // Here a bad --db counts as misuse (status 2), whereas RecordRun reports the same failure with
    // 1.
    if (!LocationFor(parser.value(dbOption), &location, &error)) {
        Err(error);
        return 2;
    }
    TMeasurementLog log(location);

    if (parser.isSet(importOption)) {
        // --import accepts only --db and --locale next to it. The reports it reads are the
        // positional arguments.
        for (const QCommandLineOption &other : {csvOption, graphOption, specimenOption, operatorOption, fromOption,
                                                toOption, methodOption, textOption, lowOption, highOption}) {
            if (parser.isSet(other))
                return usage(QStringLiteral("--import takes no --%1").arg(other.names().first()));
        }
        if (parser.positionalArguments().isEmpty())
            return usage(QStringLiteral("--import needs at least one report"));
        TImportCounts counts;
        // Each unreadable report is named through the callback and counted. A false result means
        // the log itself failed, not a single report.
        const bool written = ImportReports(
            log, parser.positionalArguments(), [](const TSummaryFailure &f) { Err(f.Message()); }, &counts, locale);
        TellNotice(log);
        if (!written) {
            Err(log.Error());
            return 1;
        }
        // The summary goes to stdout, for example "3 added, 1 already in the log, 0 unreadable".
        const QByteArray line = QStringLiteral("%1 added, %2 already in the log, %3 unreadable\n")
                                    .arg(counts.Added)
                                    .arg(counts.Known)
                                    .arg(counts.Failed)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        // If even one report was unreadable the status is 1, although the others were still added.
        return counts.Failed > 0 ? 1 : 0;
    }
    // --history and --trend take no positional arguments, so the first stray one is named.
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // The database does the filtering; only the rows asked for are read.
    auto readRows = [&log](const TLogFilter &filter, std::vector<TLogRow> *rows) {
        // Rows is called with 0 and -1 as its range arguments. As with the other reads, the notice
        // is told before any failure.
        const bool read = log.Rows(filter, 0, -1, rows);
        TellNotice(log);
        if (!read)
            Err(log.Error());
        return read;
    };

    if (parser.isSet(historyOption)) {
        // --history writes only CSV, and the graph and tolerance options belong to --trend.
        if (!parser.isSet(csvOption))
            return usage(QStringLiteral("--history needs --csv FILE|-"));
        for (const QCommandLineOption &other : {graphOption, lowOption, highOption}) {
            if (parser.isSet(other))
                return usage(QStringLiteral("--history takes no --%1").arg(other.names().first()));
        }
        // The initialisation is positional, so it follows TLogFilter's member order: specimen,
        // operator, from, to, method, text. Options that are not given leave empty strings, and
        // both dates start as null QDates.
        TLogFilter filter{parser.value(specimenOption), parser.value(operatorOption), QDate(), QDate(),
                          parser.value(methodOption), parser.value(textOption)};
        // Only the date options that were given are parsed, as ISO YYYY-MM-DD. Any text that is
        // not a real calendar day in that form is refused with status 2.
        for (const auto &[option, date] : {std::pair{&fromOption, &filter.From}, std::pair{&toOption, &filter.To}}) {
            if (!parser.isSet(*option))
                continue;
            *date = QDate::fromString(parser.value(*option), Qt::ISODate);
            if (!date->isValid()) {
                Err(QStringLiteral("--%1: '%2' is not a date of the form YYYY-MM-DD")
                        .arg(option->names().first(), parser.value(*option)));
                return 2;
            }
        }
        // Each row becomes its record as it is read: the rows of a large log
        // would take several times the memory of their text.
        QByteArray csv = HistoryCsvHeader();
        // The header comes first, and then one record is appended for each row as EachRow delivers
        // it.
        const bool read = log.EachRow(filter, [&csv](const TLogRow &row) { csv += HistoryCsvRecord(row); });
        TellNotice(log);
        if (!read) {
            Err(log.Error());
            return 1;
        }
        // The CSV goes to the file, or to stdout when the value is "-".
        return WriteOut(parser.value(csvOption), csv);
    }

    // --trend
    for (const QCommandLineOption &other : {specimenOption, operatorOption, fromOption, toOption, methodOption,
                                            textOption}) {
        if (parser.isSet(other))
            return usage(QStringLiteral("--trend takes no --%1").arg(other.names().first()));
    }
    // At least one output is needed; both may be given.
    if (!parser.isSet(graphOption) && !parser.isSet(csvOption))
        return usage(QStringLiteral("--trend needs --graph FILE or --csv FILE|-"));
    // Only Specimen is set on this filter. The same name is passed again to TrendSeriesFor, which
    // builds the series from the rows that were read.
    TLogFilter ofSpecimen;
    ofSpecimen.Specimen = parser.value(trendOption);
    std::vector<TLogRow> rows;
    if (!readRows(ofSpecimen, &rows))
        return 1;
    TTrendSeries series = TrendSeriesFor(rows, parser.value(trendOption));
    // The tolerances are parsed in the locale chosen above. A tolerance that is given but cannot
    // be read gives status 2, after the rows have already been read.
    for (const auto &[option, limit] : {std::pair{&lowOption, &series.SpecLow}, std::pair{&highOption, &series.SpecHigh}}) {
        if (!parser.isSet(*option))
            continue;
        double value = 0;
        if (!TextToFloat(parser.value(*option), locale, &value)) {
            Err(QStringLiteral("--%1: '%2' is not a valid floating point value")
                    .arg(option->names().first(), parser.value(*option)));
            return 2;
        }
        *limit = value;
    }
    // A specimen with no grain-size values ends with status 1 before any output is written.
    if (series.G.empty()) {
        Err(QStringLiteral("the log holds no measurement of specimen '%1' with a grain size").arg(series.Specimen));
        return 1;
    }
    // The graph and the CSV are tried independently, so a failed graph does not stop the CSV. qMax
    // keeps 1 if either of them failed.
    int status = 0;
    if (parser.isSet(graphOption)) {
        QString graphError = drawingError;
        // A null drawing means drawing is unavailable. In that case the reason the caller passed
        // in drawingError is what gets named.
        if (!drawing || !drawing->SaveTrend(series, parser.value(graphOption), &graphError)) {
            Err(graphError);
            status = 1;
        }
    }
    if (parser.isSet(csvOption))
        status = qMax(status, WriteOut(parser.value(csvOption), TrendCsv(series)));
    return status;
}
