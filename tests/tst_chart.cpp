// The chart control: its value-to-pixel mapping, clipping, axis numbers,
// layout and the picture it replays to an image or an SVG file.

#include "platform/slggraph.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using SLGgraph::TPlotArea;

namespace {

// The graph window's axes with the worked example's ranges: X 7.5 to 31.5
// in 8 divisions of 63 px, counts 0 to 10 in 10 of 33 px.
void SetExampleAxes(TSLGgraph &graph)
{
    TAxis &x = graph.XAxis();
    x.SetNumberOfDivisions(8);
    x.SetDivisionWidth(63);
    x.SetOriginValue(7.5);
    x.SetScalePerDivision(3.0);
    TAxis &y = graph.YAxis();
    y.SetNumberOfDivisions(10);
    y.SetDivisionWidth(33);
    y.SetOriginValue(0);
    y.SetScalePerDivision(1);
    TAxis &y2 = graph.YAxis2();
    y2.SetNumberOfDivisions(10);
    // Deliberately unlike the count axis: the second axis must borrow the
    // count axis's division width.
    y2.SetDivisionWidth(50);
    y2.SetOriginValue(0);
    y2.SetScalePerDivision(0.010971);
    y2.SetNumberOfDecimals(2);
    graph.Refresh();
}

QRgb Pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

// Ink (dark pixels) in the lower and upper half of a strip of the picture.
void InkHalves(const QImage &image, int left, int right, int top, int bottom, int *upper, int *lower,
               QRect *box)
{
    *upper = 0;
    *lower = 0;
    QRect found;
    const int middle = (top + bottom) / 2;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                (y < middle ? *upper : *lower) += 1;
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    *box = found;
}

} // namespace

class TestChart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void axisIgnoresUnusableScale();
    void textsInTheMetricCompatibleFace();
    void autoSizeCentresPlot();
    void pixelMapping_data();
    void pixelMapping();
    void pointWithoutPixel();
    void clipping_data();
    void clipping();
    void lineCallsFollowPenAndSurviveOnlyUntilRefresh();
    void pictureShowsFrameAndLines();
    void annotation_data();
    void annotation();
    void sideLabelsReadBottomToTop();
    void savesPngAndVectorSvg();
};

void TestChart::axisIgnoresUnusableScale()
{
    TAxis axis;
    axis.SetOriginValue(10);
    axis.SetNumberOfDivisions(8);
    axis.SetScalePerDivision(2.5);
    QCOMPARE(axis.EndValue(), 30.0);
    axis.SetScalePerDivision(0);
    QCOMPARE(axis.ScalePerDivision(), 2.5);
    axis.SetScalePerDivision(std::numeric_limits<double>::quiet_NaN());
    axis.SetScalePerDivision(std::numeric_limits<double>::infinity());
    QCOMPARE(axis.ScalePerDivision(), 2.5);
    axis.SetScalePerDivision(-0.5);
    QCOMPARE(axis.EndValue(), 6.0);
}

void TestChart::autoSizeCentresPlot()
{
    TSLGgraph graph;
    SetExampleAxes(graph);
    QCOMPARE(graph.size(), QSize(630, 430));
    const TPlotArea area = graph.PlotArea();
    QCOMPARE(area.Left, 63);
    QCOMPARE(area.Top, 50);
    QCOMPARE(area.Right, 567);
    QCOMPARE(area.Bottom, 380);

    // The control follows the plot at the next Refresh, not before.
    graph.XAxis().SetNumberOfDivisions(10);
    QCOMPARE(graph.size(), QSize(630, 430));
    graph.Refresh();
    QCOMPARE(graph.size(), QSize(10 * 63 + 126, 430));
    QCOMPARE(graph.PlotArea().Left, 63);
    QCOMPARE(graph.PlotArea().Right, 63 + 630);
}

