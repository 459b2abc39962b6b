// Reading a saved report back: written, read and written again it gives the
// same bytes; a damaged report is refused with the first line that does not
// read; the CSV forms parse back under a strict reader.

#include "core/numfmt.h"
#include "core/samplecounts.h"
#include "core/stats.h"
#include "reportfixture.h"
#include "reports/csvreport.h"
#include "reports/reportreader.h"
#include "reports/summary.h"
#include "reports/textreport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <optional>

namespace {

// A measurement as an operator would type it into the grid and the New
// Measurement dialog.
struct TTyped
{
    // A locale name such as "de_DE". It sets the QLocale the report is written in and, in
    // roundTrip, the decimal sign the grid cells are typed with.
    QString Locale;
    // The settings are given in brace order: confidence level in percent, test line length in mm,
    // magnification, then optionally the statistics mode and the %RA target. csvReport reads {99,
    // 120, 250} back as exactly these three.
    TMeasurementSettings Settings;
    QStringList Counts; // grid rows from 1, "" for an empty row
    // Each entry is one comment line; roundTrip checks that empty and indented entries come back
    // unchanged.
    QStringList Comments;
    // damaged_data edits the operator and specimen lines by searching for these default texts, so
    // changing them breaks its rows.
    QString Operator = QStringLiteral("J. Smith");
    QString Specimen = QStringLiteral("Steel 1045");
    // The start is written as separate date and time lines in the report's locale forms, and
    // roundTrip compares it after reading.
    QDateTime Start = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
};

// The report Save writes for it: evaluated, the panels' texts made, the
// cells copied.
TReportData SavedReport(const TTyped &typed)
{
    // The data is built the way Save builds it: typed counts into a sample grid, that grid
    // evaluated into results, panel texts made from those results, then the header fields and the
    // cells copied in.
    TReportData data;
    data.Locale = QLocale(typed.Locale);
    // SetCount takes 1-based grid rows, so list index i goes to row i + 1; an empty string leaves
    // that row a gap.
    TSampleCounts counts;
    for (int i = 0; i < typed.Counts.size(); ++i)
        counts.SetCount(i + 1, typed.Counts.at(i));
    TInterceptResults results;
    TIntervalHistogram histogram;
    // The histogram is filled but not used afterwards. The results are evaluated in the report's
    // own locale, the same locale the cells were typed in.
    EvaluateCounts(typed.Settings, counts, results, histogram, TEvaluationHooks{}, data.Locale);
    // The panel texts come from the same results, so the saved texts and counts agree;
    // fixtureRoundTrip shows the "report says" text being compared against re-evaluated counts.
    SetPanelTexts(data, typed.Settings, results);
    data.Operator = typed.Operator;
    data.Specimen = typed.Specimen;
    data.Comments = typed.Comments;
    data.StartTime = typed.Start;
    // Every grid row is copied, empty rows included; after reading, roundTrip expects 0 for every
    // row that was not typed or was left empty.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        data.Counts[static_cast<size_t>(row - 1)] = counts.Count(row);
    return data;
}

QByteArray Bytes(const TReportData &data)
{
    // On a write failure this returns a fixed marker text instead of empty bytes, so a QCOMPARE
    // against good bytes fails visibly.
    QByteArray bytes;
    if (!TextReportBytes(data, &bytes))
        return QByteArray("<not written>");
    return bytes;
}

// Makes a deterministic count for each row from..to. Since 35 + (i * 37) % 61 lies between 35 and
// 95, every count is above 0 and they vary by row: i = 1 gives 72, i = 2 gives 48, i = 3 gives 85.
// A suffix such as ",5" or ".5" makes halves in a given locale's form.
QStringList Numbered(int from, int to, const QString &suffix = QString())
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(35 + (i * 37) % 61) + suffix;
    return out;
}

