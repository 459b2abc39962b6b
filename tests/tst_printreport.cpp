// The printed report: the page geometry, every text's place and font at
// 600 dpi, the sample table, the comments' shift, the page break, failures of
// the print job and the real canvas on an image and in a PDF file.

#include "recordingcanvas.h"
#include "reportfixture.h"
#include "reports/printreport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

TPrintedText At(int x, int y, const QString &text, bool bold = false, int points = 10, int page = 1)
{
    return TPrintedText{page, x, y, text, points, bold};
}

QVector<TPrintedText> Printed(const TReportData &data, TRecordingCanvas &canvas)
{
    if (!PrintReport(data, canvas))
        return {};
    return canvas.Texts;
}

const TPrintedText *Find(const QVector<TPrintedText> &texts, const QString &text)
{
    for (const TPrintedText &t : texts) {
        if (t.Text == text)
            return &t;
    }
    return nullptr;
}

// Where a text was printed; -1 when it was not.
int YOf(const QVector<TPrintedText> &texts, const QString &text)
{
    const TPrintedText *t = Find(texts, text);
    return t ? t->Y : -1;
}

// The texts after the column heads: the sample table.
QVector<TPrintedText> TableTexts(const QVector<TPrintedText> &texts)
{
    // The header row repeats "Sample" and "Count" once per column pair, so the last "Count" marks
    // its end and everything after it is the table; with no "Count" at all, lastHead stays -1 and
    // mid(0) hands back every text.
    qsizetype lastHead = -1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts.at(i).Text == QLatin1String("Count"))
            lastHead = i;
    }
    return texts.mid(lastHead + 1);
}

} // namespace

class TestPrintReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometry_data();
    void geometry();
    void wholePageAt600Dpi();
    void commentShift_data();
    void commentShift();
    void statisticsLine_data();
    void statisticsLine();
    void tableColumns_data();
    void tableColumns();
    void micrographSection();
    void badCountStartsNoJob();
    void longReportContinuesOnNewPage();
    void tinyPagesStillEnd();
    void jobFailures_data();
    void jobFailures();
    void realCanvasPlacesTopLeft();
    void pdfPaperFollowsLocale_data();
    void pdfPaperFollowsLocale();
    void pdfFailureKeepsOldFile();
    void graphAfterTheData_data();
    void graphAfterTheData();
};

void TestPrintReport::geometry_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("titleX");
    QTest::addColumn<int>("titleY");
    QTest::addColumn<int>("line12Y");
    QTest::addColumn<int>("commentX");

    QTest::newRow("600 dpi") << 600 << 94 << 450 << 263 << 1222 << 600;
    QTest::newRow("1200 dpi") << 1200 << 188 << 900 << 526 << 2444 << 1200;
    QTest::newRow("300 dpi") << 300 << 47 << 225 << 131 << 611 << 300;
    QTest::newRow("72 dpi") << 72 << 11 << 54 << 30 << 143 << 72;
}

void TestPrintReport::geometry()
{
    QFETCH(int, ppi);
    QFETCH(int, lineHeight);
    QFETCH(int, titleX);
    QFETCH(int, titleY);
    QFETCH(int, line12Y);
    QFETCH(int, commentX);

    const TPageGeometry g = PageGeometry(ppi);
    QCOMPARE(g.LineHeight, lineHeight);
    QCOMPARE(g.X(0), titleX);
    QCOMPARE(g.Y(1.8L), titleY);
    QCOMPARE(g.Y(12), line12Y);
    QCOMPARE(g.X(0.25L), commentX);
}

