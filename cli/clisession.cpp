/*
 * Runs one command-line grain-size evaluation and returns its exit status. It scans argv to decide
 * whether to load the drawing module, the micrograph module or neither, and makes the matching Qt
 * application. It then parses the options into a TOptions and a TCliSession and takes one of two
 * paths: a CSV summary of saved reports, or field placement, evaluation and output writing. Each
 * stage returns Proceed to go on, or a status (0, 1 or 2) that RunCli returns at once. Evaluation
 * goes through process-wide records, which TRunRecords resets when the run starts and again when
 * it ends.
 */
#include "cli/clisession.h"

#include "cli/clidraw.h"
#include "cli/clilog.h"
#include "cli/climicrograph.h"
#include "cli/climicrographmodule.h"
#include "core/countcheck.h"
#include "core/defs.h"
#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/savefile.h"
#include "core/stats.h"
#include "core/texts.h"
#include "platform/programfiles.h"
#include "reports/csvreport.h"
#include "reports/reportdata.h"
#include "reports/reportreader.h"
#include "reports/summary.h"
#include "reports/textreport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// Encodes in the local 8-bit encoding and writes straight to stderr with a newline, bypassing Qt's
// message handler. Every diagnostic here goes through it, the usage text included.
void PrintErr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

// Writes raw bytes to stdout and adds no newline, so callers supply their own line ends. The
// writes are buffered by stdio, which is why the callers flush and check ferror before choosing
// their status.
void PrintOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// Holds the operator, specimen and comment lines, filled from the command line or from an opened
// report. Evaluate puts its address into SessionInfo.Source, so it must live until the outputs are
// written; RunCli keeps it as a local for the whole run.
class TCliSession : public TSessionTextSource
{
public:
    QString OperatorText() const override { return Operator; }
    QString SpecimenText() const override { return Specimen; }
    QStringList CommentLines() const override { return Comments; }

    QString Operator;
    QString Specimen;
    QStringList Comments;
};

// Everything the command line asked for, read and checked.
struct TOptions
{
    QLocale Locale;
    // Starts from 95, 100 and 100, the defaults the usage text gives for --cl, --line and --mag.
    // Options read later overwrite single fields, and --open replaces the whole value.
    TMeasurementSettings Settings{95, 100, 100};
    // Empty until --counts or --open fills it. With --suggest, PlaceFields assigns it anew from
    // the suggested counts.
    QStringList CountLines; // line r is grid row r
    bool Json = false;
    // Set to the current time unless --start or --open gives it, and passed to
    // SessionInfo.StartTime by Evaluate.
    QDateTime Start;
    // Empty means no text report. The report data is still built when only PdfPath is set.
    QString ReportPath; // "-" is standard output
    QString PdfPath;
    QString GraphPath;
    // Read by ReadMicrographOptions. PlaceFields later fills its fields and, with Suggest, the
    // counts derived from them.
    TCliMicrograph Micrograph;
    // Accepted only together with --pdf, and chooses which PDF printing call WriteOutputs makes.
    bool WithGraph = false;
    QString CsvPath; // "-" is standard output
    // A non-empty list sends RunCli to the batch path right after parsing, before any micrograph
    // or evaluation step.
    QStringList SummaryPaths; // --summary: nothing else is done
    // When its Enabled flag is set, RecordRun runs after every output has been written.
    TCliLog Log;
};

// Parsing ends either with options to run or with the exit status to give.
constexpr int Proceed = -1;

// Printed to stdout on --help and to stderr after each usage error. The run-log options' part
// comes from LogUsage, between the micrograph section and --help.
QString Usage()
{
    return QStringLiteral(
        "Usage: vorb-cli [options]\n"
        "       vorb-cli --summary [--locale NAME] REPORT...\n"
        "Grain size by the mean lineal intercept method: evaluates one measurement\n"
        "and prints the settings and results as the program's panels show them.\n"
        "\n"
        "  --line MM          length of the test line in mm on the image (default 100)\n"
        "  --method M         intercept (default), or planimetric: each count is the\n"
        "                     grains inside a test area plus half those its outline\n"
        "                     cuts, and the results are N_A, the mean grain area and G\n"
        "  --area MM2         planimetric: the test area in square mm on the image\n"
        "                     (default 5000)\n"
        "  --area-shape S     planimetric: circle (default) or rectangle, whose four\n"
        "                     corner grains add one to every count\n"
        "  --mag X            magnification (default 100)\n"
        "  --cl PCT           confidence level: 67, 95, 99 or 99.9 (default 95)\n"
        "  --stats MODE       statistics: classic (default), or e112 for ASTM E112's\n"
        "                     Student t and n-1 deviation and the fields still needed\n"
        "  --target-ra PCT    the relative accuracy e112 aims at, above 0 and below\n"
        "                     100 (default 10)\n"
        "  --locale NAME      locale of every number read and written, e.g. de_DE\n"
        "                     (default: the system locale)\n"
        "  --counts FILE|-    one count per line, line r is sample r (at most 100 lines\n"
        "                     of 1024 bytes; an empty line is an empty row); - reads\n"
        "                     standard input\n"
        "  --json             print one JSON object instead of the panel texts\n"
        "\n"
        "Session and reports:\n"
        "  --operator TEXT    the operator's name (one line, at most 30 characters)\n"
        "  --specimen TEXT    the specimen's name (one line, at most 30 characters)\n"
        "  --comment TEXT     one comment line, without a line break; repeat for more\n"
        "                     lines\n"
        "  --start YYYY-MM-DDTHH:MM:SS\n"
        "                     when the measurement started (default: now)\n"
        "  --report FILE|-    write the text report, exactly as Save writes it;\n"
        "                     - writes it to standard output instead of the panels\n"
        "  --pdf FILE         print the report into a PDF file at 600 dpi\n"
        "  --with-graph       with --pdf: the distribution graph below the data, or\n"
        "                     on a page of its own when it does not fit\n"
        "  --graph FILE       draw the distribution graph into FILE, PNG or SVG by\n"
        "                     its extension\n"
        "  --csv FILE|-       write the measurement as CSV (numbers with \".\" in\n"
        "                     every locale); - writes it to standard output\n"
        "\n"
        "Saved reports:\n"
        "  --open REPORT      take the measurement (session, settings and counts)\n"
        "                     from a text report written by Save or --report,\n"
        "                     instead of --counts and the session options\n"
        "  --summary REPORT...\n"
        "                     read every REPORT and write one CSV record per\n"
        "                     measurement to standard output; an unreadable one is\n"
        "                     named on standard error, with exit status 1\n"
        "\n"
        "Counting on a micrograph (image pixels, origin at the top-left corner):\n"
        "  --micrograph FILE  place test patterns on this image (PNG, JPEG, BMP, TIFF);\n"
        "                     each pattern is --line mm long at --mag; planimetric:\n"
        "                     a test area of --area mm\u00B2 at --mag, of --area-shape\n"
        "  --um-per-px X      the image's calibration in micrometres per pixel (needed)\n"
        "  --pattern KIND     line, lines or circles (default circles); not with\n"
        "                     planimetric, whose pattern is its test area\n"
        "  --fields K         place K fields, 1 to 100 (default 1)\n"
        "  --seed N           field k is placed from seed N + k - 1 (default: random)\n"
        "  --overlay FILE     write the image with every field numbered as PNG, for\n"
        "                     printing and counting by hand\n"
        "  --suggest          count every field by the boundary crossings read from\n"
        "                     the image; field k's count is sample k; planimetric:\n"
        "                     by the grains, 1 inside and 1/2 cut by the outline\n"
        "                     (a rectangle's corner grains not marked); grains\n"
        "                     touching an annotation are left out and named\n"
        "  --boundaries FILE  write the boundary map the suggestions read as PNG\n"
        "                     (white boundaries on black; annotations left out)\n"
        "  --bright-boundaries\n"
        "                     with --suggest or --boundaries: boundaries brighter\n"
        "                     than the grains (SEM, inverted images)\n"
        "  --sensitivity S    with --suggest or --boundaries: 0 to 1 (default 0.5);\n"
        "                     higher finds fainter boundaries and risks false ones\n"
        "  With --json the output adds \"micrograph\" and \"fields\" (each field's\n"
        "  pattern, seed as text, lengths, lines [x1, y1, x2, y2] and circles\n"
        "  [cx, cy, r]; with --suggest its count and marks [x, y, weight]; a test\n"
        "  area gives its area in px and \u00B5m\u00B2 instead of lengths, and with\n"
        "  --suggest the grains left out, [x, y]).\n"
        "\n"
        "\n")
        + LogUsage()
        + QStringLiteral("\n"
        "  --help             print this text\n");
}

