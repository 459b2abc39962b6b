// The synthetic micrograph generator: its crossings on layouts whose
// boundaries are known by hand, what it draws where, and that a seed gives
// the same image every time.

#include "tests/synth/synth.h"

#include <QtTest>

#include <cmath>

namespace {

// Four grains whose boundaries are the lines x = 200 and y = 200.
const QVector<QPointF> Quarters = {{100, 100}, {300, 100}, {100, 300}, {300, 300}};

TSynthParams quiet(int w = 400, int h = 400)
{
    TSynthParams p;
    p.Width = w;
    p.Height = h;
    p.Blur = 0;
    p.NoiseSigma = 0;
    p.GrainGreySpread = 0;
    return p;
}

int grey(const QImage &image, int x, int y)
{
    if (image.format() == QImage::Format_Grayscale16)
        return reinterpret_cast<const quint16 *>(image.constScanLine(y))[x];
    return image.constScanLine(y)[x];
}

} // namespace

Q_DECLARE_METATYPE(QVector<QPointF>)

class TestSynth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segmentCrossings_data();
    void segmentCrossings();
    void circleCrossings();
    void crossingsAgreeWithTheDrawing();
    void drawing_data();
    void drawing();
    void sameSeedSameImage();
    void pitsStayInsideGrains();
    void expectedMarks();
    void boundariesDifferOneFromAnother();
    void boundariesFadeAlongTheirLength();
    void clustersSitOnTriplePoints();
    void annotationsAreBurnedIn();
    void polishingScratchesAreThinLines();
};

void TestSynth::segmentCrossings_data()
{
    QTest::addColumn<QLineF>("segment");
    QTest::addColumn<QVector<QPointF>>("points");

    QTest::newRow("across x=200") << QLineF(0, 50, 400, 60) << QVector<QPointF>{{200, 55}};
    QTest::newRow("backwards") << QLineF(400, 60, 0, 50) << QVector<QPointF>{{200, 55}};
    QTest::newRow("both boundaries, in order") << QLineF(0, 30, 400, 330)
                                               << QVector<QPointF>{{200, 180}, {400.0 * 170 / 300, 200}};
    QTest::newRow("inside one grain") << QLineF(20, 20, 180, 150) << QVector<QPointF>{};
    QTest::newRow("ends on the boundary") << QLineF(50, 50, 200, 50) << QVector<QPointF>{};
    QTest::newRow("starts on the boundary") << QLineF(200, 50, 300, 50) << QVector<QPointF>{};
    QTest::newRow("along the boundary") << QLineF(200, 20, 200, 150) << QVector<QPointF>{};
}

void TestSynth::segmentCrossings()
{
    QFETCH(QLineF, segment);
    QFETCH(QVector<QPointF>, points);

    const TSynthMicrograph m(quiet(), Quarters);
    const QVector<TSynthCrossing> found = m.Crossings(segment);
    QCOMPARE(found.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY2(QLineF(found[i].Pos, points[i]).length() < 1e-6,
                 qPrintable(QString("crossing %1 at %2,%3").arg(i).arg(found[i].Pos.x()).arg(found[i].Pos.y())));
        QVERIFY(std::abs(found[i].At - QLineF(segment.p1(), points[i]).length()) < 1e-6);
    }
}

void TestSynth::circleCrossings()
{
    const TSynthMicrograph m(quiet(), Quarters);

    // Round the junction from just below-left of it: four crossings, in
    // order of angle, which grows clockwise on screen.
    const QPointF c(190, 210);
    const double h = std::sqrt(50.0 * 50 - 10 * 10);
    const QVector<TSynthCrossing> around = m.Crossings(TPatternCircle{c, 50});
    QCOMPARE(around.size(), 4);
    const QPointF expected[] = {{200, 210 + h}, {190 - h, 200}, {200, 210 - h}, {190 + h, 200}};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(QLineF(around[i].Pos, expected[i]).length() < 1e-6);
        double angle = std::atan2(expected[i].y() - c.y(), expected[i].x() - c.x());
        if (angle < 0)
            angle += 2 * M_PI;
        QVERIFY(std::abs(around[i].At - 50 * angle) < 1e-6);
    }

    // Off to one side, cutting x = 200 twice: at y = 100 -+ 40.
    const QVector<TSynthCrossing> side = m.Crossings(TPatternCircle{{170, 100}, 50});
    QCOMPARE(side.size(), 2);
    QVERIFY(QLineF(side[0].Pos, QPointF(200, 140)).length() < 1e-6);
    QVERIFY(QLineF(side[1].Pos, QPointF(200, 60)).length() < 1e-6);

    QVERIFY(m.Crossings(TPatternCircle{{100, 100}, 60}).isEmpty());
}