void TestPrintReport::wholePageAt600Dpi()
{
    // Lines are 94 dots apart and every text starts at X 450 except the table's column pairs,
    // which step 450 dots out to 3600; sample numbers are padded to six characters and counts to
    // six with one decimal.
    TRecordingCanvas canvas;
    const QVector<TPrintedText> texts = Printed(ThreeSampleReport(), canvas);

    // No comments: an empty line between "Time: " and "SETTINGS" on line 12.
    // Min and max are not printed; the empty dispersion texts leave their
    // captions.
    const QVector<TPrintedText> expected{
        At(450, 263, "Vorb's Method", true, 18),
        At(450, 423, "Grain Size Measurement Using Vorb's Method", true),
        At(450, 517, "Version 2.02"),
        At(450, 658, "SESSION", true),
        At(450, 752, "Operator: J. Smith"),
        At(450, 846, "Specimen: Steel 1045"),
        At(450, 940, "Date: 3/7/26"),
        At(450, 1034, "Time: 2:05:09 PM"),
        At(450, 1222, "SETTINGS", true),
        At(450, 1316, "Confidence Level: 95.0%"),
        At(450, 1410, "Magnification: 100"),
        At(450, 1504, "Test Line Length: 100 mm"),
        At(450, 1692, "RESULTS", true),
        At(450, 1786, "Samples: 3"),
        At(450, 1880, "Intercepts Counted: 167.5"),
        At(450, 1974, "Total Test Line Length: 300 mm"),
        At(450, 2068, "Mean Lineal Intercept Length: 18.07 um"),
        At(450, 2162, "Standard Deviation: "),
        At(450, 2256, "Standard Error: "),
        At(450, 2350, "Relative Error: "),
        At(450, 2444, "Confidence Interval: "),
        At(450, 2538, "Relative Interval: "),
        At(450, 2632, "ASTM Grain Size: "),
        At(450, 2820, "DATA", true),
        At(450, 2914, "Sample"),
        At(900, 2914, "Count"),
        At(1350, 2914, "Sample"),
        At(1800, 2914, "Count"),
        At(2250, 2914, "Sample"),
        At(2700, 2914, "Count"),
        At(3150, 2914, "Sample"),
        At(3600, 2914, "Count"),
        At(450, 3008, "     1"),
        At(900, 3008, "  57.0"),
        At(1350, 3008, "     2"),
        At(1800, 3008, "  61.5"),
        At(2250, 3008, "     3"),
        At(2700, 3008, "  49.0"),
    };
    // Compared as whole vectors, so the order counts too: texts must come top to bottom, and left
    // to right across each table line.
    QCOMPARE(texts, expected);
    // The whole report ran as one job that was begun once and ended normally, with no abort.
    QCOMPARE(canvas.Begun, 1);
    QCOMPARE(canvas.Ended, 1);
    QCOMPARE(canvas.Aborted, 0);
}

void TestPrintReport::commentShift_data()
{
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QVector<TPrintedText>>("commentTexts");
    QTest::addColumn<int>("settingsY");

    QTest::newRow("empty box: SETTINGS on line 12") << QStringList{} << QVector<TPrintedText>{} << 1222;
    QTest::newRow("one line: SETTINGS on line 14")
        << QStringList{"first"}
        << QVector<TPrintedText>{At(450, 1128, "Comments:"), At(600, 1222, "first")} << 1410;
    QTest::newRow("an empty second line is printed and counts")
        << QStringList{"first", ""}
        << QVector<TPrintedText>{At(450, 1128, "Comments:"), At(600, 1222, "first"), At(600, 1316, "")}
        << 1504;
    QTest::newRow("only empty lines: no comments, still one line each less one")
        << QStringList{"", ""} << QVector<TPrintedText>{} << 1410;
}