void TestChart::pixelMapping_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QPoint>("pixel");

    QTest::newRow("origin") << 7.5f << 0.0f << false << QPoint(63, 380);
    QTest::newRow("far corner") << 31.5f << 10.0f << false << QPoint(567, 50);
    // 63 + 3.958333 * 21 = 146.125 and 63 + 6.041667 * 21 = 189.875.
    QTest::newRow("bar edge down") << 11.458333f << 1.0f << false << QPoint(146, 347);
    QTest::newRow("bar edge up") << 13.541667f << 3.0f << false << QPoint(190, 281);
    QTest::newRow("left of the plot") << 0.1f << 0.0f << false << QPoint(-92, 380);
    // On the second axis a value maps through the count axis's 33 px: the
    // peak 0.0997356 is 9.0909 divisions of 0.010971 up.
    QTest::newRow("density peak") << 19.5f << 0.0997356f << true << QPoint(315, 80);
    QTest::newRow("density half") << 19.5f << 0.05f << true << QPoint(315, 230);
    QTest::newRow("count on first axis") << 19.5f << 5.0f << false << QPoint(315, 215);
}

void TestChart::pixelMapping()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(bool, second);
    QFETCH(QPoint, pixel);

    TSLGgraph graph;
    SetExampleAxes(graph);
    graph.SetUseSecondYAxis(second);
    graph.MoveScaledTo(x, y);
    graph.LineScaledTo(x, y);
    QCOMPARE(graph.LineCalls().size(), size_t(1));
    QCOMPARE(graph.LineCalls().front().From, pixel);
    QCOMPARE(graph.LineCalls().front().To, pixel);
}

void TestChart::pointWithoutPixel()
{
    TSLGgraph graph;
    SetExampleAxes(graph);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    graph.MoveScaledTo(10, 1);
    graph.LineScaledTo(nan, 1);
    graph.LineScaledTo(12, 2); // from nowhere: nothing to draw
    graph.MoveScaledTo(10, 1);
    graph.LineScaledTo(12, 2);
    const auto &calls = graph.LineCalls();
    QCOMPARE(calls.size(), size_t(3));
    QVERIFY(!calls[0].HasPixels && !calls[0].Drawn);
    QVERIFY(!calls[1].HasPixels && !calls[1].Drawn);
    QVERIFY(calls[2].HasPixels && calls[2].Drawn);

    // An infinite value has a pixel far off, and the clipping keeps what
    // lies inside.
    graph.MoveScaledTo(10, 1);
    graph.LineScaledTo(std::numeric_limits<float>::infinity(), 1);
    const TLineCall &far = graph.LineCalls().back();
    QVERIFY(far.Drawn);
    QCOMPARE(far.DrawnTo, QPoint(567, 347));
    QVERIFY(!far.EndPixelSet);
}

void TestChart::clipping_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QPoint>("clippedFrom");
    QTest::addColumn<QPoint>("clippedTo");

    QTest::newRow("inside") << QPoint(100, 100) << QPoint(200, 300) << true << QPoint(100, 100) << QPoint(200, 300);
    QTest::newRow("across the left edge") << QPoint(0, 200) << QPoint(100, 200) << true << QPoint(63, 200)
                                          << QPoint(100, 200);
    QTest::newRow("out of the bottom") << QPoint(300, 300) << QPoint(300, 500) << true << QPoint(300, 300)
                                       << QPoint(300, 380);
    // y = 430/630 x: enters at y = 50 (x = 73.3), leaves at y = 380 (x = 556.7).
    QTest::newRow("diagonal through") << QPoint(0, 0) << QPoint(630, 430) << true << QPoint(73, 50)
                                      << QPoint(557, 380);
    QTest::newRow("on the frame") << QPoint(63, 10) << QPoint(63, 400) << true << QPoint(63, 50) << QPoint(63, 380);
    QTest::newRow("above") << QPoint(100, 10) << QPoint(200, 49) << false << QPoint() << QPoint();
    QTest::newRow("past the corner") << QPoint(560, 30) << QPoint(600, 60) << false << QPoint() << QPoint();
    QTest::newRow("far away") << QPoint(-100000000, 200) << QPoint(100000000, 200) << true << QPoint(63, 200)
                              << QPoint(567, 200);
    QTest::newRow("a point inside") << QPoint(70, 70) << QPoint(70, 70) << true << QPoint(70, 70) << QPoint(70, 70);
    QTest::newRow("a point outside") << QPoint(0, 70) << QPoint(0, 70) << false << QPoint() << QPoint();
}