// A strict RFC 4180 reader: CR LF after every record, quotes only around a
// whole field, a quote inside doubled, the same number of fields in every
// record. Fails the test on anything else.
std::optional<QList<QStringList>> ParseCsv(const QByteArray &bytes)
{
    // Records parsed so far. Each new record must have as many fields as the first one.
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    // An empty input, or one not ending in CR LF, is refused at once. After this check the loop
    // can only run out of bytes right after a finished record.
    if (n == 0 || !bytes.endsWith("\r\n"))
        return std::nullopt;
    // Each pass reads one field and then the byte after it: a comma starts the next field, and CR
    // LF ends the record.
    while (i < n) {
        field.clear();
        // A quoted field runs to the next lone quote. A doubled quote adds one quote, and commas,
        // CR and LF inside are kept as text: the quoted bytes say ""hi"" read as say "hi".
        if (bytes.at(i) == '"') {
            ++i;
            for (;;) {
                // The input ended before a closing quote.
                if (i >= n)
                    return std::nullopt;
                if (bytes.at(i) == '"') {
                    if (i + 1 < n && bytes.at(i + 1) == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    // This skips the closing quote; the check below then requires a comma or CR LF
                    // right after it.
                    ++i;
                    break;
                }
                field += bytes.at(i++);
            }
        } else {
            // An unquoted field runs up to a comma, CR or LF. The field between two adjacent
            // commas ends at once as an empty text.
            while (i < n && bytes.at(i) != ',' && bytes.at(i) != '\r' && bytes.at(i) != '\n') {
                // In the strict form a quote may appear only around a whole field.
                if (bytes.at(i) == '"')
                    return std::nullopt;
                field += bytes.at(i++);
            }
        }
        // A fresh decoder is made for each field, so no decoding state carries from one field into
        // the next. A field that is not valid UTF-8 refuses the whole input.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(field);
        if (utf8.hasError())
            return std::nullopt;
        record << text;
        // A comma keeps the current record open for the next field.
        if (i < n && bytes.at(i) == ',') {
            ++i;
            continue;
        }
        // CR LF closes the record. Its field count is checked against the first record, so
        // "a,b\r\nc\r\n" is refused at the second record, which has 1 field against 2.
        if (i + 1 < n && bytes.at(i) == '\r' && bytes.at(i + 1) == '\n') {
            i += 2;
            if (!records.isEmpty() && records.first().size() != record.size())
                return std::nullopt;
            records << record;
            record.clear();
            continue;
        }
        // The record was not ended by CR LF or a comma.
        return std::nullopt; // a bare CR or LF, or text after a closing quote
    }
    // Every record here ended in CR LF, so none is half read.
    return records;
}

// Parses a field the way numbers are checked in this file, with the C locale. "8.42" reads, while
// "8,42" or an empty field gives NaN instead of a number.
double CsvDouble(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : std::nan("");
}

double Micrometres(double mm)
{
    // Converts millimetres to micrometres. The product is taken in long double and rounded once to
    // double, e.g. 0.0084210526 mm becomes 8.4210526 µm. All expected lengths in the CSV and
    // summary checks go through this.
    return static_cast<double>(static_cast<long double>(mm) * 1000.0L);
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    // Returns true only if the file opened for writing and every byte was written. QFile closes
    // the file when it goes out of scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Registers both types with Qt's meta-type system, so addColumn and QFETCH can carry them as test
// data.
Q_DECLARE_METATYPE(TTyped)
Q_DECLARE_METATYPE(TMicrographProvenance)

namespace {

// Each hash is 64 lower-case hex digits, the form the SHA-256 line must take:
// damagedMicrograph_data refuses upper-case digits and a hash two digits short.
const QString HashA = QStringLiteral("3f").repeated(32);
const QString HashB = QStringLiteral("0123456789abcdef").repeated(4);

// Builds an image from its file name, hash text, micrometres per pixel as text, the calibration's
// source text and its fields, in the aggregate's member order.
TProvenanceImage NamedImage(const QString &file, const QString &sha, const QString &um, const QString &source,
                            const QVector<TProvenanceField> &fields)
{
    return TProvenanceImage{file, sha, um, source, fields};
}

} // namespace

// Qt Test runs each private slot as one test. A slot named X_data fills the table of rows for slot
// X, which then runs once per row.
class TestReportReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void fixtureRoundTrip_data();
    void fixtureRoundTrip();
    void reopenInAnotherLocale();
    void settingsRoundedByTheReport();
    void damaged_data();
    void damaged();
    void damagedStatistics_data();
    void damagedStatistics();
    void startInADaylightSavingGap();
    void fileLimits();
    void micrographRoundTrip_data();
    void micrographRoundTrip();
    void damagedMicrograph_data();
    void damagedMicrograph();
    void csvRecordQuoting();
    void csvReport_data();
    void csvReport();
    void summaryWithAFailingFile();
    void summaryTextsAreNeverFormulas_data();
    void summaryTextsAreNeverFormulas();
};

// The rows cover saving and reading in different locales, gaps, a full grid, long and empty texts,
// large settings and both statistics modes. The reader locale often differs from the report's, to
// show that a report reads the same in any program locale.
void TestReportReader::roundTrip_data()
{
    QTest::addColumn<TTyped>("typed");
    QTest::addColumn<QString>("reader"); // the locale the reading program runs in

    // Confidence 95 %, a 100 mm test line and magnification 100.
    const TMeasurementSettings usual{95, 100, 100};
    QTest::newRow("en_US, three samples") << TTyped{"en_US", usual, {"57", "61.5", "49"}, {}} << "en_US";
    QTest::newRow("de_DE, five samples with halves and comments")
        << TTyped{"de_DE", {99, 80, 500}, {"57", "61,5", "49,5", "52", "60"}, {"Geätzt mit Nital", "Feld 2 unscharf"}}
        << "de_DE";
    // Numbered(1, 12, ",5") gives twelve halves in decimal-comma form, read by a program whose
    // decimal sign is the point.
    QTest::newRow("de_DE read by an en_US program")
        << TTyped{"de_DE", {99.9, 250, 200}, Numbered(1, 12, ",5"), {"erste Zeile"}} << "en_US";
    QTest::newRow("en_US read by the C locale") << TTyped{"en_US", {67, 100, 50}, Numbered(1, 7), {}} << "C";

    const QString longLine = QStringLiteral("Fields chosen at random across the whole section, ").repeated(8);
    QTest::newRow("comments with blank and long lines")
        << TTyped{"en_US", usual, Numbered(1, 6), {"", "first", "", longLine, "  indented", ""}} << "en_US";

    // Of the 30 rows, list indices 1, 4, 5, 17 and 28 are cleared, so rows 2, 5, 6, 18 and 29
    // become gaps.
    QStringList gaps = Numbered(1, 30);
    for (int i : {1, 4, 5, 17, 28})
        gaps[i] = QString();
    QTest::newRow("gaps in the rows") << TTyped{"de_DE", usual, gaps, {}} << "de_DE";
    // Eight empty rows lead, so the only count sits in row 9 and must come back in row 9.
    QTest::newRow("gap in row 1 and one sample at row 9")
        << TTyped{"en_US", usual, {"", "", "", "", "", "", "", "", "61.5"}, {}} << "en_US";
    // All 100 rows are filled, the range of rows the reader's messages name.
    QTest::newRow("100 samples, en_US") << TTyped{"en_US", usual, Numbered(1, 100, ".5"), {"full grid"}} << "en_US";
    QTest::newRow("100 samples, de_DE") << TTyped{"de_DE", {95, 120, 400}, Numbered(1, 100), {}} << "fr_FR";
    QTest::newRow("an empty grid") << TTyped{"en_US", usual, {}, {}} << "en_US";
    // The operator has exactly 30 characters. The specimen is 30 µ signs, two bytes each in UTF-8,
    // so it is 60 bytes yet still accepted: the limit counts characters.
    QTest::newRow("names of 30 characters, the most")
        << TTyped{"en_US", usual, {"57"}, {}, QStringLiteral("An operator of 30 characters.."),
                  QString(30, QChar(0x00B5))}
        << "en_US";
    // With four samples the report has no dispersion lines; damaged_data shows such lines are
    // refused below five samples.
    QTest::newRow("four samples: no dispersion lines") << TTyped{"en_US", usual, Numbered(1, 4), {}} << "en_US";

    // A 1234560 mm test line and magnification 2500000, which the row name says are shown in
    // exponent form, read back in a de_DE program.
    TTyped big{"en_US", {95, 1234560, 2500000}, Numbered(1, 5), {}};
    QTest::newRow("settings in exponent form") << big << "de_DE";
    // Magnification 1 on a 100000 mm line gives very long intercepts, so the grain size falls
    // below 0.
    TTyped negativeG{"en_US", {95, 100000, 1}, {"1", "1.5", "2", "1", "1"}, {}};
    QTest::newRow("grain size below 0 (M-)") << negativeG << "en_US";

    // A late-evening start, which tests the 12-hour clock form.
    TTyped evening{"en_US", usual, Numbered(1, 5), {}};
    evening.Start = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58));
    QTest::newRow("12-hour clock at night, year 2031") << evening << "en_US";
    TTyped hk{"zh_HK", usual, Numbered(1, 5), {}};
    hk.Start = QDateTime(QDate(2026, 12, 1), QTime(13, 5, 9));
    QTest::newRow("zh_HK: AM/PM before the hour") << hk << "en_US";
    QTest::newRow("ar_EG: Arabic digits and decimal sign")
        << TTyped{"ar_EG", usual, {"57", "61.5", "49", "52", "60"}, {}} << "en_US";
    QTest::newRow("C locale: month names, 24-hour clock") << TTyped{"C", usual, Numbered(1, 5, ".5"), {}} << "de_DE";
    QTest::newRow("fr_CH: points in numbers and dates") << TTyped{"fr_CH", usual, Numbered(1, 5, ".5"), {}} << "fr_FR";
    QTest::newRow("fa_IR: Persian digits") << TTyped{"fa_IR", usual, Numbered(1, 6, ".5"), {}} << "en_US";
    // The operator holds quotes, a comma and non-ASCII letters; the empty specimen must read back
    // as empty.
    TTyped operatorText{"en_US", usual, Numbered(1, 3), {}};
    operatorText.Operator = QStringLiteral("Ünal \"Jo\", Ω");
    operatorText.Specimen = QString();
    QTest::newRow("non-ASCII operator, empty specimen") << operatorText << "en_US";

    // E112 mode writes its statistics line, whose target is in the locale's
    // number form; reading it back restores the mode and the target.
    const TMeasurementSettings e112{95, 100, 100, TStatisticsMode::E112, 10};
    QTest::newRow("E112, seven samples") << TTyped{"en_US", e112, {"40", "50", "50", "50", "80", "60", "55"}, {}}
                                         << "en_US";
    QTest::newRow("E112, de_DE target 12,5 read by an en_US program")
        << TTyped{"de_DE", {99, 80, 500, TStatisticsMode::E112, 12.5}, Numbered(1, 12, ",5"), {"Kommentar"}}
        << "en_US";
    // With only three samples, E112 mode and its target must still come back, because roundTrip
    // compares Statistics and TargetRA in every row.
    QTest::newRow("E112 below five samples") << TTyped{"en_US", {67, 100, 50, TStatisticsMode::E112, 5},
                                                       Numbered(1, 3), {}}
                                             << "en_US";
    QTest::newRow("E112, a target met by a full grid")
        << TTyped{"fr_CH", {99.9, 100, 100, TStatisticsMode::E112, 0.5}, Numbered(1, 100), {}} << "fr_FR";
}