void TestPrintReport::commentShift()
{
    QFETCH(QStringList, comments);
    QFETCH(QVector<TPrintedText>, commentTexts);
    QFETCH(int, settingsY);

    TReportData data = ThreeSampleReport();
    data.Comments = comments;
    TRecordingCanvas canvas;
    const QVector<TPrintedText> texts = Printed(data, canvas);
    QVERIFY(!texts.isEmpty());

    // Between "Time: " and "SETTINGS" come exactly the comment texts.
    qsizetype time = -1;
    qsizetype settings = -1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts.at(i).Text.startsWith(QLatin1String("Time: ")))
            time = i;
        if (texts.at(i).Text == QLatin1String("SETTINGS"))
            settings = i;
    }
    // Checking the order first keeps the mid() below valid, since its length settings - time - 1
    // would otherwise be negative.
    QVERIFY(time >= 0 && settings > time);
    QCOMPARE(texts.mid(time + 1, settings - time - 1), commentTexts);
    QCOMPARE(texts.at(settings).Y, settingsY);
    // Everything after moves with it: DATA is always 17 lines below SETTINGS.
    QCOMPARE(Find(texts, QStringLiteral("DATA"))->Y, settingsY + 17 * 94);
}

void TestPrintReport::statisticsLine_data()
{
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<int>("settingsY");

    // The line is printed exactly as given, so the test finds it by its full text; an empty
    // StatisticsLine prints nothing.
    const QString e112 = QStringLiteral("Statistics: ASTM E112 (Student t, n-1), %RA target 10.0%");
    QTest::newRow("Classic") << QStringList{} << QString() << 1222;
    QTest::newRow("E112") << QStringList{} << e112 << 1222;
    QTest::newRow("E112 after two comment lines") << QStringList{"first", "second"} << e112 << 1504;
}

void TestPrintReport::statisticsLine()
{
    QFETCH(QStringList, comments);
    QFETCH(QString, statistics);
    QFETCH(int, settingsY);

    TReportData data = ThreeSampleReport();
    data.Comments = comments;
    data.StatisticsLine = statistics;
    TRecordingCanvas canvas;
    const QVector<TPrintedText> texts = Printed(data, canvas);
    QVERIFY(!texts.isEmpty());

    // E112's line sits under the confidence level, in the settings' font,
    // and everything below moves down one line; Classic prints none.
    const int shift = statistics.isEmpty() ? 0 : 94;
    QCOMPARE(YOf(texts, QStringLiteral("SETTINGS")), settingsY);
    QCOMPARE(YOf(texts, QStringLiteral("Confidence Level: 95.0%")), settingsY + 94);
    if (statistics.isEmpty()) {
        for (const TPrintedText &t : texts)
            QVERIFY2(!t.Text.startsWith(QLatin1String("Statistics")), qPrintable(t.Text));
    } else {
        const TPrintedText *line = Find(texts, statistics);
        QVERIFY(line);
        // Regular weight, 10 points and X 450, on the second line after SETTINGS like the other
        // settings lines.
        QCOMPARE(*line, At(450, settingsY + 2 * 94, statistics));
    }
    QCOMPARE(YOf(texts, QStringLiteral("Magnification: 100")), settingsY + 2 * 94 + shift);
    // RESULTS is five lines below SETTINGS without the E112 line (1692 − 1222 = 470 = 5 × 94 on
    // the whole page) and six with it.
    QCOMPARE(YOf(texts, QStringLiteral("RESULTS")), settingsY + 5 * 94 + shift);
    QCOMPARE(YOf(texts, QStringLiteral("DATA")), settingsY + 17 * 94 + shift);
    // The first table line is 19 lines below SETTINGS: 3008 − 1222 = 1786 = 19 × 94.
    QCOMPARE(TableTexts(texts).first().Y, settingsY + 19 * 94 + shift);
}