// On a random layout, every crossing lies on a boundary centre line and the
// grain changes across it, and between crossings it does not.
void TestSynth::crossingsAgreeWithTheDrawing()
{
    TSynthParams p = quiet(600, 450);
    p.MeanGrainDiameter = 40;
    p.Seed = 7;
    const TSynthMicrograph m(p);
    const QLineF line(13.3, 21.7, 588.1, 431.9);
    const QVector<TSynthCrossing> found = m.Crossings(line);
    QVERIFY(found.size() > 10);

    const QPointF d = (line.p2() - line.p1()) / line.length();
    double from = 0;
    for (int i = 0; i <= found.size(); ++i) {
        const double to = i < found.size() ? found[i].At : line.length();
        if (i < found.size())
            QVERIFY(m.DistanceToBoundary(found[i].Pos) < 1e-6);
        // One grain all the way between two crossings.
        const int grain = m.GrainAt(line.p1() + d * ((from + to) / 2));
        for (double t = from + 1e-3; t < to; t += 0.25)
            QCOMPARE(m.GrainAt(line.p1() + d * t), grain);
        from = to;
    }
}

void TestSynth::drawing_data()
{
    QTest::addColumn<bool>("bright");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("boundaryGrey");
    QTest::addColumn<int>("grainGrey");

    QTest::newRow("dark boundaries, 8-bit") << false << int(TSynthFormat::Grey8) << 45 << 195;
    QTest::newRow("bright boundaries, 8-bit") << true << int(TSynthFormat::Grey8) << 210 << 60;
    QTest::newRow("dark boundaries, 16-bit") << false << int(TSynthFormat::Grey16) << 45 * 257 << 195 * 257;
}

void TestSynth::drawing()
{
    QFETCH(bool, bright);
    QFETCH(int, format);
    QFETCH(int, boundaryGrey);
    QFETCH(int, grainGrey);

    TSynthParams p = quiet();
    p.BoundaryWidth = 3;
    p.BrightBoundaries = bright;
    p.Format = TSynthFormat(format);
    const TSynthMicrograph m(p, Quarters);
    const QImage &image = m.Image();
    QCOMPARE(image.size(), QSize(400, 400));
    QCOMPARE(image.format(), format == int(TSynthFormat::Grey16) ? QImage::Format_Grayscale16
                                                                  : QImage::Format_Grayscale8);
    // Pixel 199 spans x 199..200: its centre is half a pixel from x = 200,
    // inside the 3-pixel band; pixel 202's centre is 2.5 away, outside.
    QCOMPARE(grey(image, 199, 60), boundaryGrey);
    QCOMPARE(grey(image, 200, 60), boundaryGrey);
    QCOMPARE(grey(image, 202, 60), grainGrey);
    QCOMPARE(grey(image, 100, 100), grainGrey);
    QCOMPARE(grey(image, 60, 199), boundaryGrey);
}

void TestSynth::sameSeedSameImage()
{
    TSynthParams p;
    p.Width = 300;
    p.Height = 200;
    p.PitCount = 10;
    p.UnevenLight = 0.3;
    p.Seed = 11;
    const TSynthMicrograph a(p), b(p);
    QCOMPARE(a.Image(), b.Image());
    QCOMPARE(a.GrainCentres(), b.GrainCentres());
    p.Seed = 12;
    const TSynthMicrograph c(p);
    QVERIFY(c.Image() != a.Image());
}

void TestSynth::pitsStayInsideGrains()
{
    TSynthParams p = quiet(500, 400);
    p.MeanGrainDiameter = 60;
    p.BoundaryWidth = 4;
    p.PitCount = 40;
    p.PitDiameter = 5;
    const TSynthMicrograph m(p);
    QCOMPARE(m.Pits().size(), 40);
    for (const QPointF &pit : m.Pits()) {
        QVERIFY(m.DistanceToBoundary(pit) > p.PitDiameter / 2 + p.BoundaryWidth / 2);
        QCOMPARE(grey(m.Image(), int(pit.x()), int(pit.y())), int(p.BoundaryGrey));
    }
}