// Status 2 with the full usage appended. Used for malformed or conflicting options, where the
// reader needs to see what is accepted.
int UsageError(const QString &message)
{
    PrintErr(QStringLiteral("vorb-cli: ") + message);
    PrintErr(Usage());
    return 2;
}

// Also status 2, but without the usage. Used for option values that are well-formed but
// unacceptable, and for failures reading input.
int Refuse(const QString &message)
{
    PrintErr(QStringLiteral("vorb-cli: ") + message);
    return 2;
}

// Reads a setting in the chosen locale's syntax; it must be above zero.
bool ReadPositive(const QString &option, const QString &text, const QLocale &locale, double *value,
                  QString *error)
{
    // The text is parsed in the locale given, so which decimal separator is accepted depends on
    // --locale.
    if (!TextToFloat(text, locale, value)) {
        *error = QStringLiteral("--%1: '%2' is not a valid floating point value").arg(option, text);
        return false;
    }
    // The comparison is negated so that a NaN, which fails every comparison, is refused along with
    // zero and negative values.
    if (!(*value > 0)) {
        *error = QStringLiteral("--%1: the value must be greater than 0, not '%2'").arg(option, text);
        return false;
    }
    return true;
}

// No count anyone types comes near this; a longer line is not a count.
constexpr qint64 MaxCountLineBytes = 1024;

// The input as messages name it.
QString InputName(const QString &path)
{
    return path == QLatin1String("-") ? QStringLiteral("standard input") : path;
}

// Reads line by line and stops at the first line too long or the first line
// past the grid's last row, so that an endless input (a device, a pipe that
// never ends) is refused after a few kilobytes instead of filling memory.
bool ReadCountLines(const QString &path, QStringList *lines, QString *error)
{
    // A QFile serves stdin and a named file alike, so readLine and error() behave the same for
    // both.
    QFile file;
    bool opened = false;
    if (path == QLatin1String("-"))
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error = QStringLiteral("cannot read the counts from %1: %2").arg(InputName(path), file.errorString());
        return false;
    }
    QStringList read;
    for (;;) {
        // Room for the longest line and its CR LF, and readLine's own
        // terminating byte: anything longer comes back without its line end
        // and over the limit.
        QByteArray line = file.readLine(MaxCountLineBytes + 3);
        // An empty read means end of input or a read error. The two are told apart after the loop.
        if (line.isEmpty())
            break;
        // A line without '\n' is either the last line of the input or one cut off at the size
        // limit. The size check below refuses the second kind.
        const bool ended = line.endsWith('\n');
        if (ended)
            line.chop(line.endsWith("\r\n") ? 2 : 1);
        // readLine(1027) returns at most 1026 bytes. A 1024-byte line with CR LF is 1026 bytes and
        // chops to 1024, which passes. A 1025-byte line with LF chops to 1025 and is refused. A
        // 2000-byte line comes back as 1026 bytes with no line end and is refused too.
        if (line.size() > MaxCountLineBytes) {
            *error = QStringLiteral("%1: line %2 is longer than %3 bytes; a count never is")
                         .arg(InputName(path))
                         .arg(read.size() + 1)
                         .arg(MaxCountLineBytes);
            return false;
        }
        // Checked before appending, so the line numbered RowTotal + 1 is refused. A file of
        // exactly RowTotal lines passes, with or without a final line end, because the read after
        // it comes back empty.
        if (read.size() == TSampleCounts::RowTotal) {
            *error = QStringLiteral("%1 holds %2 lines or more; the grid has %3 rows")
                         .arg(InputName(path))
                         .arg(TSampleCounts::RowTotal + 1)
                         .arg(TSampleCounts::RowTotal);
            return false;
        }
        // Decoded from the local 8-bit encoding, matching how PrintErr encodes its output.
        read << QString::fromLocal8Bit(line);
        // Only a line within the limit reaches this point, so a line without a line end here is
        // the true last one.
        if (!ended)
            break; // the last line, without a line end
    }
    // Separates a failed read from a clean end of input. Either way the read lines so far are
    // discarded.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read the counts from %1: %2").arg(InputName(path), file.errorString());
        return false;
    }
    *lines = read;
    return true;
}