void TestPrintReport::tableColumns_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QVector<TPrintedText>>("table");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Five samples need two table lines across the four column pairs, and samples run down each
    // pair: pair one holds 1 and 2, pair two 3 and 4, pair three 5, so line one reads 1, 3, 5 and
    // line two 2, 4.
    QTest::newRow("five samples: rows 1, 3, 5 then 2, 4")
        << us << QStringList{"57", "61.5", "49", "52", "60"}
        << QVector<TPrintedText>{At(450, 3008, "     1"), At(900, 3008, "  57.0"),
                                 At(1350, 3008, "     3"), At(1800, 3008, "  49.0"),
                                 At(2250, 3008, "     5"), At(2700, 3008, "  60.0"),
                                 At(450, 3102, "     2"), At(900, 3102, "  61.5"),
                                 At(1350, 3102, "     4"), At(1800, 3102, "  52.0")};
    // Sample 3 has an empty count: its number is printed at 2250 but nothing at 2700, and sample 4
    // still takes the fourth pair at 3150.
    QTest::newRow("a gap prints its number and no count")
        << us << QStringList{"57", "61.5", "", "50"}
        << QVector<TPrintedText>{At(450, 3008, "     1"), At(900, 3008, "  57.0"),
                                 At(1350, 3008, "     2"), At(1800, 3008, "  61.5"),
                                 At(2250, 3008, "     3"),
                                 At(3150, 3008, "     4"), At(3600, 3008, "  50.0")};
    // The counts are read with the German decimal comma and printed with a point and one decimal,
    // 61,25 becoming 61.3; 1234567.3 runs past the six-character width and is printed whole.
    QTest::newRow("de_DE counts print with a point; wide ones are not cut")
        << QLocale(QLocale::German, QLocale::Germany) << QStringList{"61,25", "1234567,25"}
        << QVector<TPrintedText>{At(450, 3008, "     1"), At(900, 3008, "  61.3"),
                                 At(1350, 3008, "     2"), At(1800, 3008, "1234567.3")};
    // Even with no counts the table prints the number of its first sample.
    QTest::newRow("an empty grid prints row 1 alone")
        << us << QStringList{} << QVector<TPrintedText>{At(450, 3008, "     1")};
}

void TestPrintReport::tableColumns()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, counts);
    QFETCH(QVector<TPrintedText>, table);

    TReportData data = ThreeSampleReport();
    data.Locale = locale;
    SetCounts(data, counts);
    TRecordingCanvas canvas;
    // Only the texts after the last column head are compared, so these rows test the table apart
    // from the rest of the page.
    QCOMPARE(TableTexts(Printed(data, canvas)), table);
}

// A measurement counted on micrographs ends with where its counts came from,
// two lines below the table, a field's line indented under its image's; the
// rest of the page is as a report of typed counts prints it.
void TestPrintReport::micrographSection()
{
    // Five samples make a two-line table ending at Y 3102; the micrograph section then starts two
    // lines further down, at 3290.
    TReportData data = ThreeSampleReport();
    SetCounts(data, {"57", "61.5", "49", "52", "60"});
    TRecordingCanvas classicCanvas;
    const QVector<TPrintedText> classic = Printed(data, classicCanvas);
    // One image with a path, a 64-character hash, a calibration, its source and one field on row
    // 1; the expected lines show the calibration printed with a µm/px unit and the field as "Row
    // 1: circles, seed 42" at X 600.
    data.Micrograph.Images = {TProvenanceImage{QStringLiteral("/lab/a.png"), QStringLiteral("3f").repeated(32),
                                               QStringLiteral("0.5"), QStringLiteral("typed"),
                                               {{1, QStringLiteral("circles"), QStringLiteral("42")}}}};
    TRecordingCanvas canvas;
    const QVector<TPrintedText> texts = Printed(data, canvas);
    // The section is only appended: every text the report without images printed is unchanged and
    // in the same order before it.
    QCOMPARE(texts.mid(0, classic.size()), classic);
    QCOMPARE(texts.mid(classic.size()),
             (QVector<TPrintedText>{At(450, 3290, "MICROGRAPH", true), At(450, 3384, "Image: /lab/a.png"),
                                    At(450, 3478, "SHA-256: " + QStringLiteral("3f").repeated(32)),
                                    At(450, 3572, QStringLiteral("Calibration: 0.5 \u00b5m/px, typed")),
                                    At(450, 3666, "Fields: 1"), At(600, 3760, "Row 1: circles, seed 42")}));
}

