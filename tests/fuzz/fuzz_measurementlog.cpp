// The measurement log over arbitrary bytes as its SQLite file: opened,
// checked, counted, paged, filtered and written through the calls the
// History window and vorb-cli make. It ends; a file it refuses is moved aside
// with its bytes intact, never deleted; a failure names the file; and a log
// it accepts answers consistently and takes a new measurement.

#include "platform/measurementlog.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file the last input left behind goes, so that each input starts in
// an empty folder.
void Empty(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

TLogEntry NewEntry()
{
    TLogEntry e;
    e.Operator = QStringLiteral("Fuzz");
    e.Specimen = QStringLiteral("Heat 1");
    e.StartTime = QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5));
    e.Settings = TMeasurementSettings{95, 100, 100};
    e.Counts = {{1, 50}, {2, 60}};
    e.Results.SampleCount = 2;
    e.Results.MeanUm = 18;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Qt's SQL drivers are plugins, which need an application to be found.
    static int argc = 1;
    static char name[] = "fuzz_measurementlog";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid(), "a folder to work in");
    Empty(folder.path());

    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TLogLocation location;
    location.SqlitePath = folder.filePath(QStringLiteral("measurements.sqlite"));
    {
        QFile file(location.SqlitePath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "the input is written");
    }

    TMeasurementLog log(location);
    const bool opened = log.Open();
    if (!log.Notice().isEmpty()) {
        // Moved aside whole: some file beside the log holds the input's bytes.
        bool kept = false;
        for (const QFileInfo &info : QDir(folder.path()).entryInfoList(QDir::Files)) {
            if (info.fileName().startsWith(QLatin1String("measurements.sqlite.damaged-")))
                kept = kept || ReadAll(info.filePath()) == bytes;
        }
        FUZZ_CHECK(kept, "a refused file is moved aside with its bytes");
    }
    if (!opened) {
        FUZZ_CHECK(log.Error().contains(location.SqlitePath), "a failure names the file");
        FUZZ_CHECK(QFileInfo::exists(location.SqlitePath) || !log.Notice().isEmpty(),
                   "nothing is deleted");
        return 0;
    }

    // Whatever the file held, the answers agree with one another.
    qint64 total = -1;
    std::vector<TLogRow> all;
    if (log.CountRows(TLogFilter{}, &total) && log.Rows(&all)) {
        FUZZ_CHECK(total == static_cast<qint64>(all.size()), "the count is the rows' number");
        std::vector<TLogRow> page;
        if (log.Rows(TLogFilter{}, 1, 2, &page)) {
            FUZZ_CHECK(page.size() == std::min<size_t>(2, all.size() > 0 ? all.size() - 1 : 0),
                       "a page holds its share of the rows");
            for (size_t i = 0; i < page.size(); ++i)
                FUZZ_CHECK(page[i].Id == all[i + 1].Id, "a page is the rows at its offset");
        }
        TLogFilter filter;
        filter.Specimen = QStringLiteral("e");
        filter.Text = QStringLiteral("a");
        filter.From = QDate(2000, 1, 1);
        filter.To = QDate(2040, 1, 1);
        std::vector<TLogRow> some;
        qint64 counted = -1;
        if (log.Rows(filter, 0, -1, &some) && log.CountRows(filter, &counted))
            FUZZ_CHECK(counted == static_cast<qint64>(some.size()) && some.size() <= all.size(),
                       "a filter narrows and counts what it shows");
        std::vector<std::pair<int, double>> counts;
        if (!all.empty())
            log.Counts(all.front().Id, &counts);
        log.StoredSchemaVersion();
    }
    // A log that takes a measurement shows it afterwards.
    if (log.Record(NewEntry())) {
        TLogFilter mine;
        mine.Operator = QStringLiteral("fuzz");
        mine.From = QDate(2031, 1, 2);
        mine.To = QDate(2031, 1, 2);
        std::vector<TLogRow> rows;
        if (log.Rows(mine, 0, -1, &rows)) {
            bool found = false;
            for (const TLogRow &row : rows)
                found = found || (row.Specimen == QLatin1String("Heat 1") && row.Results.SampleCount == 2);
            FUZZ_CHECK(found, "a measurement recorded is found again");
        }
    } else {
        FUZZ_CHECK(log.Error().contains(location.SqlitePath), "a failure names the file");
    }
    return 0;
}