// The grid's input check on each non-empty row; every refusal is reported
// before giving up so that a file can be mended in one go.
bool CheckCounts(const QStringList &lines, const QLocale &locale)
{
    bool ok = true;
    for (int i = 0; i < lines.size(); ++i) {
        // Rows are numbered from 1, the same numbering Evaluate uses when it calls SetCount(i + 1,
        // …).
        const int row = i + 1;
        const QString &text = lines[i];
        const TCountCheck check = CheckCount(text, locale);
        switch (check.Verdict) {
        case TCountVerdict::Empty:
        case TCountVerdict::Accepted:
            break;
        case TCountVerdict::NotANumber:
            PrintErr(QStringLiteral("row %1: ").arg(row) + NotANumberMessage(text, row));
            ok = false;
            // Skips the checks below: a text that is not a number gets no low-count warning.
            continue;
        case TCountVerdict::ConversionError:
            PrintErr(QStringLiteral("row %1: ").arg(row) + ConversionErrorMessage(text, row));
            ok = false;
            continue;
        case TCountVerdict::NotPositive:
            // Goes on to the checks below, so a refused count's low-count warning is printed
            // before its refusal.
            ok = false;
            break;
        }
        // The grid warns before it refuses, so a refused count below 50 is
        // warned about too.
        if (check.LowCount)
            PrintErr(QStringLiteral("row %1: ").arg(row) + LowCountWarningText());
        if (check.Verdict == TCountVerdict::NotPositive)
            PrintErr(QStringLiteral("row %1: ").arg(row) + NotPositiveMessage(text));
    }
    return ok;
}

// The name --stats takes and the JSON gives for a mode.
QString StatisticsOption(TStatisticsMode mode)
{
    // Any mode other than E112 is named classic.
    return mode == TStatisticsMode::E112 ? QStringLiteral("e112") : QStringLiteral("classic");
}

// Builds "settings", "results" and "texts" from the same panel line table PanelOutput uses. A
// line's ValueKey names its number and its TextKey names its formatted text. Lines not shown for
// the method are skipped, so intercept and planimetric runs have different keys.
QJsonObject JsonOutput(const TMeasurementSettings &s, const TInterceptResults &r, const TIntervalHistogram &h,
                       const TPanelTexts &texts)
{
    QJsonObject settings;
    QJsonObject results;
    QJsonObject labels;
    for (const TPanelLine &line : PanelLines()) {
        if (!line.ShownFor(s.Method))
            continue;
        const QString valueKey = QLatin1String(line.ValueKey);
        // The number is computed from the settings and results themselves, so JSON numbers do not
        // depend on the locale, while "texts" holds the locale-formatted strings.
        const double value = line.Value(s, r);
        if (line.Panel == TPanel::Settings)
            settings.insert(valueKey, value);
        else
            results.insert(valueKey, value);
        labels.insert(QLatin1String(line.TextKey), line.TextIn(texts));
    }
    settings.insert(QStringLiteral("Statistics"), StatisticsOption(s.Statistics));
    // Only a planimetric measurement names its method, so that an intercept
    // measurement's JSON reads as it always has.
    if (s.Method == TMeasurementMethod::Planimetric) {
        settings.insert(QStringLiteral("Method"), QStringLiteral("planimetric"));
        settings.insert(QStringLiteral("TestArea"), s.TestArea);
        settings.insert(QStringLiteral("TestAreaShape"), TestAreaShapeText(s.TestAreaShape));
    }
    settings.insert(QStringLiteral("TargetRA"), s.TargetRA);
    // Null where no line under the results would show a count: Classic
    // mode, below five samples, and when the evaluation found no answer.
    results.insert(QStringLiteral("FieldsNeeded"),
                   r.FieldsNeeded > 0 ? QJsonValue(r.FieldsNeeded) : QJsonValue(QJsonValue::Null));
    QJsonArray bins;
    // Bins 1 to BinCountTotal are emitted, so position 0 of the JSON array holds bin 1, and
    // BinCounts[0] is never written out.
    for (int b = 1; b <= BinCountTotal; ++b)
        bins.append(h.BinCounts[static_cast<size_t>(b)]);
    return QJsonObject{
        {QStringLiteral("settings"), settings},
        {QStringLiteral("results"), results},
        {QStringLiteral("histogram"),
         QJsonObject{{QStringLiteral("BinWidth"), h.BinWidth},
                     {QStringLiteral("BinCounts"), bins},
                     {QStringLiteral("LargestBinCount"), h.LargestBinCount}}},
        {QStringLiteral("texts"), labels},
    };
}

// E112 mode adds what the desktop program shows besides the panel lines: the
// statistics under the confidence level, as the reports write it, and the
// fields still needed at the end. Classic prints the panel lines alone.
QByteArray PanelOutput(const TPanelTexts &texts, const TMeasurementSettings &settings,
                       const TInterceptResults &results, const QLocale &locale)
{
    // Either extra text may be empty, and an empty one is not printed.
    const QString statistics = StatisticsSettingText(settings, locale);
    const QString method = MethodSettingText(settings);
    QString out;
    for (const TPanelLine &line : PanelLines()) {
        if (!line.ShownFor(settings.Method))
            continue;
        const QString &text = line.TextIn(texts);
        out += QLatin1String(line.Caption);
        if (!text.isEmpty())
            out += QLatin1Char(' ') + text;
        out += QLatin1Char('\n');
        // Both extra lines hang off the confidence level's line: statistics first, then method.
        if (!statistics.isEmpty() && qstrcmp(line.TextKey, "CLLabel") == 0)
            out += statistics + QLatin1Char('\n');
        if (!method.isEmpty() && qstrcmp(line.TextKey, "CLLabel") == 0)
            out += method + QLatin1Char('\n');
    }
    const QString fields = FieldsNeededText(settings, results, locale);
    if (!fields.isEmpty())
        out += fields + QLatin1Char('\n');
    // Encoded in the local 8-bit encoding, like everything else written here.
    return out.toLocal8Bit();
}

} // namespace