void TestPrintReport::badCountStartsNoJob()
{
    TReportData data = ThreeSampleReport();
    // A word in place of a number makes the data invalid; it is rejected before the job starts, so
    // BeginDoc is never called and nothing is recorded.
    data.Counts[40] = QStringLiteral("fifty");
    TRecordingCanvas canvas;
    QVERIFY(!PrintReport(data, canvas));
    QCOMPARE(canvas.Begun, 0);
    QVERIFY(canvas.Texts.isEmpty());
}

void TestPrintReport::longReportContinuesOnNewPage()
{
    TReportData data = ThreeSampleReport();
    QStringList counts;
    for (int row = 1; row <= 100; ++row)
        counts << QString::number(50 + row % 7);
    SetCounts(data, counts);

    TRecordingCanvas tall;
    // A page 100000 dots tall holds the whole report, giving the single-page reference every paged
    // text is checked against.
    tall.Size.setHeight(100000);
    const QVector<TPrintedText> onePage = Printed(data, tall);
    QVERIFY(!onePage.isEmpty());
    // With no comments and 100 samples the last table line is line 55.
    QCOMPARE(onePage.last().Y, 94 * 56);
    QCOMPARE(onePage.last().Page, 1);

    // Room for lines up to 38 (94 * 40 dots): table line 8 (report line 38)
    // ends page 1, table line 9 starts page 2 on line 0.
    TRecordingCanvas shortPage;
    shortPage.Size.setHeight(94 * 40);
    const QVector<TPrintedText> paged = Printed(data, shortPage);
    QCOMPARE(paged.size(), onePage.size());
    // The canvas ends on page 2, so exactly one page break happened.
    QCOMPARE(shortPage.Page, 2);
    for (qsizetype i = 0; i < paged.size(); ++i) {
        TPrintedText expected = onePage.at(i);
        if (expected.Y > 94 * 39) {
            expected.Page = 2;
            expected.Y -= 94 * 39;
        }
        QCOMPARE(paged.at(i), expected);
    }
    const TPrintedText *firstOnPage2 = Find(paged, QStringLiteral("     9"));
    QVERIFY(firstOnPage2);
    QCOMPARE(firstOnPage2->Page, 2);
    QCOMPARE(firstOnPage2->Y, 94);
}

void TestPrintReport::tinyPagesStillEnd()
{
    TReportData data = ThreeSampleReport();
    // Three comment lines lengthen the report, so at this page height it needs many pages.
    data.Comments = QStringList{"one", "two", "three"};
    TRecordingCanvas reference;
    const QVector<TPrintedText> onePage = Printed(data, reference);

    TRecordingCanvas canvas;
    canvas.Size.setHeight(94 * 3);
    const QVector<TPrintedText> texts = Printed(data, canvas);
    // However many pages it takes, the job is ended once.
    QCOMPARE(canvas.Ended, 1);
    QCOMPARE(texts.size(), onePage.size());
    QVERIFY(canvas.Page > 10);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Only page and Y may differ from the single-page reference; text, column, weight and size
        // must stay the same.
        QCOMPARE(texts.at(i).Text, onePage.at(i).Text);
        QCOMPARE(texts.at(i).X, onePage.at(i).X);
        QCOMPARE(texts.at(i).Bold, onePage.at(i).Bold);
        QCOMPARE(texts.at(i).PointSize, onePage.at(i).PointSize);
        // The title stays on page 1 although it does not fit; everything else
        // starts a page on line 0 or fits below what is there.
        if (i > 0)
            QVERIFY2(texts.at(i).Y == 94 || texts.at(i).Y + 94 <= 94 * 3, qPrintable(texts.at(i).Text));
    }
}