void TestReportReader::roundTrip()
{
    QFETCH(TTyped, typed);
    QFETCH(QString, reader);
    // The grid cells are typed in the report's locale.
    for (QString &count : typed.Counts)
        count.replace(QLatin1Char('.'), QLocale(typed.Locale).decimalPoint());
    // These bytes are the reference: every later write in this test must give exactly them.
    const QByteArray saved = Bytes(SavedReport(typed));

    TReadReport report;
    TReportReadError error;
    // The reader runs in the reader locale, yet every value must equal what was typed in the
    // report's own locale.
    QVERIFY2(ReadReport(saved, &report, &error, QLocale(reader)), qPrintable(error.Message()));
    QCOMPARE(report.Operator, typed.Operator);
    QCOMPARE(report.Specimen, typed.Specimen);
    QCOMPARE(report.StartTime, typed.Start);
    QCOMPARE(report.Settings.ConfidenceLevel, typed.Settings.ConfidenceLevel);
    // Every setting here is one the report shows in full.
    QCOMPARE(report.Settings.TestLineLength, typed.Settings.TestLineLength);
    QCOMPARE(report.Settings.Magnification, typed.Settings.Magnification);
    QCOMPARE(report.Settings.Statistics, typed.Settings.Statistics);
    QCOMPARE(report.Settings.TargetRA, typed.Settings.TargetRA);
    // The statistics line is written only in E112 mode; a classic report must not contain it at
    // all.
    QCOMPARE(saved.contains("\r\n  Statistics: "), typed.Settings.Statistics == TStatisticsMode::E112);
    // Every grid row is checked. Rows past the typed list and empty rows must read as 0; the rest
    // as the typed text parsed in the report's locale, so de_DE "61,5" gives 61.5.
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row) {
        const QString typedCount = row <= typed.Counts.size() ? typed.Counts.at(row - 1) : QString();
        double expected = 0;
        if (!typedCount.isEmpty())
            QVERIFY(TextToFloat(typedCount, QLocale(typed.Locale), &expected));
        QCOMPARE(report.Counts[static_cast<size_t>(row - 1)], expected);
    }

    // Written again as read, and reopened in the locale it was saved in.
    QCOMPARE(Bytes(ReportDataAsRead(report)), saved);
    // Reopening in the saved locale must find no discrepancy between the panels and the counts,
    // report no row message, and save the same bytes again.
    TReopenedMeasurement reopened;
    QVERIFY2(ReopenMeasurement(report, QLocale(typed.Locale), &reopened, &error), qPrintable(error.Message()));
    QCOMPARE(reopened.Discrepancy, QString());
    QCOMPARE(reopened.RowMessages, QStringList());
    QCOMPARE(Bytes(reopened.Report), saved);
    // The grid's cells read as the typed counts in the program's locale.
    for (int i = 0; i < typed.Counts.size(); ++i) {
        const QString cell = reopened.CountTexts[static_cast<size_t>(i)];
        // A gap must stay an empty cell, and a filled cell must parse in the report's locale to
        // the count that was read.
        QCOMPARE(cell.isEmpty(), typed.Counts.at(i).isEmpty());
        double value = 0;
        QVERIFY(cell.isEmpty() || TextToFloat(cell, QLocale(typed.Locale), &value));
        QCOMPARE(value, report.Counts[static_cast<size_t>(i)]);
    }

    // The same bytes with LF line ends and a byte-order mark read alike.
    QByteArray edited = "\xEF\xBB\xBF" + saved;
    // Every CR LF becomes a lone LF. Writing the read data still gives saved, so the reader
    // accepts LF line ends and the mark, and the writer restores the original form.
    edited.replace("\r\n", "\n");
    TReadReport again;
    QVERIFY2(ReadReport(edited, &again, &error, QLocale(reader)), qPrintable(error.Message()));
    QCOMPARE(Bytes(ReportDataAsRead(again)), saved);
}

void TestReportReader::fixtureRoundTrip_data()
{
    // The counts are put into the fixture's table while its results stay the same.
    QTest::addColumn<QStringList>("counts");
    // The discrepancy column holds the text reopening must give; empty means none.
    QTest::addColumn<QString>("discrepancy");

    // The same counts the fixture's results were written for, so no discrepancy.
    QTest::newRow("three samples") << QStringList{"57", "61.5", "49"} << QString();
    // The fixture's results were written for three samples; reopening
    // evaluates what the table holds and says where that differs.
    QTest::newRow("a gap") << QStringList{"57", "61.5", "", "50"}
                           << "Total Intercepts: the report says \"167.5\", its counts and settings give \"168.5\"";
    // The "a gap" row above totals 57 + 61.5 + 50 = 168.5 against 57 + 61.5 + 49 = 167.5. In this
    // row, 61.25 goes into a table of one decimal, so the counts read back no longer total the
    // 167.5 of the results.
    QTest::newRow("counts rounded by the table")
        << QStringList{"57", "61.25", "49"}
        << "Total Intercepts: the report says \"167.5\", its counts and settings give \"167.3\"";
    // An empty grid gives an empty sample text against the "3" of the results.
    QTest::newRow("an empty grid") << QStringList{}
                                   << "Samples: the report says \"3\", its counts and settings give \"\"";
}

void TestReportReader::fixtureRoundTrip()
{
    QFETCH(QStringList, counts);
    QFETCH(QString, discrepancy);
    TReportData data = ThreeSampleReport();
    SetCounts(data, counts);
    const QByteArray saved = Bytes(data);

    TReadReport report;
    TReportReadError error;
    // Reading in the C locale still yields data that writes back to the same bytes, even where
    // counts and results disagree.
    QVERIFY2(ReadReport(saved, &report, &error, QLocale::c()), qPrintable(error.Message()));
    QCOMPARE(Bytes(ReportDataAsRead(report)), saved);
    TReopenedMeasurement reopened;
    QVERIFY(ReopenMeasurement(report, data.Locale, &reopened, &error));
    QCOMPARE(reopened.Discrepancy, discrepancy);
    // Only when the counts match the results is the reopened report compared byte for byte.
    if (discrepancy.isEmpty())
        QCOMPARE(Bytes(reopened.Report), saved);
}

void TestReportReader::reopenInAnotherLocale()
{
    // A de_DE report opened by an en_US program becomes an en_US
    // measurement: cells as an en_US operator types them, the same values.
    const TTyped typed{"de_DE", {95, 100, 100}, {"57", "61,5", "", "49,5", "52", "60"}, {"Kommentar"}};
    TReadReport report;
    TReportReadError error;
    // The report is read and reopened under en_US: both the reader locale and the grid locale
    // differ from the report's de_DE.
    QVERIFY(ReadReport(Bytes(SavedReport(typed)), &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)));
    TReopenedMeasurement reopened;
    QVERIFY(ReopenMeasurement(report, QLocale(QLocale::English, QLocale::UnitedStates), &reopened, &error));
    // CountTexts is indexed from 0, so [1] is row 2, typed "61,5", and [2] is the gap in row 3.
    QCOMPARE(reopened.CountTexts[1], QStringLiteral("61.5"));
    QCOMPARE(reopened.CountTexts[2], QString());
    QCOMPARE(reopened.CountTexts[3], QStringLiteral("49.5"));
    QCOMPARE(reopened.Discrepancy, QString());

    // The expected report is the same measurement as an en_US operator would type it: the locale
    // switched and each decimal comma made a point.
    TTyped english = typed;
    english.Locale = QStringLiteral("en_US");
    for (QString &count : english.Counts)
        count.replace(QLatin1Char(','), QLatin1Char('.'));
    // Reopening rewrites the report in the program's locale, so its bytes equal a fresh en_US
    // save, not the de_DE original.
    QCOMPARE(Bytes(reopened.Report), Bytes(SavedReport(english)));
}

void TestReportReader::settingsRoundedByTheReport()
{
    // The report shows the test line in whole mm: 100.4 comes back as 100
    // and the results move, which reopening says.
    const TTyped typed{"en_US", {95, 100.4, 100}, Numbered(1, 6), {}};
    TReadReport report;
    TReportReadError error;
    QVERIFY(ReadReport(Bytes(SavedReport(typed)), &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)));
    // Only the shown whole-mm value, 100, comes back, along with its label text.
    QCOMPARE(report.Settings.TestLineLength, 100.0);
    QCOMPARE(report.SettingsTexts.TestLineLabel, QStringLiteral("100 mm"));
    TReopenedMeasurement reopened;
    QVERIFY(ReopenMeasurement(report, QLocale(QLocale::English, QLocale::UnitedStates), &reopened, &error));
    // Six samples on 100.4 mm gave 602.4 mm, shown as 602. The read 100 mm gives 6 × 100 = 600, so
    // reopening names the Total Line Length line.
    QCOMPARE(reopened.Discrepancy,
             QStringLiteral("Total Line Length: the report says \"602 mm\", its counts and settings give \"600 mm\""));
}