namespace {

// Which application object to make is decided before the parser can run, so
// the arguments are scanned for the options that need one by name. The
// parser takes long options with one dash as well as with two.
bool AnyOptionGiven(int argc, char *argv[], std::initializer_list<const char *> names)
{
    for (int i = 1; i < argc; ++i) {
        QByteArray arg(argv[i]);
        if (!arg.startsWith('-'))
            continue;
        // Strips two leading dashes or one, whichever is present.
        arg.remove(0, arg.startsWith("--") ? 2 : 1);
        const qsizetype equals = arg.indexOf('=');
        const QByteArray name = equals < 0 ? arg : arg.left(equals);
        for (const char *wanted : names) {
            if (name == wanted)
                return true;
        }
    }
    return false;
}

// Drawing a report or a graph needs the drawing module and its QApplication
// on the offscreen platform; plain evaluation stays with the cheaper
// QCoreApplication.
bool NeedsGui(int argc, char *argv[])
{
    return AnyOptionGiven(argc, argv, {"pdf", "graph"});
}

// Reading a micrograph needs QtGui, hence the micrograph module and its
// QGuiApplication.
bool NeedsMicrograph(int argc, char *argv[])
{
    return AnyOptionGiven(argc, argv, {"micrograph"});
}

// A module sits beside vorb-cli in the build tree and in its library folder
// once installed. vorb-cli's own place is asked of the system, since there is
// no application object to ask yet: which application to make depends on the
// module. Its entry point returns a table of type T.
template <typename T>
const T *LoadModule(const char *argv0, const QString &baseName, const char *symbol, QString *error)
{
    // RunningProgramPath works from argv0 because QCoreApplication::applicationDirPath is not
    // available yet.
    const QString program = RunningProgramPath(argv0);
    const QDir here = QFileInfo(program).dir();
    const QString name = ModuleFileName(baseName);
    QString path;
    // The first candidate that exists wins: the program's own folder first, then
    // VORB_CLI_MODULE_DIR relative to it.
    for (const QString &candidate :
         {here.filePath(name), here.filePath(QStringLiteral(VORB_CLI_MODULE_DIR "/") + name)}) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        *error = QStringLiteral("%1 is missing beside %2").arg(name, program);
        return nullptr;
    }
    // Never unloaded: the application object it makes lives to the end.
    QLibrary module(path);
    using TEntry = const T *(*)();
    // resolve loads the library on demand. A load or symbol failure gives a null entry and
    // QLibrary's error string.
    const auto entry = reinterpret_cast<TEntry>(module.resolve(symbol));
    if (!entry) {
        *error = QStringLiteral("cannot load %1: %2").arg(path, module.errorString());
        return nullptr;
    }
    const T *table = entry();
    // A null table and a version other than T::CurrentVersion are refused with the same message.
    if (!table || table->Version != T::CurrentVersion) {
        *error = QStringLiteral("%1 does not belong to this vorb-cli").arg(path);
        return nullptr;
    }
    return table;
}

// Qt's note that it picked a runtime folder of its own is noise to a script
// reading standard error; everything else still goes through.
void QuietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    PrintErr(qFormatLogMessage(type, context, message));
}

} // namespace

