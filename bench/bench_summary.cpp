// The batch summary over thousands of saved reports, against cat reading the
// same files: how much of the time is the reading and evaluating, how much
// the file system. Prints one table; asserts nothing.
//
//   bench_summary [REPORTS]   (default 5000)

#include "benchdata.h"
#include "benchreports.h"
#include "benchtimes.h"

#include "core/stats.h"
#include "reports/reportdata.h"
#include "reports/reportreader.h"
#include "reports/summary.h"
#include "reports/textreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Takes the report count from the first argument, or 5000 without one; std::max turns zero,
    // negative or non-numeric input (atoi gives 0) into 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);

    QTemporaryDir dir;
    QStringList paths;
    QList<QByteArray> contents;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        // Names are padded to five digits, so report 42 becomes VRB00042.TXT.
        const QString path = dir.filePath(QStringLiteral("VRB%1.TXT").arg(i, 5, 10, QLatin1Char('0')));
        // Half the batch written under de_DE: the reader must find the
        // locale of each.
        const QByteArray report = GeneratedReport(i, i < count / 2 ? english : german);
        QFile file(path);
        // A failed open or a short write stops the run with status 1 before anything is timed.
        if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        bytes += report.size();
        paths << path;
        // The bytes are kept so that the in-memory run reads exactly what was written, without the
        // file system.
        contents << report;
    }

    constexpr int Runs = 5;
    // A single cat process gets every path and its output goes to the null device; CpuMs counts
    // its CPU time through RUSAGE_CHILDREN once waitForFinished has returned.
    const TTimes cat = MedianMs(Runs, [&paths] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("cat"), paths);
        process.waitForFinished(-1);
    });
    int failures = 0;
    qint64 summaryBytes = 0;
    // Each run resets summaryBytes and overwrites failures, so the printed totals are those of the
    // last run, not sums over five; the failure callback ignores the details.
    auto summary = [&](const QLocale &preferred) -> TTimes {
        return MedianMs(Runs, [&] {
            summaryBytes = 0;
            failures = WriteSummary(paths, [&summaryBytes](const QByteArray &row) { summaryBytes += row.size(); },
                                    [](const TSummaryFailure &) {}, preferred);
        });
    };
    const TTimes fromEnglish = summary(english);
    // The same summary as before, with only the locale tried first changed, so the two lines
    // differ only in that first choice.
    const TTimes fromC = summary(QLocale::c());
    const TTimes readOnly = MedianMs(Runs, [&] {
        TReadReport report;
        TReportReadError error;
        QLocale preferred = english;
        for (const QString &path : paths) {
            // After each successful read, that report's locale is passed as the preferred one for
            // the next file; a failed read keeps the previous one.
            if (ReadReportFile(path, &report, &error, preferred))
                preferred = report.Locale;
        }
    });

    // The same loop over the bytes held in memory; the gap to the file run is the cost of opening
    // and reading the files.
    const TTimes inMemory = MedianMs(Runs, [&] {
        TReadReport report;
        TReportReadError error;
        QLocale preferred = english;
        for (const QByteArray &content : contents) {
            if (ReadReport(content, &report, &error, preferred))
                preferred = report.Locale;
        }
    });

    std::printf("%d reports, %lld bytes, median of %d runs; summary %lld bytes, %d failed\n", count,
                static_cast<long long>(bytes), Runs, static_cast<long long>(summaryBytes), failures);
    std::printf("%-44s %10s %10s %16s\n", "", "wall ms", "CPU ms", "CPU us/report");
    const auto line = [count](const char *what, const TTimes &t) {
        // Per-report CPU divides ms by the count: 2500 ms over 5000 reports prints 500.0 us.
        std::printf("%-44s %10.1f %10.1f %16.1f\n", what, t.Wall, t.Cpu, t.Cpu * 1000.0 / count);
    };
    line("cat of the same files", cat);
    line("read only, bytes in memory (ReadReport)", inMemory);
    line("read only, from the files (ReadReportFile)", readOnly);
    line("summary, en_US tried first", fromEnglish);
    line("summary, C locale tried first", fromC);
    // The exit status comes from the failure count of the last summary run, the one with the C
    // locale tried first.
    return failures == 0 ? 0 : 1;
}