void TestReportReader::damaged_data()
{
    // `from` is either a text to find or a marker. "<all>" replaces the whole file, "<end>"
    // appends, and a text ending in "<rest>" cuts the report where that text starts and puts `to`
    // in place of it and everything after.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");

    // Each row replaces the first occurrence of `from` in a good five-sample
    // en_US report (line numbers below refer to it).
    QTest::newRow("empty file") << QByteArray("<all>") << QByteArray() << "line 1: the report ends; expected \"Vorb's Method\"";
    // Lines of other text ended by LF fail on the content of the first line.
    QTest::newRow("another text file") << QByteArray("<all>") << QByteArray("hello\nworld\n")
                                       << "line 1: expected \"Vorb's Method\"";
    // Six bytes with embedded zeros are refused as not UTF-8 before any content check.
    QTest::newRow("UTF-16") << QByteArray("<all>") << QByteArray("\xff\xfeV\0o\0", 6)
                            << "line 1: the line is not UTF-8 text";
    QTest::newRow("cut short") << QByteArray("SETTINGS\r\n<rest>") << QByteArray("SETTINGS\r\n")
                               << "line 12: the report ends; expected \"  Confidence Level: \"";
    QTest::newRow("a line missing") << QByteArray("  Magnification: 100\r\n") << QByteArray()
                                    << "line 13: expected \"  Magnification: \"";
    QTest::newRow("invalid UTF-8") << QByteArray("J. Smith") << QByteArray("J. Sm\xe9th")
                                   << "line 6: the line is not UTF-8 text";
    QTest::newRow("a UTF-8 sequence cut off at the line's end")
        << QByteArray("J. Smith\r\n") << QByteArray("J. Smith\xc3\r\n") << "line 6: the line is not UTF-8 text";
    // The New Measurement dialog would cut a longer name, and a line break
    // is no name: reopened and saved, neither would come back as it was.
    QTest::newRow("an operator of 31 characters")
        << QByteArray("J. Smith") << QByteArray("J. Smith, metallography lab 12b")
        << "line 6: the operator is 31 characters long; the program takes at most 30";
    QTest::newRow("a specimen of 31 characters")
        << QByteArray("Steel 1045") << QByteArray("Steel 1045, transverse, etched 2")
        << "line 7: the specimen is 32 characters long; the program takes at most 30";
    QTest::newRow("a CR in the operator") << QByteArray("J. Smith") << QByteArray("J.\rSmith")
                                          << "line 6: the operator holds a line break";
    // The inserted bytes are the line separator the row names; the reader treats it as a line
    // break too.
    QTest::newRow("a line separator in the specimen") << QByteArray("Steel 1045") << QByteArray("Steel\xe2\x80\xa8" "1045")
                                                      << "line 7: the specimen holds a line break";
    // The date text is found as the en_US save writes it; a trailing letter makes it a date in no
    // form.
    QTest::newRow("a date of no locale") << QByteArray("3/7/26") << QByteArray("3/7/26x")
                                         << "line 8: \"3/7/26x\" is not a date in the report's forms";
    // 1 << 20 bytes of '7' replace the date. The message quotes only the first 37 characters, then
    // "...", so a huge field cannot flood the error.
    QTest::newRow("a megabyte where the date belongs")
        << QByteArray("3/7/26") << QByteArray(1 << 20, '7')
        << "line 8: \"" + QString(37, QLatin1Char('7')) + "...\" is not a date in the report's forms";
    // A date written in the right form but naming a day that does not exist is refused as well.
    QTest::newRow("no such day") << QByteArray("3/7/26") << QByteArray("2/30/26")
                                 << "line 8: \"2/30/26\" is not a date in the report's forms";
    QTest::newRow("a time of no locale") << QByteArray("2:05:09 PM") << QByteArray("25:05:09")
                                         << "line 9: \"25:05:09\" is not a time in the report's forms";
    // A Comments line with nothing after its label is refused, since the writer leaves the line
    // out when there are no comments.
    QTest::newRow("comments without text")
        << QByteArray("  Time: 2:05:09 PM\r\n") << QByteArray("  Time: 2:05:09 PM\r\n  Comments: \r\n")
        << "line 10: the comments hold no text; a report without comments has no such line";
    QTest::newRow("a comment line not indented")
        << QByteArray("  Time: 2:05:09 PM\r\n") << QByteArray("  Time: 2:05:09 PM\r\n  Comments: a\r\nb\r\n")
        << "line 11: expected an empty line or a comment line indented by 12 blanks";
    QTest::newRow("magnification not a number") << QByteArray("Magnification: 100") << QByteArray("Magnification: 1OO")
                                                << "line 13: \"1OO\" is not a magnification in the report's forms";
    // The magnification must be in the exact form the writer uses: "100.0" has the same value but
    // is refused.
    QTest::newRow("magnification with decimals the report never writes")
        << QByteArray("Magnification: 100") << QByteArray("Magnification: 100.0")
        << "line 13: \"100.0\" is not a magnification in the report's forms";
    QTest::newRow("magnification 0") << QByteArray("Magnification: 100") << QByteArray("Magnification: 0")
                                     << "line 13: the magnification must be greater than 0, not \"0\"";
    QTest::newRow("test line without its unit") << QByteArray("Test Line: 100 mm") << QByteArray("Test Line: 100")
                                                << "line 14: \"100\" is not a test line in the report's forms";
    // A report in en_US must use the point throughout, so a comma form is refused.
    QTest::newRow("a decimal comma among decimal points")
        << QByteArray("Total Intercepts: 279.5") << QByteArray("Total Intercepts: 279,5")
        << "line 19: \"279,5\" is not a total of intercepts in the report's forms";
    // The panel's confidence level must equal the settings' 95.0%.
    QTest::newRow("confidence levels differ")
        << QByteArray("  Samples: 5\r\n  Confidence Level: 95.0%") << QByteArray("  Samples: 5\r\n  Confidence Level: 99.0%")
        << "line 18: expected the confidence level of the settings, \"95.0%\"";
    QTest::newRow("dispersion below five samples") << QByteArray("Samples: 5") << QByteArray("Samples: 4")
                                                   << "line 22: expected no standard deviation below 5 samples";
    // The standard error's unit is changed from um to mm, which the reader refuses in that place.
    QTest::newRow("lengths in two units") << QByteArray(" um\r\n  Relative Error") << QByteArray(" mm\r\n  Relative Error")
                                          << "line 23: \"0.70 mm\" is not a standard error in the report's forms";
    // The header must match exactly; one blank less fails.
    QTest::newRow("the table's header") << QByteArray("Sample   Count    Sample") << QByteArray("Sample  Count    Sample")
                                        << "line 30: expected \"Sample   Count    Sample   Count    Sample   Count    Sample   Count\"";
    QTest::newRow("a count that is not a number") << QByteArray("  52.0") << QByteArray("  5x.0")
                                                  << "line 32: the count of sample 4, \"5x.0\", is not a number with one decimal";
    // " 61.50" keeps the width of "  61.5", so only the two decimals are wrong.
    QTest::newRow("a count with two decimals") << QByteArray("  61.5") << QByteArray(" 61.50")
                                               << "line 32: the count of sample 2, \"61.50\", is not a number with one decimal";
    QTest::newRow("a count of 0") << QByteArray("  52.0") << QByteArray("   0.0")
                                  << "line 32: the count of sample 4 must be greater than 0, not \"0.0\"";
    // The same width with the blanks moved to the right, so only the alignment is wrong.
    QTest::newRow("a count not right-aligned") << QByteArray("  52.0") << QByteArray("52.0  ")
                                               << "line 32: the count of sample 4 is not right-aligned in 10 places";
    // Sample numbers must appear in order, each right-aligned in its place.
    QTest::newRow("a sample number changed") << QByteArray("   4  ") << QByteArray("   7  ")
                                             << "line 32: expected sample 4 as \"   4\"";
    // "<end>" appends a line after the last table line.
    QTest::newRow("a line after the table") << QByteArray("<end>") << QByteArray("more\r\n")
                                            << "line 33: expected the end of the report after the table";
    // Sample 5 keeps its number, but its count is replaced by blanks.
    QTest::newRow("the last sample without a count")
        << QByteArray("       5      60.0    ") << QByteArray("       5") + QByteArray(18, ' ')
        << "line 31: sample 5 ends the table but has no count";
    QTest::newRow("a blank after a table line") << QByteArray("      60.0    \r\n") << QByteArray("      60.0     \r\n")
                                                << "line 31: expected 4 blanks to end the line after sample 5";
    // A tab in place of the first of the four closing blanks is refused.
    QTest::newRow("a tab for the blanks after the last sample")
        << QByteArray("      60.0    \r\n") << QByteArray("      60.0\t   \r\n")
        << "line 31: expected 4 blanks after sample 5";
    QTest::newRow("a stray blank") << QByteArray("  Specimen: Steel 1045\r\n") << QByteArray("  Specimen: Steel 1045\r\n ")
                                   << "line 8: expected \"  Date: \"";
}