void TestSynth::expectedMarks()
{
    TSynthParams p = quiet();
    p.BoundaryWidth = 4;
    const TSynthMicrograph m(p, Quarters);

    TTestPattern lines;
    lines.Kind = TPatternKind::Lines;
    lines.Lines = {QLineF(20, 50, 380, 50), QLineF(201.5, 20, 201.5, 380)};
    const QVector<TMark> marks = m.ExpectedMarks(lines);
    // The first line: two ends in grains, which count nothing, and one
    // crossing. The second runs inside the band of x = 200, so each of its
    // ends lies on a boundary and counts a half; it crosses y = 200 once.
    QCOMPARE(marks.size(), 4);
    QCOMPARE(marks[0].Pos, QPointF(200, 50));
    QCOMPARE(marks[0].Weight, 1.0);
    QCOMPARE(marks[1].Pos, QPointF(201.5, 20));
    QCOMPARE(marks[1].Weight, 0.5);
    QCOMPARE(marks[2].Pos, QPointF(201.5, 200));
    QCOMPARE(marks[2].Weight, 1.0);
    QCOMPARE(marks[3].Pos, QPointF(201.5, 380));
    QCOMPARE(marks[3].Weight, 0.5);
    QCOMPARE(m.CrossingCount(lines), 2);

    TTestPattern circles;
    circles.Kind = TPatternKind::Circles;
    circles.Circles = {{{190, 210}, 30}, {{190, 210}, 60}};
    QCOMPARE(m.ExpectedMarks(circles).size(), 8);
    QCOMPARE(m.CrossingCount(circles), 8);
}

// Each boundary takes its own contrast and width within the ranges asked
// for, the same whichever side names it, and the drawing follows them.
void TestSynth::boundariesDifferOneFromAnother()
{
    TSynthParams p = quiet();
    p.BoundaryWidth = 1;
    p.BoundaryWidthMax = 4;
    p.BoundaryContrastMin = 0.1;
    const TSynthMicrograph m(p, Quarters);
    double lowest = 1, highest = 0;
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            const double c = m.BoundaryContrastOf(a, b), w = m.BoundaryWidthOf(a, b);
            QVERIFY(c >= 0.1 && c <= 1);
            QVERIFY(w >= 1 && w <= 4);
            QCOMPARE(m.BoundaryContrastOf(b, a), c);
            QCOMPARE(m.BoundaryWidthOf(b, a), w);
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
    }
    QVERIFY(highest - lowest > 0.05);
    // The darkest pixel across x = 200 between grains 0 and 1 (rows 40..160)
    // is the grain's grey less the boundary's share of the full difference.
    const double c01 = m.BoundaryContrastOf(0, 1);
    int darkest = 255;
    for (int x = 190; x < 210; ++x)
        darkest = std::min(darkest, grey(m.Image(), x, 100));
    const double expected = p.GrainGrey - c01 * (p.GrainGrey - p.BoundaryGrey);
    QVERIFY2(std::abs(darkest - expected) <= 1.5 + (m.BoundaryWidthOf(0, 1) < 1.5 ? 0.5 * c01 * 150 : 0),
             qPrintable(QString("darkest %1, expected %2").arg(darkest).arg(expected)));
}

// With FadeFloor, one boundary is strong in one place and faint further
// along, down to the floor and back, and the drawing follows the fade.
void TestSynth::boundariesFadeAlongTheirLength()
{
    TSynthParams p = quiet();
    p.BoundaryWidth = 3;
    p.FadeFloor = 0.2;
    const TSynthMicrograph m(p, Quarters);
    double faintest = 1, strongest = 0;
    // Down the boundary between grains 0 and 1 at x = 200, clear of the
    // junction at y = 200.
    for (int y = 5; y < 395; y += 3) {
        if (std::abs(y - 200) < 6)
            continue;
        const double fade = m.FadeAt(QPointF(200.5, y + 0.5));
        QVERIFY(fade >= 0.2 && fade <= 1);
        faintest = std::min(faintest, fade);
        strongest = std::max(strongest, fade);
        int darkest = 255;
        for (int x = 195; x < 206; ++x)
            darkest = std::min(darkest, grey(m.Image(), x, y));
        // Columns 199 and 200 lie wholly in the band; the fade differs
        // between them by a little.
        const double deepest = std::max(fade, m.FadeAt(QPointF(199.5, y + 0.5)));
        const double expected = p.GrainGrey - deepest * (p.GrainGrey - p.BoundaryGrey);
        QVERIFY2(std::abs(darkest - expected) <= 1.5,
                 qPrintable(QString("row %1: darkest %2, expected %3").arg(y).arg(darkest).arg(expected)));
    }
    QVERIFY2(faintest < 0.4 && strongest > 0.8, qPrintable(QString("%1 .. %2").arg(faintest).arg(strongest)));
}

