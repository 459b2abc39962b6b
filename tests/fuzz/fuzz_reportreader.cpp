// The report reader over arbitrary bytes: it never crashes, a refusal names
// a line inside the file and says why, and whatever it accepts is exactly
// what the writer writes for what was read (so nothing is read loosely).
// A report whose results follow from its counts reopens to the same bytes.

#include "reports/reportreader.h"
#include "reports/textreport.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QByteArray>
#include <QLocale>

#include <cstddef>
#include <cstdint>

namespace {

// The bytes as the writer would put the same lines: no byte-order mark,
// CR LF after every line.
QByteArray Normalised(QByteArray bytes, int *lines)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QByteArray out;
    *lines = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (end < bytes.size() && stop > start && bytes.at(stop - 1) == '\r')
            --stop;
        out += bytes.mid(start, stop - start);
        out += "\r\n";
        ++*lines;
        start = next;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany)};
    if (size > static_cast<std::size_t>(MaxReportBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    int lines = 0;
    const QByteArray normal = Normalised(bytes, &lines);

    TReadReport report;
    TReportReadError error;
    if (!ReadReport(bytes, &report, &error, locales[size % 2])) {
        FUZZ_CHECK(!error.Reason.isEmpty(), "a refusal says why");
        FUZZ_CHECK(error.Line >= 0 && error.Line <= lines + 1, "a refusal names a line of the file or the one after");
        return 0;
    }
    QByteArray again;
    FUZZ_CHECK(TextReportBytes(ReportDataAsRead(report), &again), "what was read can be written");
    FUZZ_CHECK(again == normal, "what was read writes the same bytes");

    TReopenedMeasurement reopened;
    if (ReopenMeasurement(report, report.Locale, &reopened, &error)) {
        QByteArray saved;
        FUZZ_CHECK(TextReportBytes(reopened.Report, &saved), "a reopened measurement can be saved");
        if (reopened.Discrepancy.isEmpty() && reopened.RowMessages.isEmpty())
            FUZZ_CHECK(saved == normal, "a report whose results follow from its counts saves the same bytes");
    } else {
        FUZZ_CHECK(!error.Reason.isEmpty(), "a failed evaluation says why");
    }
    return 0;
}