void TestReportReader::damaged()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);

    // A good five-sample en_US report, the one every row's search text and line number refers to.
    const TTyped typed{"en_US", {95, 100, 100}, {"57", "61.5", "49", "52", "60"}, {}};
    const QByteArray good = Bytes(SavedReport(typed));
    QByteArray bytes = good;
    // "<all>" stands for the whole file, so `to` replaces it entirely.
    if (from == "<all>") {
        bytes = to;
    } else if (from == "<end>") {
        bytes += to;
    } else if (from.endsWith("<rest>")) {
        // chopped(6) drops the six-character "<rest>" marker. The report is then cut where the
        // remaining text starts, and `to` is appended.
        const QByteArray head = from.chopped(6);
        QVERIFY(bytes.contains(head));
        bytes = bytes.left(bytes.indexOf(head)) + to;
    } else {
        // Only the first occurrence is replaced. QVERIFY2 names the search text if it is missing,
        // since the row would then test nothing.
        const qsizetype at = bytes.indexOf(from);
        QVERIFY2(at >= 0, from.constData());
        bytes.replace(at, from.size(), to);
    }

    TReadReport report;
    // The sentinel operator shows that a failed read leaves the output as it was, with nothing
    // partly filled.
    report.Operator = QStringLiteral("untouched");
    TReportReadError error;
    // The read must fail in en_US with exactly the row's message, line number included.
    QVERIFY2(!ReadReport(bytes, &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)), bytes.constData());
    QCOMPARE(error.Message(), message);
    QCOMPARE(report.Operator, QStringLiteral("untouched"));
}

void TestReportReader::damagedStatistics_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");

    // Each row replaces the first occurrence of `from` in a good seven-sample
    // en_US report in E112 mode, whose statistics line is line 13.
    const QByteArray line = "  Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%\r\n";
    // A mode name the program does not know is refused; the message quotes the expected line start
    // up to the target.
    QTest::newRow("a mode the program does not know")
        << line << QByteArray("  Statistics: Classic\r\n")
        << "line 13: expected \"  Statistics: ASTM E112 (Student t, n-1), %RA target \"";
    QTest::newRow("the target not a number") << QByteArray("target 10.0%") << QByteArray("target 1O.0%")
                                             << "line 13: \"1O.0%\" is not a %RA target in the report's forms";
    QTest::newRow("the target without its percent sign") << QByteArray("target 10.0%") << QByteArray("target 10.0")
                                                         << "line 13: \"10.0\" is not a %RA target in the report's forms";
    // The target must have one decimal, like the written "10.0%".
    QTest::newRow("the target with two decimals") << QByteArray("target 10.0%") << QByteArray("target 10.00%")
                                                  << "line 13: \"10.00%\" is not a %RA target in the report's forms";
    // Targets above 100 and below 0 are well formed but out of range, and get their own message.
    QTest::newRow("a target above 100") << QByteArray("target 10.0%") << QByteArray("target 150.0%")
                                        << "line 13: the %RA target must be from 0 to 100, not \"150.0%\"";
    QTest::newRow("a negative target") << QByteArray("target 10.0%") << QByteArray("target -5.0%")
                                       << "line 13: the %RA target must be from 0 to 100, not \"-5.0%\"";
    QTest::newRow("the line after the magnification")
        << line + "  Magnification: 100\r\n" << "  Magnification: 100\r\n" + line
        << "line 14: expected \"  Test Line: \"";
    QTest::newRow("the line twice") << line << line + line << "line 14: expected \"  Magnification: \"";
}

void TestReportReader::damagedStatistics()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);

    // E112 mode with a 10 % target and seven samples.
    const TTyped typed{"en_US", {95, 100, 100, TStatisticsMode::E112, 10},
                       {"40", "50", "50", "50", "80", "60", "55"}, {}};
    QByteArray bytes = Bytes(SavedReport(typed));
    // Only the first occurrence of `from` is replaced, as in damaged.
    const qsizetype at = bytes.indexOf(from);
    QVERIFY2(at >= 0, from.constData());
    bytes.replace(at, from.size(), to);

    TReadReport report;
    report.Operator = QStringLiteral("untouched");
    TReportReadError error;
    QVERIFY2(!ReadReport(bytes, &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)), bytes.constData());
    QCOMPARE(error.Message(), message);
    QCOMPARE(report.Operator, QStringLiteral("untouched"));
}

void TestReportReader::startInADaylightSavingGap()
{
    // Written where 02:30 on 29 March 2026 exists, read in Berlin, where the
    // clocks skip it: the start keeps the written fields.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        QSKIP("needs the Europe/Berlin zone");
    // The caller's TZ is kept, including whether it was set at all, because qgetenv gives a null
    // array when it is unset; the exact value can then be restored.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C runtime re-read TZ before the report is read.
    tzset();
    TTyped typed{"en_US", {95, 100, 100}, Numbered(1, 5), {}};
    // The start is built in UTC, so it is a valid value. The report stores it as a plain date and
    // a 2:30 AM time, a wall-clock time the Berlin zone skips.
    typed.Start = QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0), Qt::UTC);
    const QByteArray saved = Bytes(SavedReport(typed));
    TReadReport report;
    TReportReadError error;
    // The result is kept, not asserted, so the zone is restored before any QVERIFY could return
    // from the test.
    const bool read = ReadReport(saved, &report, &error, QLocale(QLocale::English, QLocale::UnitedStates));
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();

    QVERIFY2(read, qPrintable(error.Message()));
    QVERIFY(saved.contains("  Date: 3/29/26\r\n  Time: 2:30:00 AM\r\n"));
    // Even read where that wall time does not exist, the start must be valid and keep the written
    // date and time.
    QVERIFY(report.StartTime.isValid());
    QCOMPARE(report.StartTime.date(), QDate(2026, 3, 29));
    QCOMPARE(report.StartTime.time(), QTime(2, 30, 0));
    QCOMPARE(Bytes(ReportDataAsRead(report)), saved);
}

void TestReportReader::fileLimits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A good report goes to a temporary file, which is removed with dir.
    const QByteArray good = Bytes(SavedReport({"en_US", {95, 100, 100}, Numbered(1, 5), {}}));
    const QString path = dir.filePath(QStringLiteral("VRB001.TXT"));
    QVERIFY(WriteFile(path, good));

    TReadReport report;
    TReportReadError error;
    QVERIFY2(ReadReportFile(path, &report, &error), qPrintable(error.Message()));
    // The fifth argument caps the file size. One byte under the file's size refuses it, and both
    // numbers appear in the message.
    QVERIFY(!ReadReportFile(path, &report, &error, QLocale(), good.size() - 1));
    QCOMPARE(error.Message(), QStringLiteral("the file holds %1 bytes; a report is never longer than %2")
                                  .arg(good.size())
                                  .arg(good.size() - 1));
    // A directory is refused as not a regular file.
    QVERIFY(!ReadReportFile(dir.path(), &report, &error));
    QCOMPARE(error.Message(), QStringLiteral("not a regular file"));
    QVERIFY(!ReadReportFile(dir.filePath(QStringLiteral("missing.txt")), &report, &error));
    QCOMPARE(error.Message(), QStringLiteral("the file does not exist"));
    // A device file of endless zeros is refused as not regular, without reading it to the end.
    // This check is skipped where the device does not exist.
    if (QFileInfo::exists(QStringLiteral("/dev/zero"))) {
        QVERIFY(!ReadReportFile(QStringLiteral("/dev/zero"), &report, &error));
        QCOMPARE(error.Message(), QStringLiteral("not a regular file"));
    }
}