void TestPrintReport::jobFailures_data()
{
    QTest::addColumn<bool>("failBegin");
    QTest::addColumn<bool>("failNewPage");
    QTest::addColumn<bool>("failEnd");
    QTest::addColumn<int>("ended");
    QTest::addColumn<int>("aborted");

    // When BeginDoc fails nothing is printed, and neither EndDoc nor Abort is called.
    QTest::newRow("the job cannot start") << true << false << false << 0 << 0;
    // A failed NewPage aborts the job instead of ending it.
    QTest::newRow("no new page: the job is aborted") << false << true << false << 0 << 1;
    // EndDoc is called once, and its failure alone is enough for PrintReport to report failure.
    QTest::newRow("the job cannot end") << false << false << true << 1 << 0;
}

void TestPrintReport::jobFailures()
{
    QFETCH(bool, failBegin);
    QFETCH(bool, failNewPage);
    QFETCH(bool, failEnd);
    QFETCH(int, ended);
    QFETCH(int, aborted);

    TReportData data = ThreeSampleReport();
    // Forty comment lines make the report long enough that the failNewPage row reaches a page
    // break.
    data.Comments = QStringList(40, QStringLiteral("a long comment"));
    TRecordingCanvas canvas;
    canvas.FailBegin = failBegin;
    canvas.FailNewPage = failNewPage;
    canvas.FailEnd = failEnd;
    QVERIFY(!PrintReport(data, canvas));
    QCOMPARE(canvas.Ended, ended);
    QCOMPARE(canvas.Aborted, aborted);
    if (failBegin)
        QVERIFY(canvas.Texts.isEmpty());
}

void TestPrintReport::realCanvasPlacesTopLeft()
{
    // An image at 600 dpi stands in for the printer: the text's ink must
    // start just right of and below the given corner, not above it as a
    // baseline placement would put it.
    QImage page(1200, 800, QImage::Format_RGB32);
    // 600 dots per inch is 600 / 0.0254 ≈ 23622 dots per meter, which the canvas must read back as
    // 600 pixels per inch.
    page.setDotsPerMeterX(qRound(600 / 0.0254));
    page.setDotsPerMeterY(qRound(600 / 0.0254));
    page.fill(Qt::white);
    TPainterPrintCanvas canvas(&page);
    QVERIFY(canvas.BeginDoc());
    QCOMPARE(canvas.PixelsPerInch(), 600);
    // The printable size is the whole image, with no margins taken off.
    QCOMPARE(canvas.PrintableSize(), QSize(1200, 800));
    canvas.SetFontSize(18);
    canvas.SetBold(true);
    canvas.TextOut(100, 263, QStringLiteral("EVE"));
    // NewPage is expected to fail on an image, which has room for one page only.
    QVERIFY(!canvas.NewPage());
    QVERIFY(canvas.EndDoc());

    int top = page.height();
    int bottom = -1;
    int left = page.width();
    // Scans every pixel for ink darker than mid-grey (gray below 128) and keeps the topmost,
    // bottommost and leftmost dark pixel.
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
                left = qMin(left, x);
            }
        }
    }
    // 18 points at 600 dpi is 150 dots; capitals take most of that.
    QVERIFY2(top >= 263 && top < 263 + 60, qPrintable(QString::number(top)));
    // More than 80 dots of ink height shows the 18-point size took effect; ending above 263 + 150
    // keeps the ink within the 150 dots of its own line.
    QVERIFY2(bottom - top > 80 && bottom < 263 + 150, qPrintable(QString::number(bottom)));
    // The ink may start a little right of X 100, but within 30 dots of it.
    QVERIFY2(left >= 100 && left < 130, qPrintable(QString::number(left)));
}

void TestPrintReport::pdfPaperFollowsLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("mediaBox");

    // The media boxes are in PDF points: 612 × 792 is 8.5 × 11 inches, Letter, and 595 × 842 is
    // A4.
    QTest::newRow("en_US: Letter") << QLocale(QLocale::English, QLocale::UnitedStates)
                                   << QByteArray("/MediaBox [0 0 612.000000 792.000000]");
    QTest::newRow("de_DE: A4") << QLocale(QLocale::German, QLocale::Germany)
                               << QByteArray("/MediaBox [0 0 595.000000 842.000000]");
}