void TestChart::clipping()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, drawn);
    QFETCH(QPoint, clippedFrom);
    QFETCH(QPoint, clippedTo);

    TPlotArea area;
    area.Left = 63;
    area.Top = 50;
    area.Right = 567;
    area.Bottom = 380;
    QPoint a = from;
    QPoint b = to;
    QCOMPARE(SLGgraph::ClipToArea(area, &a, &b), drawn);
    if (drawn) {
        QCOMPARE(a, clippedFrom);
        QCOMPARE(b, clippedTo);
    }
}

void TestChart::lineCallsFollowPenAndSurviveOnlyUntilRefresh()
{
    TSLGgraph graph;
    SetExampleAxes(graph);
    graph.SetPenColor(Qt::red);
    graph.SetPenWidth(2);
    graph.SetPenStyle(Qt::DashLine);
    graph.MoveScaledTo(7.5f, 0);
    graph.LineScaledTo(7.5f, 11); // leaves the top
    graph.SetPenColor(Qt::blue);
    graph.LineScaledTo(31.5f, 11); // along the outside
    graph.LineScaledTo(31.5f, 0);  // comes back in

    const auto &calls = graph.LineCalls();
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[0].From, QPoint(63, 380));
    QCOMPARE(calls[0].To, QPoint(63, 17));
    QCOMPARE(calls[0].DrawnTo, QPoint(63, 50));
    QVERIFY(!calls[0].EndPixelSet);
    QCOMPARE(calls[0].Color, QColor(Qt::red));
    QCOMPARE(calls[0].Width, 2);
    QCOMPARE(calls[0].Style, Qt::DashLine);
    QCOMPARE(calls[1].From, calls[0].To);
    QVERIFY(!calls[1].Drawn);
    QCOMPARE(calls[1].Color, QColor(Qt::blue));
    QCOMPARE(calls[2].From, QPoint(567, 17));
    QCOMPARE(calls[2].DrawnFrom, QPoint(567, 50));
    QCOMPARE(calls[2].DrawnTo, QPoint(567, 380));
    QVERIFY(calls[2].EndPixelSet);

    graph.Refresh();
    QVERIFY(graph.LineCalls().empty());
    // The pen outlives the Refresh.
    QCOMPARE(graph.PenColor(), QColor(Qt::blue));
    QCOMPARE(graph.PenWidth(), 2);
    QCOMPARE(graph.PenStyle(), Qt::DashLine);
}

void TestChart::pictureShowsFrameAndLines()
{
    TSLGgraph graph;
    SetExampleAxes(graph);
    const QRgb face = graph.palette().color(QPalette::Button).rgb() & 0xffffff;
    const QRgb white = 0xffffff;
    const QRgb black = 0x000000;
    QVERIFY(face != white);

    QImage image = graph.Picture();
    QCOMPARE(image.size(), QSize(630, 430));
    QCOMPARE(Pixel(image, 5, 5), face);
    QCOMPARE(Pixel(image, 62, 200), face); // just left of the frame
    QCOMPARE(Pixel(image, 69, 53), white);   // between minor grid lines
    QCOMPARE(Pixel(image, 75, 53), face);    // minor grid, a fifth of a division
    QCOMPARE(Pixel(image, 126, 200), black); // major grid
    QCOMPARE(Pixel(image, 200, 215), black); // major grid at count 5
    QCOMPARE(Pixel(image, 63, 200), black);  // frame and axes
    QCOMPARE(Pixel(image, 567, 200), black);
    QCOMPARE(Pixel(image, 300, 50), black);
    QCOMPARE(Pixel(image, 300, 380), black);

    // A red line across the plot, its end pixel set, and the part beyond
    // the frame cut off.
    graph.SetPenColor(Qt::red);
    graph.MoveScaledTo(8.0f, 2.9f);  // (73.5 rounds to 74, 284.3 to 284)
    graph.LineScaledTo(40.0f, 2.9f); // far right of the plot
    graph.MoveScaledTo(8.0f, 2.9f);
    graph.LineScaledTo(20.0f, 2.9f); // ends inside at x = 325.5 -> 326
    image = graph.Picture();
    QCOMPARE(Pixel(image, 200, 284), 0xff0000u);
    QCOMPARE(Pixel(image, 326, 284), 0xff0000u);
    QCOMPARE(Pixel(image, 570, 284), face);

    // The screen shows the same picture.
    QImage screen = graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen, image.convertToFormat(QImage::Format_RGB32));

    graph.Refresh();
    image = graph.Picture();
    QCOMPARE(Pixel(image, 200, 284), white);
}