void TestReportReader::micrographRoundTrip_data()
{
    QTest::addColumn<TTyped>("typed");
    QTest::addColumn<TMicrographProvenance>("micrograph");

    // In the first row, fields name rows 1, 3 and 5 with seeds from 0 up to 18446744073709551615,
    // the largest unsigned 64-bit value, which still reads; one more is refused in
    // damagedMicrograph_data.
    const TMeasurementSettings usual{95, 100, 100};
    // Rows 2 and 4 were typed: no field names them.
    QTest::newRow("one image, typed rows between")
        << TTyped{"en_US", usual, {"57", "61.5", "49", "52", "60"}, {}}
        << TMicrographProvenance{{NamedImage(QStringLiteral("/lab/steel 1045.tif"), HashA, QStringLiteral("0.5"),
                                             QStringLiteral("typed"),
                                             {{1, "circles", "42"}, {3, "circles", "18446744073709551615"},
                                              {5, "lines", "0"}})}};
    // The test patterns named here are the ones used for a planimetric measurement.
    QTest::newRow("a planimetric measurement's test areas")
        << TTyped{"en_US", usual, {"12", "14.5"}, {}}
        << TMicrographProvenance{{NamedImage(QStringLiteral("/lab/grains.png"), HashB, QStringLiteral("0.5"),
                                             QStringLiteral("typed"),
                                             {{1, "test circle", "5"}, {2, "test rectangle", "6"}})}};
    // Two images in one report. One file name has a comma, spaces and a µ; the other is a path
    // with backslashes. The calibrations are given as many-digit and exponent text.
    QTest::newRow("two images in de_DE, one name with a comma and a µ")
        << TTyped{"de_DE", {99, 80, 500}, {"57", "61,5", "49,5"}, {"Geätzt mit Nital"}}
        << TMicrographProvenance{
               {NamedImage(QStringLiteral("/lab/Probe 2, µm.png"), HashA, QStringLiteral("0.123456789"),
                           QStringLiteral("measured on the scale bar"), {{1, "line", "7"}, {2, "line", "9"}}),
                NamedImage(QStringLiteral("C:\\Bilder\\b.tif"), HashB, QStringLiteral("1e-05"),
                           QStringLiteral("read from the file"), {{3, "circles", "11"}})}};
    // UnknownHashText() takes the place of the hash, and the source is "not recorded"; both must
    // read back.
    QTest::newRow("an image changed after it was counted on, its source not recorded")
        << TTyped{"en_US", usual, {"57"}, {}}
        << TMicrographProvenance{{NamedImage(QStringLiteral("old.png"), UnknownHashText(), QStringLiteral("2.5"),
                                             QStringLiteral("not recorded"), {{1, "circles", "3"}})}};
}

void TestReportReader::micrographRoundTrip()
{
    QFETCH(TTyped, typed);
    QFETCH(TMicrographProvenance, micrograph);
    TReportData data = SavedReport(typed);
    // classic is the same measurement without a micrograph, the prefix the section must extend.
    const QByteArray classic = Bytes(data);
    data.Micrograph = micrograph;
    const QByteArray saved = Bytes(data);
    // The section follows the table; everything above stays as a report of
    // typed counts has it.
    QVERIFY(saved.startsWith(classic));
    // The appended part must start with an empty line and the MICROGRAPH heading, then the first
    // Image line.
    const QByteArray section = saved.mid(classic.size());
    QVERIFY2(section.startsWith("\r\nMICROGRAPH\r\n  Image: "), section.constData());
    QVERIFY(section.contains(QStringLiteral("\r\n  SHA-256: %1\r\n").arg(micrograph.Images.first().Sha256).toUtf8()));

    TReadReport report;
    TReportReadError error;
    QVERIFY2(ReadReport(saved, &report, &error, QLocale(typed.Locale)), qPrintable(error.Message()));
    // ProvenanceLines compares the whole section as text. The image count and the last field's row
    // are also checked on the parsed values.
    QCOMPARE(ProvenanceLines(report.Micrograph), ProvenanceLines(micrograph));
    QCOMPARE(report.Micrograph.Images.size(), micrograph.Images.size());
    QCOMPARE(report.Micrograph.Images.last().Fields.last().Row, micrograph.Images.last().Fields.last().Row);
    QCOMPARE(Bytes(ReportDataAsRead(report)), saved);
    TReopenedMeasurement reopened;
    QVERIFY2(ReopenMeasurement(report, QLocale(typed.Locale), &reopened, &error), qPrintable(error.Message()));
    QCOMPARE(Bytes(reopened.Report), saved);

    // A report without the section reads as it always did: no micrograph.
    TReadReport plain;
    // A report that ends after the table must read with an empty micrograph.
    QVERIFY(ReadReport(classic, &plain, &error, QLocale(typed.Locale)));
    QVERIFY(plain.Micrograph.IsEmpty());
}

void TestReportReader::damagedMicrograph_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");

    // Lines of the good report: 31-32 the table, 33 empty, 34 MICROGRAPH,
    // 35 Image, 36 SHA-256, 37 Calibration, 38 Fields: 2, 39 Row 1, 40 Row 3.
    QTest::newRow("a heading and nothing after it") << QByteArray("MICROGRAPH\r\n<rest>") << QByteArray("MICROGRAPH\r\n")
                                                   << "line 35: the report ends; expected \"  Image: \"";
    QTest::newRow("another heading") << QByteArray("MICROGRAPH") << QByteArray("MICROGRAPHS")
                                     << "line 34: expected \"MICROGRAPH\"";
    QTest::newRow("a control character in the file name") << QByteArray("steel.tif") << QByteArray("ste\x01l.tif")
                                                          << "line 35: expected the image's file name";
    QTest::newRow("upper-case hex") << QByteArray("3f3f") << QByteArray("3F3f")
                                    << "line 36: expected 64 lower-case hex digits";
    // Dropping the final "3f" leaves 62 digits.
    QTest::newRow("a hash cut short") << QByteArray("3f\r\n") << QByteArray("\r\n")
                                      << "line 36: expected 64 lower-case hex digits";
    QTest::newRow("a calibration of 0") << QByteArray("Calibration: 0.5") << QByteArray("Calibration: 0")
                                        << "line 37: expected the calibration in micrometres per pixel";
    // The calibration must use the point; a comma form is refused.
    QTest::newRow("a calibration in another locale's form") << QByteArray("Calibration: 0.5")
                                                            << QByteArray("Calibration: 0,5")
                                                            << "line 37: expected the calibration in micrometres per pixel";
    QTest::newRow("a source the program never writes")
        << QByteArray("px, typed") << QByteArray("px, guessed")
        << "line 37: expected where the calibration came from: typed, measured on the scale bar, read from the file, "
           "not recorded";
    // "Fields: 3" expects a third Row line at 41, where the report ends.
    QTest::newRow("more fields than follow") << QByteArray("Fields: 2") << QByteArray("Fields: 3")
                                             << "line 41: the report ends; expected \"    Row \"";
    // A field count of 0 is outside the range 1 to 100.
    QTest::newRow("no fields") << QByteArray("Fields: 2") << QByteArray("Fields: 0")
                               << "line 38: expected the number of fields, 1 to 100";
    // Row 6 lies inside the grid, but the table holds only five samples, so there is no count for
    // the field to name.
    QTest::newRow("a row past the table") << QByteArray("Row 3:") << QByteArray("Row 6:")
                                          << "line 40: row 6 has no count in the table";
    QTest::newRow("a row outside the grid") << QByteArray("Row 3:") << QByteArray("Row 101:")
                                            << "line 40: expected a row number from 1 to 100";
    // Two fields cannot name the same row.
    QTest::newRow("a row named twice") << QByteArray("Row 3:") << QByteArray("Row 1:")
                                       << "line 40: row 1 is named by two fields";
    QTest::newRow("a pattern of no kind") << QByteArray("1: circles") << QByteArray("1: squares")
                                          << "line 39: expected the pattern: line, lines, circles, test circle, "
                                             "test rectangle";
    // A leading zero is refused, so each seed has one written form.
    QTest::newRow("a seed with a leading zero") << QByteArray("seed 42") << QByteArray("seed 042")
                                                << "line 39: expected the seed as a whole number";
    QTest::newRow("a seed past 64 bits") << QByteArray("seed 42") << QByteArray("seed 18446744073709551616")
                                         << "line 39: expected the seed as a whole number";
    // Any line after the fields must start another image.
    QTest::newRow("a line after the fields") << QByteArray("<end>") << QByteArray("more\r\n")
                                             << "line 41: expected \"  Image: \"";
}

