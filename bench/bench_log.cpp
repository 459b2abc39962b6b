// The measurement log: the History window over 100,000 logged measurements
// (opening, filtering) and vorb-cli --import of 5,000 reports against
// --summary over the same files. Prints one table with the targets; asserts
// nothing.
//
//   bench_log [MEASUREMENTS [REPORTS]]   (default 100000 and 5000)
//   VORB_BENCH_KEEP=1 keeps the files it made and says where.

#include "benchreports.h"
#include "benchtimes.h"

#include "dialogs/historyform.h"
#include "platform/measurementlog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

void Line(const char *what, const TTimes &times, const char *target)
{
    std::printf("%-48s %9.1f ms %9.1f ms %12s\n", what, times.Wall, times.Cpu, target);
}

TLogEntry Entry(int i)
{
    TLogEntry e;
    e.Operator = QStringLiteral("Operator %1").arg(i % 13);
    e.Specimen = QStringLiteral("Grade %1 heat %2").arg(i % 40).arg(i);
    if (i % 3 == 0)
        e.Comments = {QStringLiteral("Etched in 2% nital for 10 s.")};
    e.StartTime = QDateTime(QDate(2020, 1, 1).addDays(i / 50), QTime(8, 0).addSecs(i % 36000));
    e.Settings = TMeasurementSettings{95, 100, 100};
    for (int row = 1; row <= 10; ++row)
        e.Counts.emplace_back(row, 40 + (i + row * 7) % 30);
    e.Results.SampleCount = 10;
    e.Results.MeanUm = 18 + (i % 50) * 0.1;
    e.Results.StdDeviationUm = 2;
    e.Results.ConfIntervalUm = 1.4;
    e.Results.RelAccuracyPct = 7.5;
    e.Results.GrainSizeG = 8 + (i % 50) * 0.01;
    e.Path = QStringLiteral("/lab/reports/%1/VRB%2.TXT").arg(i / 1000).arg(i);
    e.Sha256 = Sha256Hex(QByteArray::number(i));
    return e;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int measurements = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int reportCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    QTemporaryDir dir;
    // VORB_BENCH_KEEP=1 leaves the reports and logs behind, for a profiler
    // to run vorb-cli over them again.
    if (qEnvironmentVariableIsSet("VORB_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "kept in %s\n", qPrintable(dir.path()));
    }
    TLogLocation location;
    location.SqlitePath = dir.filePath(QStringLiteral("history.sqlite"));
    {
        TMeasurementLog log(location);
        std::vector<TLogEntry> batch;
        for (int i = 0; i < measurements; ++i) {
            batch.push_back(Entry(i));
            if (batch.size() == 10000 || i + 1 == measurements) {
                if (!log.RecordAll(batch)) {
                    std::fprintf(stderr, "%s\n", qPrintable(log.Error()));
                    return 1;
                }
                batch.clear();
            }
        }
    }

    // The desktop program opens and checks its log once, when the main
    // window is up; that check is timed on its own.
    constexpr int Runs = 5;
    const TTimes check = MedianMs(Runs, [&] {
        TMeasurementLog fresh(location);
        fresh.Open();
    });
    TMeasurementLog log(location);
    if (!log.Open()) {
        std::fprintf(stderr, "%s\n", qPrintable(log.Error()));
        return 1;
    }
    // Ctrl+H to the table on screen: the window made, its rows counted and
    // the first page read, shown and painted once.
    const TTimes open = MedianMs(Runs, [&] {
        THistoryForm form;
        form.SetLog(&log);
        form.show();
        QApplication::processEvents();
    });
    THistoryForm form;
    form.SetLog(&log);
    form.show();
    QApplication::processEvents();
    // One keystroke in the specimen filter, and in the free text, to the
    // repainted table; a text that matches nothing scans the whole log.
    int keystroke = 0;
    const char *texts[] = {"grade 1", "grade 17", "heat 9", "nital", "no such heat"};
    const TTimes filterSpecimen = MedianMs(Runs * 2, [&] {
        form.SpecimenEdit->setText(QLatin1String(texts[keystroke++ % 3]));
        QApplication::processEvents();
    });
    form.SpecimenEdit->clear();
    const TTimes filterText = MedianMs(Runs * 2, [&] {
        form.TextEdit->setText(QLatin1String(texts[keystroke++ % 5]));
        QApplication::processEvents();
    });
    form.TextEdit->clear();
    QApplication::processEvents();
    // The end of the log brought into view: the deepest page read.
    bool bottom = false;
    const TTimes toEnd = MedianMs(Runs, [&] {
        if (bottom)
            form.Table->scrollToTop();
        else
            form.Table->scrollToBottom();
        bottom = !bottom;
        QApplication::processEvents();
    });

    // --import against --summary, as processes over the same files.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QStringList paths;
    for (int i = 0; i < reportCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("VRB%1.TXT").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        const QByteArray report = GeneratedReport(i, english);
        if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size())
            return 1;
        paths << path;
    }
    auto cli = [](const QStringList &arguments) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(VORB_CLI_PATH), arguments);
        process.waitForFinished(-1);
        return process.exitCode();
    };
    // The two take turns, so that a neighbour's burst of work on a shared
    // machine falls on both alike; each import starts a log of its own.
    constexpr int CliRuns = 5;
    int importStatus = 0;
    std::vector<TTimes> summaries;
    std::vector<TTimes> imports;
    for (int run = 0; run < CliRuns; ++run) {
        summaries.push_back(MedianMs(1, [&] { cli(QStringList{QStringLiteral("--summary")} + paths); }));
        const QString db = dir.filePath(QStringLiteral("import%1.sqlite").arg(run));
        imports.push_back(MedianMs(1, [&] {
            importStatus |= cli(QStringList{QStringLiteral("--db"), db, QStringLiteral("--import")} + paths);
        }));
    }
    auto median = [](std::vector<TTimes> runs) {
        TTimes times;
        std::sort(runs.begin(), runs.end(), [](const TTimes &a, const TTimes &b) { return a.Wall < b.Wall; });
        times.Wall = runs[runs.size() / 2].Wall;
        std::sort(runs.begin(), runs.end(), [](const TTimes &a, const TTimes &b) { return a.Cpu < b.Cpu; });
        times.Cpu = runs[runs.size() / 2].Cpu;
        return times;
    };
    const TTimes summary = median(summaries);
    const TTimes import = median(imports);

    std::printf("Measurement log: %d measurements in SQLite, %d reports; medians\n", measurements, reportCount);
    // The machine may be shared; its load says how far the figures can be trusted.
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %d cores\n", load[0], load[1], load[2], QThread::idealThreadCount());
    std::printf("%-48s %12s %12s %12s\n", "", "wall clock", "CPU", "target");
    Line("Log opened and checked (once per run)", check, "-");
    Line("History window opens (count, page, first paint)", open, "300 ms");
    Line("History filters by specimen (one keystroke)", filterSpecimen, "50 ms");
    Line("History filters by free text (one keystroke)", filterText, "50 ms");
    Line("History scrolls to the end and back", toEnd, "-");
    Line("vorb-cli --summary of the reports", summary, "");
    Line("vorb-cli --import of the same reports", import, "2x --summary");
    const double ratio = import.Wall / summary.Wall;
    std::printf("%-48s %9.2fx %11.2fx %12s %s\n", "  --import / --summary", ratio, import.Cpu / summary.Cpu,
                "2x", ratio <= 2 ? "met" : "missed");
    return importStatus == 0 ? 0 : 1;
}