void TestChart::annotation_data()
{
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("divisions");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("exponent"); // 0: not scaled

    QTest::newRow("count axis") << 0.0 << 1.0 << 10 << 1 << "0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0" << 0;
    QTest::newRow("density top 0.1097") << 0.0 << 0.010971 << 10 << 2
                                         << "0.00 0.01 0.02 0.03 0.04 0.05 0.07 0.08 0.09 0.10 0.11" << 0;
    QTest::newRow("top exactly 0.1") << 0.0 << 0.01 << 10 << 2
                                     << "0.00 0.10 0.20 0.30 0.40 0.50 0.60 0.70 0.80 0.90 1.00" << -1;
    QTest::newRow("small density") << 0.0 << 0.00088 << 10 << 2
                                   << "0.00 0.88 1.76 2.64 3.52 4.40 5.28 6.16 7.04 7.92 8.80" << -3;
    QTest::newRow("top 999") << 0.0 << 99.9 << 10 << 1
                             << "0.0 99.9 199.8 299.7 399.6 499.5 599.4 699.3 799.2 899.1 999.0" << 0;
    // Divided numbers keep the precision the undivided ones had, without
    // trailing zeros: 250.0 reads 0.25, 212.5 reads 0.2125.
    QTest::newRow("top exactly 1000") << 0.0 << 250.0 << 4 << 1 << "0.00 0.25 0.50 0.75 1.00" << 3;
    QTest::newRow("nanometres") << 200.0 << 200.0 << 8 << 1 << "0.2 0.4 0.6 0.8 1.0 1.2 1.4 1.6 1.8" << 3;
    QTest::newRow("nanometres, odd step") << 0.0 << 212.5 << 8 << 1
                                          << "0.0000 0.2125 0.4250 0.6375 0.8500 1.0625 1.2750 1.4875 1.7000" << 3;
    // 0.3 - 3 * 0.1 is a hair below zero and must not read "-0.0".
    QTest::newRow("through zero") << 0.3 << -0.1 << 6 << 1 << "0.3 0.2 0.1 0.0 -0.1 -0.2 -0.3" << 0;
    // Twelve equal samples of 20 um have a mean a hair below 20: the axis
    // from 19 - 3.6e-15 in quarters still reads its halves rounded up.
    QTest::newRow("a hair below the halves") << std::nextafter(19.0, 0.0) << 0.25 << 8 << 1
                                             << "19.0 19.3 19.5 19.8 20.0 20.3 20.5 20.8 21.0" << 0;
    QTest::newRow("negative large") << -2000.0 << 1000.0 << 3 << 0 << "-2 -1 0 1" << 3;
}