// Etch clusters lie on triple points: as far from three grain centres as
// from the nearest, and dark there.
void TestSynth::clustersSitOnTriplePoints()
{
    TSynthParams p = quiet(600, 450);
    p.MeanGrainDiameter = 50;
    p.ClusterPercent = 100;
    const TSynthMicrograph m(p);
    QVERIFY(m.Clusters().size() > 50);
    for (const QPointF &c : m.Clusters()) {
        double nearest = 1e9;
        for (const QPointF &g : m.GrainCentres())
            nearest = std::min(nearest, QLineF(c, g).length());
        int equal = 0;
        for (const QPointF &g : m.GrainCentres())
            equal += QLineF(c, g).length() < nearest + 1e-6;
        QVERIFY2(equal >= 3, qPrintable(QString("%1,%2").arg(c.x()).arg(c.y())));
        if (c.x() >= 1 && c.y() >= 1 && c.x() < p.Width - 1 && c.y() < p.Height - 1)
            QVERIFY(grey(m.Image(), int(c.x()), int(c.y())) < p.BoundaryGrey + 10);
    }
}

// The scale bar, its label and the data strip are drawn in exact values
// inside the rectangles the generator reports, and crossings there are not
// counted.
void TestSynth::annotationsAreBurnedIn()
{
    TSynthParams p = quiet(800, 600);
    p.MeanGrainDiameter = 40;
    p.ScaleBar = true;
    p.DataStrip = true;
    const TSynthMicrograph m(p);
    QCOMPARE(m.Annotations().size(), 2);
    const QRectF strip = m.Annotations()[0], bar = m.Annotations()[1];
    QCOMPARE(strip.bottom(), 600.0);
    QCOMPARE(strip.width(), 800.0);
    QVERIFY(bar.bottom() < strip.top());
    QVERIFY(bar.right() > 600);
    int white = 0;
    for (int y = int(bar.top()); y < int(bar.bottom()); ++y)
        for (int x = int(bar.left()); x < int(bar.right()); ++x)
            white += grey(m.Image(), x, y) == 255;
    QVERIFY(white > 100);

    // A line through the bar: the crossings on it are left out.
    TTestPattern line;
    line.Kind = TPatternKind::Line;
    const double y = bar.center().y();
    line.Lines = {QLineF(20, y, 780, y)};
    int outside = 0;
    for (const TSynthCrossing &c : m.Crossings(line.Lines[0]))
        outside += !bar.contains(c.Pos);
    QVERIFY(outside < m.Crossings(line.Lines[0]).size());
    QCOMPARE(m.CrossingCount(line), outside);
}

// Polishing scratches darken thin lines and nothing else: the rest of the
// image, noise included, is the same pixel for pixel, and the truth does
// not count them.
void TestSynth::polishingScratchesAreThinLines()
{
    TSynthParams p = quiet(800, 600);
    p.MeanGrainDiameter = 40;
    p.NoiseSigma = 3;
    const TSynthMicrograph plain(p);
    p.ScratchCount = 3;
    p.ScratchContrastMin = 0.2;
    p.ScratchContrast = 0.5;
    p.ScratchWidthMax = 2;
    p.ScratchBow = 0.004;
    p.ScratchGroup = 3;
    const TSynthMicrograph scratched(p);

    int darker = 0, changed = 0, brighter = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const int d = grey(plain.Image(), x, y) - grey(scratched.Image(), x, y);
            darker += d >= 10;
            changed += d != 0;
            brighter += d < 0;
        }
    // Three scratches a fifth to three fifths of the width long, or more
    // with their companions, a pixel or two wide; were the noise drawn
    // anew, nearly every pixel would change.
    QVERIFY2(darker > 3 * 160, qPrintable(QString::number(darker)));
    QVERIFY2(changed < 800 * 600 / 25, qPrintable(QString::number(changed)));
    QCOMPARE(brighter, 0);

    TTestPattern rings;
    rings.Kind = TPatternKind::Circles;
    rings.Circles = {{QPointF(400, 300), 100}, {QPointF(400, 300), 200}, {QPointF(400, 300), 280}};
    QCOMPARE(scratched.CrossingCount(rings), plain.CrossingCount(rings));
}

QTEST_GUILESS_MAIN(TestSynth)
#include "tst_synth.moc"