void TestReportReader::damagedMicrograph()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);

    // Five samples and one image whose fields are on rows 1 and 3.
    TReportData data = SavedReport(TTyped{"en_US", {95, 100, 100}, {"57", "61.5", "49", "52", "60"}, {}});
    data.Micrograph.Images = {NamedImage(QStringLiteral("/lab/steel.tif"), HashA, QStringLiteral("0.5"),
                                         QStringLiteral("typed"), {{1, "circles", "42"}, {3, "circles", "43"}})};
    const QByteArray good = Bytes(data);
    TReadReport report;
    TReportReadError error;
    // The good report must read first, so each failure below comes only from the row's edit.
    QVERIFY2(ReadReport(good, &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)),
             qPrintable(error.Message()));
    QByteArray bytes = good;
    if (from == "<end>") {
        bytes += to;
    } else if (from.endsWith("<rest>")) {
        const QByteArray head = from.chopped(6);
        QVERIFY(bytes.contains(head));
        bytes = bytes.left(bytes.indexOf(head)) + to;
    } else {
        const qsizetype at = bytes.indexOf(from);
        QVERIFY2(at >= 0, from.constData());
        bytes.replace(at, from.size(), to);
    }
    // The good read filled report, so the sentinel is set again; a failed read must leave it
    // unchanged.
    report.Operator = QStringLiteral("untouched");
    QVERIFY2(!ReadReport(bytes, &report, &error, QLocale(QLocale::English, QLocale::UnitedStates)), bytes.constData());
    QCOMPARE(error.Message(), message);
    QCOMPARE(report.Operator, QStringLiteral("untouched"));
}

void TestReportReader::csvRecordQuoting()
{
    // Only fields that need it are quoted: a comma, a quote (which is doubled) or an LF. An empty
    // field stays bare, µ is written as UTF-8, and the record ends in CR LF.
    QCOMPARE(CsvRecord({"plain", "a,b", "say \"hi\"", "two\nlines", "", "µm"}),
             QByteArray("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\xc2\xb5m\r\n"));
    // A CR LF inside a quoted field reads back as text, not as the end of the record.
    const auto parsed = ParseCsv(CsvRecord({"a,b", "say \"hi\"", "two\r\nlines"}));
    QVERIFY(parsed);
    QCOMPARE(parsed->first(), (QStringList{"a,b", "say \"hi\"", "two\r\nlines"}));
}

void TestReportReader::csvReport_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("counts");

    // Seven rows with gaps at rows 2 and 5 leave five filled rows, enough for the dispersion
    // fields.
    QTest::newRow("de_DE, gaps, dispersion") << "de_DE" << QStringList{"57", "", "61,5", "49", "", "52", "60,5"};
    QTest::newRow("en_US, three samples") << "en_US" << QStringList{"57", "61.5", "49"};
    QTest::newRow("an empty grid") << "en_US" << QStringList{};
}

void TestReportReader::csvReport()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, counts);
    const QLocale loc(locale);
    // Confidence 99 %, a 120 mm line and magnification 250, matching the last three expected
    // records.
    const TMeasurementSettings settings{99, 120, 250};
    TSampleCounts cells;
    for (int i = 0; i < counts.size(); ++i)
        cells.SetCount(i + 1, counts.at(i));
    TInterceptResults results;
    TIntervalHistogram histogram;
    EvaluateCounts(settings, cells, results, histogram, TEvaluationHooks{}, loc);

    QByteArray bytes;
    // Values are compared through CsvDouble, which parses with the C locale, so the CSV numbers
    // must be in that form even for de_DE.
    QVERIFY(CsvReportBytes(settings, results, cells, loc, &bytes));
    const auto parsed = ParseCsv(bytes);
    QVERIFY2(parsed, bytes.constData());
    const QList<QStringList> &records = *parsed;
    QCOMPARE(records.first(), (QStringList{"Sample", "Count", QStringLiteral("Intercept length (µm)")}));

    // at walks the records: the header is record 0, then one record per filled row.
    int at = 1;
    for (int row = 1; row <= counts.size(); ++row) {
        // Empty rows have no record, but each record's first field is the grid row. In the de_DE
        // row, records 1 to 5 hold rows 1, 3, 4, 6 and 7.
        if (counts.at(row - 1).isEmpty())
            continue;
        double count = 0;
        QVERIFY(TextToFloat(counts.at(row - 1), loc, &count));
        const QStringList &record = records.at(at++);
        QCOMPARE(record.at(0), QString::number(row));
        QCOMPARE(CsvDouble(record.at(1)), count);
        // An intercept length in mm is test line / count / magnification: row 1 gives 120 / 57 /
        // 250 ≈ 0.0084211 mm, which is 8.4211 µm.
        const double length = static_cast<double>(120.0L / count / 250.0L);
        QCOMPARE(CsvDouble(record.at(2)), Micrometres(length));
    }

    // One sample is enough for the totals and the minimum, maximum and mean lengths; the
    // dispersion lines and the grain size need five.
    const bool any = results.SampleCount > 0;
    const bool dispersion = results.SampleCount >= 5;
    // NaN marks a field the CSV must leave empty.
    auto number = [](bool shown, double value) { return shown ? value : std::nan(""); };
    const struct
    {
        const char *Name;
        double Value; // NaN: an empty field
        const char *Unit;
    } expected[] = {
        {"Samples", number(any, results.SampleCount), ""},
        {"Total intercepts", number(any, results.TotalIntercepts), ""},
        {"Total line length", number(any, results.TotalLineLength), "mm"},
        {"Minimum intercept length", number(any, Micrometres(results.MinIntercept)), "µm"},
        {"Maximum intercept length", number(any, Micrometres(results.MaxIntercept)), "µm"},
        {"Mean lineal intercept length", number(any, Micrometres(results.MeanIntercept)), "µm"},
        {"Standard deviation", number(dispersion, Micrometres(results.StdDeviation)), "µm"},
        {"Standard error", number(dispersion, Micrometres(results.StdError)), "µm"},
        {"Relative error", number(dispersion, static_cast<double>(results.RelError * 100.0L)), "%"},
        {"Confidence interval", number(dispersion, Micrometres(results.ConfInterval)), "µm"},
        {"Relative interval", number(dispersion, static_cast<double>(results.RelInterval * 100.0L)), "%"},
        {"ASTM grain size", number(dispersion, results.GrainSizeG), ""},
        {"Confidence level", 99, "%"},
        {"Magnification", 250, ""},
        {"Test line length", 120, "mm"},
    };
    // The count is the header, plus one record per filled row, plus the 15 summary records; an
    // empty grid gives 16.
    QCOMPARE(records.size(), at + static_cast<qsizetype>(std::size(expected)));
    for (const auto &line : expected) {
        const QStringList &record = records.at(at++);
        QCOMPARE(record.at(0), QString::fromUtf8(line.Name));
        // Where NaN is expected, the field must be empty, not a number.
        if (std::isnan(line.Value))
            QCOMPARE(record.at(1), QString());
        else
            QCOMPARE(CsvDouble(record.at(1)), line.Value);
        QCOMPARE(record.at(2), QString::fromUtf8(line.Unit));
    }
}