namespace {

// --open: the measurement as the main window's Open would show it. The
// counts were checked when they were typed, so they are taken as they are,
// without the count check's warnings again.
int OpenReport(const QString &path, TOptions *options, TCliSession *session)
{
    // The report is read in the locale already chosen by --locale or the system.
    TReadReport report;
    TReopenedMeasurement measurement;
    TReportReadError error;
    // A failure either to read the file or to rebuild the measurement is refused with status 2,
    // naming the path.
    if (!ReadReportFile(path, &report, &error, options->Locale)
        || !ReopenMeasurement(report, options->Locale, &measurement, &error))
        return Refuse(QStringLiteral("%1: %2").arg(path, error.Message()));
    // A discrepancy is printed on stderr, but the run goes on.
    if (!measurement.Discrepancy.isEmpty())
        PrintErr(QStringLiteral("vorb-cli: %1: %2").arg(path, measurement.Discrepancy));
    session->Operator = report.Operator;
    session->Specimen = report.Specimen;
    session->Comments = report.Comments;
    options->Start = report.StartTime;
    // Replaces every setting read from the command line so far with the report's own.
    options->Settings = measurement.Settings;
    // Cleared so that the counts come only from the report. CheckCounts is not run on them
    // afterwards.
    options->CountLines.clear();
    for (const QString &cell : measurement.CountTexts)
        options->CountLines << cell;
    return Proceed;
}

// Returns Proceed, 0 after --help, or 2 after any refusal. Its checks run in order: cross-option
// conflicts, locale, numeric values, method-specific options, session texts, outputs, then --open
// or the counts.
int ParseArguments(TOptions *options, TCliSession *session)
{
    QCommandLineParser parser;
    // Lets "-line" mean "--line", the same rule AnyOptionGiven applies when choosing the
    // application.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions are left empty because Usage() is written by hand.
    const QCommandLineOption lineOption(QStringLiteral("line"), QString(), QStringLiteral("MM"));
    const QCommandLineOption magOption(QStringLiteral("mag"), QString(), QStringLiteral("X"));
    const QCommandLineOption clOption(QStringLiteral("cl"), QString(), QStringLiteral("PCT"));
    const QCommandLineOption statsOption(QStringLiteral("stats"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption targetOption(QStringLiteral("target-ra"), QString(), QStringLiteral("PCT"));
    const QCommandLineOption methodOption(QStringLiteral("method"), QString(), QStringLiteral("M"));
    const QCommandLineOption areaOption(QStringLiteral("area"), QString(), QStringLiteral("MM2"));
    const QCommandLineOption areaShapeOption(QStringLiteral("area-shape"), QString(), QStringLiteral("S"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption countsOption(QStringLiteral("counts"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption jsonOption(QStringLiteral("json"));
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption specimenOption(QStringLiteral("specimen"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption commentOption(QStringLiteral("comment"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption startOption(QStringLiteral("start"), QString(), QStringLiteral("TIME"));
    const QCommandLineOption reportOption(QStringLiteral("report"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption graphOption(QStringLiteral("graph"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption withGraphOption(QStringLiteral("with-graph"));
    const QCommandLineOption csvOption(QStringLiteral("csv"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption openOption(QStringLiteral("open"), QString(), QStringLiteral("REPORT"));
    const QCommandLineOption summaryOption(QStringLiteral("summary"));
    parser.addOptions({lineOption, magOption, clOption, localeOption, countsOption, jsonOption, helpOption,
                       operatorOption, specimenOption, commentOption, startOption, reportOption, pdfOption,
                       graphOption, withGraphOption, csvOption, openOption, summaryOption});
    parser.addOptions({statsOption, targetOption, methodOption, areaOption, areaShapeOption});
    // The micrograph and log options are registered so the parser accepts them.
    // ReadMicrographOptions and ReadLogRunOptions read them later.
    parser.addOptions(MicrographOptions());
    parser.addOptions(LogRunOptions());

    // parse() is used instead of process() so that an error here gives status 2 with this
    // program's own usage text.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser.errorText());
    // --help wins over every later check; only a parse error comes before it.
    if (parser.isSet(helpOption)) {
        PrintOut(Usage().toLocal8Bit());
        return 0;
    }
    if (parser.isSet(summaryOption)) {
        // A batch of files: nothing else but the locale applies to it.
        for (const QString &name : parser.optionNames()) {
            if (name != QLatin1String("summary") && name != QLatin1String("locale"))
                return UsageError(QStringLiteral("--summary takes no --%1").arg(name));
        }
        if (parser.positionalArguments().isEmpty())
            return UsageError(QStringLiteral("--summary needs at least one report"));
        options->SummaryPaths = parser.positionalArguments();
    } else if (!parser.positionalArguments().isEmpty()) {
        return UsageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    }
    if (parser.isSet(openOption)) {
        // The report is the whole measurement; a second source of any part
        // of it would leave one of them silently unused.
        for (const QCommandLineOption &part : {countsOption, lineOption, magOption, clOption, operatorOption,
                                               specimenOption, commentOption, startOption, methodOption,
                                               areaOption, areaShapeOption}) {
            // The error names the first conflicting option in this list's order.
            if (parser.isSet(part))
                return UsageError(
                    QStringLiteral("--open and --%1 cannot be used together").arg(part.names().first()));
        }
    }
    if (parser.isSet(withGraphOption) && !parser.isSet(pdfOption))
        return UsageError(QStringLiteral("--with-graph needs --pdf"));
    // --comment is not in this list because it is meant to be repeated.
    for (const QCommandLineOption &single : {lineOption, magOption, clOption, localeOption, countsOption,
                                             operatorOption, specimenOption, startOption, reportOption, pdfOption,
                                             graphOption, statsOption, targetOption, csvOption, openOption,
                                             methodOption, areaOption, areaShapeOption}) {
        if (parser.values(single).size() > 1)
            return UsageError(QStringLiteral("--%1 is given more than once").arg(single.names().first()));
    }

    // The system locale is the starting point; TRunRecords restores the previous default when the
    // run ends.
    options->Locale = QLocale::system();
    if (parser.isSet(localeOption)) {
        const QString name = parser.value(localeOption);
        const QLocale locale(name);
        // QLocale falls back to C for a name it does not know. So an unknown name is told apart by
        // comparing with C, while "C" and "POSIX" themselves are let through.
        if (locale == QLocale::c() && name != QLatin1String("C") && name != QLatin1String("POSIX"))
            return Refuse(QStringLiteral("--locale: unknown locale '%1'").arg(name));
        options->Locale = locale;
    }
    // Later code that uses a default-constructed QLocale now formats in the chosen locale.
    QLocale::setDefault(options->Locale);
    // Summary mode stops here, before any measurement option is read.
    if (!options->SummaryPaths.isEmpty())
        return Proceed;

    QString error;
    if (parser.isSet(lineOption)
        && !ReadPositive(QStringLiteral("line"), parser.value(lineOption), options->Locale,
                         &options->Settings.TestLineLength, &error))
        return Refuse(error);
    if (parser.isSet(magOption)
        && !ReadPositive(QStringLiteral("mag"), parser.value(magOption), options->Locale,
                         &options->Settings.Magnification, &error))
        return Refuse(error);
    if (parser.isSet(clOption)) {
        const QString text = parser.value(clOption);
        double level = 0;
        // The multiplier itself is not kept; the call only checks that the level has one.
        long double k = 0;
        // A number ConfidenceMultiplier has no multiplier for is refused with the same message as
        // text that is not a number.
        if (!TextToFloat(text, options->Locale, &level) || !ConfidenceMultiplier(level, &k))
            return Refuse(QStringLiteral("--cl: the confidence level must be 67, 95, 99 or 99.9, not '%1'")
                              .arg(text));
        options->Settings.ConfidenceLevel = level;
    }
    if (parser.isSet(statsOption)) {
        const QString mode = parser.value(statsOption);
        // The names are compared through StatisticsOption so they stay the same as the JSON
        // output's. "classic" leaves the setting unchanged.
        if (mode == StatisticsOption(TStatisticsMode::E112))
            options->Settings.Statistics = TStatisticsMode::E112;
        else if (mode != StatisticsOption(TStatisticsMode::Classic))
            return Refuse(QStringLiteral("--stats: the statistics must be classic or e112, not '%1'").arg(mode));
    }
    if (parser.isSet(targetOption)) {
        const QString text = parser.value(targetOption);
        double target = 0;
        if (!TextToFloat(text, options->Locale, &target))
            return Refuse(QStringLiteral("--target-ra: '%1' is not a valid floating point value").arg(text));
        // The bounds are exclusive and the test is negated: 0, 100 and NaN are refused, while 99.9
        // is accepted.
        if (!(target > 0 && target < 100))
            return Refuse(QStringLiteral("--target-ra: the %RA target must be greater than 0 and less than 100, "
                                         "not '%1'")
                              .arg(text));
        options->Settings.TargetRA = target;
    }
    if (parser.isSet(methodOption)) {
        const QString method = parser.value(methodOption);
        if (method == QLatin1String("planimetric"))
            options->Settings.Method = TMeasurementMethod::Planimetric;
        else if (method != QLatin1String("intercept"))
            return Refuse(
                QStringLiteral("--method: the method must be intercept or planimetric, not '%1'").arg(method));
    }
    // Decided after --method is read, and used for every check below that belongs to one method
    // only.
    const bool planimetric = options->Settings.Method == TMeasurementMethod::Planimetric;
    // An option of the other method would be silently unused.
    if (planimetric && parser.isSet(lineOption))
        return UsageError(QStringLiteral("--line belongs to the intercept method; the planimetric one takes --area"));
    for (const QCommandLineOption &option : {areaOption, areaShapeOption}) {
        if (!planimetric && parser.isSet(option))
            return UsageError(QStringLiteral("--%1 needs --method planimetric").arg(option.names().first()));
    }
    // --pattern is a micrograph option, so it is checked by its name here.
    if (planimetric && parser.isSet(QStringLiteral("pattern")))
        return UsageError(QStringLiteral("--pattern belongs to the intercept method; the planimetric one counts "
                                         "grains on its test area, shaped by --area-shape"));
    if (planimetric) {
        // The planimetric default area is set here and for planimetric only; --area may then
        // overwrite it.
        options->Settings.TestArea = 5000;
        if (parser.isSet(areaOption)
            && !ReadPositive(QStringLiteral("area"), parser.value(areaOption), options->Locale,
                             &options->Settings.TestArea, &error))
            return Refuse(error);
        if (parser.isSet(areaShapeOption)) {
            const QString shape = parser.value(areaShapeOption);
            // Shape names come from TestAreaShapeText, the same text the JSON output writes.
            // "circle" keeps the default shape.
            if (shape == TestAreaShapeText(TTestAreaShape::Rectangle))
                options->Settings.TestAreaShape = TTestAreaShape::Rectangle;
            else if (shape != TestAreaShapeText(TTestAreaShape::Circle))
                return Refuse(
                    QStringLiteral("--area-shape: the shape must be circle or rectangle, not '%1'").arg(shape));
        }
    }
    options->Json = parser.isSet(jsonOption);

    // value() gives an empty string for an option that is not set, so the session texts are empty
    // by default.
    session->Operator = parser.value(operatorOption);
    session->Specimen = parser.value(specimenOption);
    session->Comments = parser.values(commentOption);
    // Operator and specimen share the length limit and the single-line rule. Comments are checked
    // for line breaks only.
    for (const auto &[option, text] : {std::pair{QStringLiteral("operator"), session->Operator},
                                       std::pair{QStringLiteral("specimen"), session->Specimen}}) {
        if (text.size() > SessionTextLimit)
            return Refuse(QStringLiteral("--%1 takes at most %2 characters").arg(option).arg(SessionTextLimit));
        if (HasLineBreak(text))
            return Refuse(QStringLiteral("--%1 takes one line of text, without a line break").arg(option));
    }
    for (const QString &comment : std::as_const(session->Comments)) {
        if (HasLineBreak(comment))
            return Refuse(QStringLiteral("--comment takes one line of text, without a line break; give "
                                         "--comment once for each line"));
    }
    // The time is taken during parsing, before any evaluation.
    options->Start = QDateTime::currentDateTime();
    if (parser.isSet(startOption)) {
        // The format requires every field, so a time without seconds gives an invalid result and
        // is refused.
        options->Start = QDateTime::fromString(parser.value(startOption), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!options->Start.isValid())
            return Refuse(QStringLiteral("--start: '%1' is not a time of the form YYYY-MM-DDTHH:MM:SS")
                              .arg(parser.value(startOption)));
    }
    options->ReportPath = parser.value(reportOption);
    // Both options would write to stdout, which can hold only one of them.
    if (options->ReportPath == QLatin1String("-") && options->Json)
        return UsageError(QStringLiteral("--json and --report - would both write to standard output"));
    options->PdfPath = parser.value(pdfOption);
    options->GraphPath = parser.value(graphOption);
    bool usage = false;
    // The usage flag tells whether the error is a usage error or a bad value. Whether --counts was
    // given is passed in too.
    if (!ReadMicrographOptions(parser, options->Locale, parser.isSet(countsOption), &options->Micrograph, &error,
                               &usage))
        return usage ? UsageError(error) : Refuse(error);
    // The test areas are the planimetric method's patterns and no other's.
    if (options->Micrograph.Enabled && planimetric)
        options->Micrograph.Kind = options->Settings.TestAreaShape == TTestAreaShape::Rectangle
                                       ? TPatternKind::TestRectangle
                                       : TPatternKind::TestCircle;
    else if (IsAreaPattern(options->Micrograph.Kind))
        return UsageError(QStringLiteral("--pattern: test areas need --method planimetric"));
    if (!ReadLogRunOptions(parser, &options->Log, &error))
        return UsageError(error);
    options->WithGraph = parser.isSet(withGraphOption);
    options->CsvPath = parser.value(csvOption);
    // Like the check above: stdout can take only one of the CSV, the JSON or the report.
    if (options->CsvPath == QLatin1String("-") && (options->Json || options->ReportPath == QLatin1String("-")))
        return UsageError(QStringLiteral("--csv - and --json or --report - would both write to standard output"));

    // --open is handled after every other check, so the report is read only once the options are
    // known to be consistent.
    if (parser.isSet(openOption))
        return OpenReport(parser.value(openOption), options, session);

    // Without --counts the list stays empty and CheckCounts passes trivially.
    if (parser.isSet(countsOption) && !ReadCountLines(parser.value(countsOption), &options->CountLines, &error))
        return Refuse(error);
    // The refusals were already printed row by row, so only the status is left to give.
    if (!CheckCounts(options->CountLines, options->Locale))
        return 2;
    return Proceed;
}

// The micrograph's fields, and with --suggest the counts they give, checked
// as the grid checks a count handed to it.
int PlaceFields(TOptions *options, const TCliMicrographModule *module, TCliMicrographRun *run,
                const QString &moduleError)
{
    // A null module means loading failed, and moduleError holds the reason.
    if (!module)
        return Refuse(QStringLiteral("cannot read micrographs: ") + moduleError);
    TCliMicrograph &micrograph = options->Micrograph;
    QString error;
    const bool planimetric = options->Settings.Method == TMeasurementMethod::Planimetric;
    // The size is the test area in mm² for planimetric runs or the test line in mm otherwise. The
    // module gets it along with the magnification.
    const double size = planimetric ? options->Settings.TestArea : options->Settings.TestLineLength;
    if (!module->PlaceFields(run, size, options->Settings.Magnification, &micrograph, &error))
        return Refuse(error);
    if (micrograph.Suggest) {
        // Replaces any counts read earlier: field k's suggestion becomes row k.
        options->CountLines = SuggestedCountLines(micrograph, options->Locale);
        for (int i = 0; i < micrograph.Fields.size(); ++i) {
            const QVector<QPointF> &leftOut = micrograph.Fields[i].LeftOut;
            if (leftOut.isEmpty())
                continue;
            QStringList where;
            for (const QPointF &p : leftOut)
                where.append(QStringLiteral("(%1, %2)").arg(std::round(p.x())).arg(std::round(p.y())));
            PrintErr(QStringLiteral("field %1: %2 left out, touching an annotation: at %3")
                         .arg(i + 1)
                         .arg(leftOut.size() == 1 ? QStringLiteral("1 grain") : QStringLiteral("%1 grains").arg(leftOut.size()),
                              where.join(QStringLiteral(", "))));
        }
        // The grid refuses a count of 0, and its row stays empty.
        for (int i = 0; i < options->CountLines.size(); ++i) {
            // Row and field numbers are the same, so the single argument fills both %1 places,
            // e.g. "row 3 … field 3".
            if (options->CountLines[i].isEmpty())
                PrintErr((planimetric ? QStringLiteral("row %1: no grains were found on field %1; the row stays empty")
                                      : QStringLiteral("row %1: no boundary crossings were found on field %1; the row "
                                                       "stays empty"))
                             .arg(i + 1));
        }
        // The suggested counts get the same warnings and refusals a typed count would.
        if (!CheckCounts(options->CountLines, options->Locale))
            return 2;
    }
    return Proceed;
}

// Fills the process-wide records as the desktop program would and evaluates
// them; the row messages go to standard error.
int Evaluate(const TOptions &options, const TCliSession &session)
{
    // Rows are numbered from 1. Rows past the list keep the cleared state TRunRecords left them
    // in.
    TSampleCounts &counts = SampleCounts();
    for (int i = 0; i < options.CountLines.size(); ++i)
        counts.SetCount(i + 1, options.CountLines[i]);

    MeasurementSettings = options.Settings;
    // Points at the caller's session. TRunRecords clears this pointer again when the run ends.
    SessionInfo.Source = &session;
    SessionInfo.StartTime = options.Start;

    // Reset together with the other records when the run ends, so this hook does not outlive the
    // run.
    EvaluationHooks.RowMessage = [](const QString &message) { PrintErr(message); };
    // Only ECalculationError is turned into status 2 here.
    try {
        EvaluateCounts();
    } catch (const ECalculationError &e) {
        return Refuse(QStringLiteral("the results cannot be computed: %1").arg(e.Message()));
    }
    return Proceed;
}

// Tries each requested output in turn and carries on after a failed file, so later outputs are
// still written, with status 1. Failing to produce the report bytes or the CSV bytes returns 2 at
// once. The stdout content is written last.
int WriteOutputs(const TOptions &options, const TCliSession &session, const TCliDrawing *drawing,
                 const QString &drawingError, const TCliMicrographModule *micrographModule,
                 const TCliMicrographRun *micrographRun)
{
    // Built once and used by both the JSON and the panel output.
    const TPanelTexts texts = PanelTexts(MeasurementSettings, InterceptResults, options.Locale);
    const bool reportToStdout = options.ReportPath == QLatin1String("-");
    int status = 0;
    if (!options.ReportPath.isEmpty() || !options.PdfPath.isEmpty()) {
        // Built once from the records and used by both the text report and the PDF.
        const TReportData report = ReportDataFromRecords(options.Locale);
        if (reportToStdout) {
            QByteArray bytes;
            if (!TextReportBytes(report, &bytes))
                return Refuse(QStringLiteral("unable to write the report"));
            PrintOut(bytes);
        } else if (!options.ReportPath.isEmpty() && !SaveTextReport(options.ReportPath, report)) {
            PrintErr(QStringLiteral("vorb-cli: Unable to save the results as file ") + options.ReportPath);
            status = 1;
        }
        // A PDF was asked for but the drawing module did not load, so its load error is printed.
        if (!options.PdfPath.isEmpty() && !drawing) {
            PrintErr(QStringLiteral("vorb-cli: Unable to print the results into %1: %2")
                         .arg(options.PdfPath, drawingError));
            status = 1;
        } else if (!options.PdfPath.isEmpty()
                   && !(options.WithGraph ? drawing->PrintReportWithGraphToPdf(report, InterceptResults,
                                                                               IntervalHistogram, options.PdfPath)
                                          : drawing->PrintReportToPdf(report, options.PdfPath))) {
            PrintErr(QStringLiteral("vorb-cli: Unable to print the results into ") + options.PdfPath);
            status = 1;
        }
    }
    if (!options.GraphPath.isEmpty()) {
        // Starts from the load error, so a missing module is reported with that reason.
        QString graphError = drawingError;
        if (!drawing
            || !drawing->SaveGraph(InterceptResults, IntervalHistogram, MeasurementSettings.Method, session.Specimen,
                                   options.GraphPath,
                                   &graphError)) {
            PrintErr(QStringLiteral("vorb-cli: ") + graphError);
            status = 1;
        }
    }
    if (options.Micrograph.Enabled && !options.Micrograph.OverlayPath.isEmpty()) {
        QString overlayError;
        // The module pointer is used only for a micrograph run, where PlaceFields has already
        // refused a null module.
        if (!micrographModule->WriteOverlay(micrographRun, options.Micrograph, &overlayError)) {
            PrintErr(QStringLiteral("vorb-cli: ") + overlayError);
            status = 1;
        }
    }
    if (options.Micrograph.Enabled && !options.Micrograph.BoundariesPath.isEmpty()) {
        QString boundariesError;
        if (!micrographModule->WriteBoundaries(micrographRun, options.Micrograph, &boundariesError)) {
            PrintErr(QStringLiteral("vorb-cli: ") + boundariesError);
            status = 1;
        }
    }
    const bool csvToStdout = options.CsvPath == QLatin1String("-");
    if (!options.CsvPath.isEmpty()) {
        QByteArray csv;
        // The CSV is built from the settings, the results and the counts.
        if (!CsvReportBytes(MeasurementSettings, InterceptResults, SampleCounts(), options.Locale, &csv))
            return Refuse(QStringLiteral("unable to write the CSV"));
        if (csvToStdout) {
            PrintOut(csv);
        } else if (!SaveFileWhole(options.CsvPath, csv)) {
            PrintErr(QStringLiteral("vorb-cli: Unable to save the results as file ") + options.CsvPath);
            status = 1;
        }
    }
    // When the report or the CSV goes to stdout, nothing else is written there.
    if (reportToStdout || csvToStdout) {
        // The report (or the CSV) is standard output's only content.
    } else if (options.Json) {
        QJsonObject json = JsonOutput(MeasurementSettings, InterceptResults, IntervalHistogram, texts);
        if (options.Micrograph.Enabled)
            AddMicrographJson(options.Micrograph, &json);
        // Written as indented JSON; with a micrograph, the "micrograph" and "fields" members are
        // added first.
        PrintOut(QJsonDocument(json).toJson(QJsonDocument::Indented));
    } else {
        PrintOut(PanelOutput(texts, MeasurementSettings, InterceptResults, options.Locale));
    }
    // Flushes, then checks ferror to catch a write failure on stdout. Such a failure gives status
    // 1 even when every file was written.
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : status;
}

} // namespace

namespace {

// A run starts from the records of a program just started and leaves no
// pointer to its own locals behind, so that a second run in the same
// process gives what a fresh vorb-cli would.
class TRunRecords
{
public:
    // Installs QuietMessages and keeps the previous handler. m_locale is declared first, so it
    // takes the default locale before m_handler is set and before ParseArguments changes that
    // default.
    TRunRecords()
        : m_handler(qInstallMessageHandler(QuietMessages))
    {
        Reset();
    }
    // Clears the records, then puts back the default locale and the message handler that were in
    // place when the run began.
    ~TRunRecords()
    {
        Reset();
        QLocale::setDefault(m_locale);
        qInstallMessageHandler(m_handler);
    }
    TRunRecords(const TRunRecords &) = delete;
    TRunRecords &operator=(const TRunRecords &) = delete;

private:
    // Resets every global the evaluation reads or writes: counts, settings, results, histogram,
    // session and hooks.
    static void Reset()
    {
        SampleCounts().Clear();
        ResetSettings();
        ResetResults();
        IntervalHistogram = TIntervalHistogram{};
        SessionInfo = TSessionInfo{};
        EvaluationHooks = TEvaluationHooks{};
    }

    // The default locale at construction, which the destructor restores.
    QLocale m_locale;
    QtMessageHandler m_handler;
};

} // namespace

// Returns the process exit status. Every branch returns at once on a status other than Proceed.
int RunCli(int argc, char *argv[])
{
    // Declared first so it is destroyed last, after the micrograph run and the application.
    const TRunRecords records;
    std::unique_ptr<QCoreApplication> app;
    // Without the module the text outputs still work; the drawn ones then
    // fail with its reason.
    QString drawingError;
    // Loaded only when --pdf or --graph appears. If loading fails, drawing stays null and
    // drawingError keeps the reason for the outputs that need it.
    const TCliDrawing *drawing =
        NeedsGui(argc, argv) ? LoadModule<TCliDrawing>(argv[0], QStringLiteral("vorb-cli-draw"),
                                                       VORB_CLI_DRAWING_SYMBOL, &drawingError)
                             : nullptr;
    QString micrographError;
    const TCliMicrographModule *micrographModule =
        NeedsMicrograph(argc, argv)
            ? LoadModule<TCliMicrographModule>(argv[0], QStringLiteral("vorb-cli-micrograph"),
                                               VORB_CLI_MICROGRAPH_SYMBOL, &micrographError)
            : nullptr;
    // The offscreen platform is set unless the user has chosen one through QT_QPA_PLATFORM.
    if (drawing || micrographModule) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The drawing module's QApplication serves the micrograph too.
        app.reset(drawing ? drawing->CreateApplication(argc, argv) : micrographModule->CreateApplication(argc, argv));
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // The micrograph's image and boundary map of this run, freed before
    // the application that their pictures need.
    const std::unique_ptr<TCliMicrographRun, void (*)(TCliMicrographRun *)> micrographRun(
        micrographModule ? micrographModule->NewRun() : nullptr,
        micrographModule ? micrographModule->FreeRun : [](TCliMicrographRun *) {});

    // A log command runs before option parsing and receives the drawing module and its load error.
    if (IsLogCommand())
        return RunLogCommand(drawing, drawingError);
    TOptions options;
    TCliSession session;
    // Fills the options and the session, or gives the status to return.
    int status = ParseArguments(&options, &session);
    if (status != Proceed)
        return status;
    // Each record goes to stdout and each failure to stderr. The status is 1 if any report failed
    // or stdout had an error.
    if (!options.SummaryPaths.isEmpty()) {
        const int failed = WriteSummary(
            options.SummaryPaths, [](const QByteArray &row) { PrintOut(row); },
            [](const TSummaryFailure &failure) { PrintErr(failure.Message()); },
            options.Locale);
        std::fflush(stdout);
        return failed > 0 || std::ferror(stdout) ? 1 : 0;
    }
    // Field placement comes before evaluation because --suggest supplies the counts.
    if (options.Micrograph.Enabled) {
        status = PlaceFields(&options, micrographModule, micrographRun.get(), micrographError);
        if (status != Proceed)
            return status;
    }
    // Evaluation needs the counts and settings that parsing, or the suggestions, left in the
    // options.
    status = Evaluate(options, session);
    if (status != Proceed)
        return status;
    status = WriteOutputs(options, session, drawing, drawingError, micrographModule, micrographRun.get());
    // The outputs first: a failing log never costs a report.
    if (options.Log.Enabled)
        status = qMax(status, RecordRun(options.Log, options.ReportPath, options.PdfPath, options.CsvPath));
    return status;
}