void TestChart::annotation()
{
    QFETCH(double, origin);
    QFETCH(double, step);
    QFETCH(int, divisions);
    QFETCH(int, decimals);
    QFETCH(QString, numbers);
    QFETCH(int, exponent);

    TAxis axis;
    axis.SetOriginValue(origin);
    axis.SetScalePerDivision(step);
    axis.SetNumberOfDivisions(divisions);
    axis.SetNumberOfDecimals(decimals);
    axis.SetAxisLabel(QStringLiteral("Count"));
    const SLGgraph::TAxisAnnotation annotation = SLGgraph::AnnotateAxis(axis);
    QCOMPARE(annotation.Numbers.join(QLatin1Char(' ')), numbers);
    QCOMPARE(annotation.Scaled, exponent != 0);
    if (exponent != 0) {
        QCOMPARE(annotation.Exponent, exponent);
        QCOMPARE(SLGgraph::AxisLabelText(axis, annotation), QStringLiteral("Count *10"));
    } else {
        QCOMPARE(SLGgraph::AxisLabelText(axis, annotation), QStringLiteral("Count"));
    }
}

void TestChart::sideLabelsReadBottomToTop()
{
    // Heavy letters first, light dots after: a label turned to read upwards
    // carries its ink in the lower half of its strip.
    TSLGgraph graph;
    SetExampleAxes(graph);
    const QString label = QStringLiteral("WWWWWWWW................");
    graph.YAxis().SetAxisLabel(label);
    graph.YAxis2().SetAxisLabel(label);
    graph.Refresh();
    const QImage image = graph.Picture();

    int upper = 0;
    int lower = 0;
    QRect box;
    InkHalves(image, 0, 26, 50, 381, &upper, &lower, &box);
    QVERIFY2(box.height() > 3 * box.width(), "left label is not turned");
    QVERIFY2(lower > 2 * upper, "left label reads top to bottom");

    // Right of the widest number, 0.11, which ends near x = 600.
    InkHalves(image, 602, 630, 50, 381, &upper, &lower, &box);
    QVERIFY2(box.height() > 3 * box.width(), "right label is not turned");
    QVERIFY2(lower > 2 * upper, "right label reads top to bottom");
}

void TestChart::savesPngAndVectorSvg()
{
    TSLGgraph graph;
    SetExampleAxes(graph);
    graph.SetTitle(QStringLiteral("Specimen 7"));
    graph.Refresh();
    graph.SetPenColor(Qt::red);
    graph.MoveScaledTo(8, 1);
    graph.LineScaledTo(30, 9);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QString png = dir.filePath(QStringLiteral("graph.PNG"));
    QVERIFY2(graph.SavePicture(png, &error), qPrintable(error));
    QImage saved(png);
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), graph.Picture().convertToFormat(QImage::Format_RGB32));

    const QString svg = dir.filePath(QStringLiteral("graph.svg"));
    QVERIFY2(graph.SavePicture(svg, &error), qPrintable(error));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("<svg"));
    QVERIFY(content.contains("Specimen 7"));
    QVERIFY2(!content.contains("<image"), "the SVG embeds a bitmap");
    // The red line is a stroke of its own.
    QVERIFY(content.contains("stroke=\"#ff0000\""));

    QVERIFY(!graph.SavePicture(dir.filePath(QStringLiteral("graph.bmp")), &error));
    QVERIFY(error.contains(QStringLiteral(".png or .svg")));
    QVERIFY(!graph.SavePicture(dir.filePath(QStringLiteral("missing/graph.svg")), &error));
    QVERIFY(error.contains(QStringLiteral("missing/graph.svg")));
    QVERIFY(!graph.SavePicture(dir.filePath(QStringLiteral("missing/graph.png")), &error));
}

// The layout was made for the widths of the classic sans face; where the
// face with its metrics is installed, fontconfig's substitution must lead to
// it, and a sans face stands in elsewhere.
void TestChart::textsInTheMetricCompatibleFace()
{
    for (int pixels : {9, 12, 16}) {
        const QFont font = SLGgraph::ChartFont(pixels);
        const QFontInfo used(font);
        QVERIFY(used.bold());
        QCOMPARE(used.pixelSize(), pixels);
        if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            QCOMPARE(used.family(), QStringLiteral("Liberation Sans"));
        else
            QVERIFY(!used.family().isEmpty());
    }
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        QSKIP("the metric-compatible sans face is not installed here; the stand-in was checked");
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