void TestReportReader::summaryWithAFailingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TTyped first{"en_US", {95, 100, 100}, {"57", "61.5", "49", "52", "60"}, {}};
    // A comma in the operator, quotes in the specimen and a comma in the name of file b each need
    // CSV quoting.
    first.Operator = QStringLiteral("Smith, J.");
    TTyped second{"de_DE", {99, 80, 500}, {"57", "61,5", "49"}, {}};
    second.Specimen = QStringLiteral("Probe \"A\"");
    second.Start = QDateTime(QDate(2027, 1, 2), QTime(8, 0, 1));
    TTyped third{"en_US", {95, 100, 100, TStatisticsMode::E112, 10}, {"40", "50", "50", "50", "80", "60", "55"}, {}};
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b,1.txt"));
    const QString c = dir.filePath(QStringLiteral("c.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    QVERIFY(WriteFile(a, Bytes(SavedReport(first))));
    QVERIFY(WriteFile(b, Bytes(SavedReport(second))));
    QVERIFY(WriteFile(c, Bytes(SavedReport(third))));
    QByteArray damaged = Bytes(SavedReport(first));
    damaged.replace("Magnification: 100", "Magnification: x");
    QVERIFY(WriteFile(bad, damaged));
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));

    QByteArray out;
    QStringList failures;
    // Five paths are given in order. WriteSummary passes each output row to the first callback and
    // each failed file to the second, and returns how many files failed.
    const int failed = WriteSummary({a, bad, b, missing, c}, [&out](const QByteArray &row) { out += row; },
                                    [&failures](const TSummaryFailure &f) { failures << f.Message(); },
                                    QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(failed, 2);
    // Failures come in input order; each message is the path, a colon, then the reader's or the
    // file's error.
    QCOMPARE(failures, (QStringList{bad + ": line 13: \"x\" is not a magnification in the report's forms",
                                    missing + ": the file does not exist"}));

    const auto parsed = ParseCsv(out);
    QVERIFY2(parsed, out.constData());
    // The output holds the header plus the three good reports, in input order, with the failed
    // files left out.
    QCOMPARE(parsed->size(), 4);
    QCOMPARE(parsed->at(0), (QStringList{"file", "operator", "specimen", "date", "time", "mode", "n", "mean (µm)",
                                         "s (µm)", "CI (µm)", "%RA", "G"}));

    // Each row holds what reopening the report evaluates.
    const QList<std::pair<QString, TTyped>> rows{{a, first}, {b, second}, {c, third}};
    // The expected values are evaluated again from each typed measurement, in its own locale.
    for (int i = 0; i < rows.size(); ++i) {
        const TTyped &typed = rows.at(i).second;
        TSampleCounts cells;
        for (int r = 0; r < typed.Counts.size(); ++r)
            cells.SetCount(r + 1, typed.Counts.at(r));
        TInterceptResults results;
        TIntervalHistogram histogram;
        EvaluateCounts(typed.Settings, cells, results, histogram, TEvaluationHooks{}, QLocale(typed.Locale));
        const QStringList &record = parsed->at(i + 1);
        // The date is in ISO form and the time in 24-hour form with seconds. The mode is "e112" or
        // "classic", and n is the number of typed counts, none of which are empty here.
        QCOMPARE(record.mid(0, 7), (QStringList{rows.at(i).first, typed.Operator, typed.Specimen,
                                                typed.Start.date().toString(Qt::ISODate),
                                                typed.Start.time().toString(QStringLiteral("HH:mm:ss")),
                                                typed.Settings.Statistics == TStatisticsMode::E112 ? "e112" : "classic",
                                                QString::number(typed.Counts.size())}));
        QCOMPARE(CsvDouble(record.at(7)), Micrometres(results.MeanIntercept));
        // The second report has three samples, so its last four fields must be empty.
        if (results.SampleCount >= 5) {
            QCOMPARE(CsvDouble(record.at(8)), Micrometres(results.StdDeviation));
            QCOMPARE(CsvDouble(record.at(9)), Micrometres(results.ConfInterval));
            QCOMPARE(CsvDouble(record.at(10)), static_cast<double>(results.RelInterval * 100.0L));
            QCOMPARE(CsvDouble(record.at(11)), results.GrainSizeG);
        } else {
            QCOMPARE(record.mid(8), (QStringList{QString(), QString(), QString(), QString()}));
        }
    }
}

void TestReportReader::summaryTextsAreNeverFormulas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");

    // A text starting with =, +, -, @, tab or CR gets a leading apostrophe. An = later in the
    // text, or a text that already starts with an apostrophe, is left as it is.
    QTest::newRow("=") << "=HYPERLINK(\"x\")" << "'=HYPERLINK(\"x\")";
    QTest::newRow("+") << "+1+2" << "'+1+2";
    QTest::newRow("-") << "-1+2" << "'-1+2";
    QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
    QTest::newRow("tab") << "\t=1" << "'\t=1";
    QTest::newRow("CR") << "\r=1" << "'\r=1";
    QTest::newRow("= inside") << "a=1+2" << "a=1+2";
    QTest::newRow("plain") << "J. Smith" << "J. Smith";
    QTest::newRow("a quote already") << "'=1" << "'=1";
}

// A text from a person that a spreadsheet would run is a plain text cell in
// the summary; the report itself keeps the text as it was typed, and the
// numbers stay numbers, a negative G too.
void TestReportReader::summaryTextsAreNeverFormulas()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Counts of 2 and 3 on a 1 mm true line give a mean above 0.32 mm: G < 0.
    TTyped typed{"en_US", {95, 100, 100}, {"2", "2", "3", "2", "3"}, {}};
    // A CR is a line break, which no report holds; it can start a file's
    // name, though.
    const bool inReport = !text.contains(QLatin1Char('\r'));
    // inReport is false only for the CR row; that report keeps its default operator and specimen.
    if (inReport) {
        typed.Operator = text;
        typed.Specimen = text;
    }
    const QByteArray bytes = Bytes(SavedReport(typed));
    // Named as a person names files, relative to the folder it is in.
    const QString name = text + QStringLiteral(".txt");
    QVERIFY(WriteFile(dir.filePath(name), bytes));
    const QString current = QDir::currentPath();
    // The current folder is switched so that the summary receives a relative name. It is switched
    // back before any check that could return from the test.
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray out;
    QStringList failures;
    // No locale is passed here, so WriteSummary runs on its default.
    const int failed = WriteSummary({name}, [&out](const QByteArray &row) { out += row; },
                                    [&failures](const TSummaryFailure &f) { failures << f.Message(); });
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(failures, QStringList());
    QCOMPARE(failed, 0);

    const auto parsed = ParseCsv(out);
    QVERIFY2(parsed, out.constData());
    QCOMPARE(parsed->size(), 2);
    const QStringList &record = parsed->at(1);
    // The file-name cell is escaped the same way: "+1+2.txt" becomes "'+1+2.txt".
    QCOMPARE(record.at(0), cell + QStringLiteral(".txt"));
    QCOMPARE(record.at(1), inReport ? cell : typed.Operator);
    QCOMPARE(record.at(2), inReport ? cell : typed.Specimen);
    // G is negative, yet it is written as a bare number with its minus sign, without an
    // apostrophe.
    QVERIFY2(record.at(11).startsWith(QLatin1Char('-')), qPrintable(record.at(11)));
    QVERIFY(CsvDouble(record.at(11)) < 0);

    // Reopened, the report gives its texts back exactly, and writes the
    // same bytes again.
    TReadReport read;
    TReportReadError error;
    // ReadReport is called without a locale argument.
    QVERIFY2(ReadReport(bytes, &read, &error), qPrintable(error.Message()));
    QCOMPARE(read.Operator, typed.Operator);
    QCOMPARE(read.Specimen, typed.Specimen);
    QCOMPARE(Bytes(ReportDataAsRead(read)), bytes);
}

// QTEST_GUILESS_MAIN makes a main that runs every test slot with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestReportReader)
#include "tst_reportreader.moc"