void TestPrintReport::pdfPaperFollowsLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, mediaBox);

    TReportData data = ThreeSampleReport();
    data.Locale = locale;
    // Three valid counts keep the report to one page, which the single "/Type /Page" entry checks.
    SetCounts(data, {QStringLiteral("57"), QStringLiteral("62"), QStringLiteral("49")});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(PrintReportToPdf(data, path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    // On failure the first 2000 bytes are shown, to tell which media box was written.
    QVERIFY2(pdf.contains(mediaBox), pdf.left(2000).constData());
    QCOMPARE(pdf.count("/Type /Page\n"), 1);
}

void TestPrintReport::pdfFailureKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    TReportData data = ThreeSampleReport();
    // "4 9" is not a number, so the export fails and must leave the old file in place.
    data.Counts[2] = QStringLiteral("4 9");
    QVERIFY(!PrintReportToPdf(data, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    // Listing hidden files too shows that no temporary or partial file is left beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

void TestPrintReport::graphAfterTheData_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("paper");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QRect>("rect");

    // At 600 dpi: column 0 at 450 dots, lines 94 dots apart; six inches wide
    // and 430/630 of that tall.
    const QSize a4(4792, 6851);
    // The table ends on line 31; a blank line, then the graph from line 33.
    QTest::newRow("three samples: below the data") << 3 << a4 << 1 << QRect(450, 94 * 34, 3600, 2457);
    // The table ends on line 55; from line 57 it would run past the page.
    QTest::newRow("a full grid: a page of its own") << 100 << a4 << 2 << QRect(450, 94, 3600, 2457);
    QTest::newRow("narrow paper: as wide as it allows")
        << 3 << QSize(3000, 6851) << 1 << QRect(450, 94 * 34, 2550, 1740);
}

void TestPrintReport::graphAfterTheData()
{
    QFETCH(int, rows);
    QFETCH(QSize, paper);
    QFETCH(int, pages);
    QFETCH(QRect, rect);

    TReportData data = ThreeSampleReport();
    QStringList counts;
    for (int row = 1; row <= rows; ++row)
        counts << QString::number(50 + row % 7);
    SetCounts(data, counts);
    // The SVG's content does not matter here; the expected rectangles keep its 630 × 430 aspect.
    const TReportGraph graph{QByteArray("<svg/>"), QSize(630, 430)};

    TRecordingCanvas without;
    without.Size = paper;
    QVERIFY(PrintReport(data, without));
    TRecordingCanvas with;
    with.Size = paper;
    // The same report is printed twice, without and with the graph, so the graph's effect on the
    // texts and pages can be isolated.
    QVERIFY(PrintReport(data, with, &graph));

    // The texts exactly as without the graph; the graph once, after them.
    QCOMPARE(with.Texts, without.Texts);
    QCOMPARE(without.Drawings.size(), 0);
    QCOMPARE(without.Page, 1);
    QCOMPARE(with.Drawings.size(), 1);
    // The graph is the only drawing, and it lands on the last page.
    QCOMPARE(with.Drawings.at(0).Page, pages);
    QCOMPARE(with.Page, pages);
    QCOMPARE(with.Drawings.at(0).Rect, rect);
    QCOMPARE(with.Drawings.at(0).Svg, graph.Svg);
    QCOMPARE(with.Ended, 1);

    // A page that cannot be started aborts the job.
    if (pages == 2) {
        TRecordingCanvas failing;
        failing.Size = paper;
        failing.FailNewPage = true;
        QVERIFY(!PrintReport(data, failing, &graph));
        QCOMPARE(failing.Aborted, 1);
        QCOMPARE(failing.Ended, 0);
    }
}

QTEST_MAIN(TestPrintReport)
#include "tst_printreport.moc"
