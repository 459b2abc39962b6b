// Polishing scratches on the boundary map: a thin straight line across many
// grains leaves the map, the boundaries it crosses stay, and a long straight
// boundary that other boundaries only meet stays whole.

#include "imaging/boundarymap.h"
#include "tests/synth/synth.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

// Darkens a line one to two pixels wide into a Grayscale8 image, `depth`
// grey levels at its centre: a polishing scratch.
void scratch(QImage &image, const QLineF &line, double depth)
{
    const QPointF a = line.p1(), d = (line.p2() - a) / line.length();
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const QPointF p = QPointF(x + 0.5, y + 0.5) - a;
            const double along = QPointF::dotProduct(p, d);
            if (along < 0 || along > line.length())
                continue;
            const double across = p.x() * d.y() - p.y() * d.x();
            row[x] = uchar(std::clamp(row[x] - depth * std::exp(-across * across / (2 * 0.6 * 0.6)), 0.0, 255.0));
        }
    }
}

// Noise of three grey levels, as a camera gives: without it the bricks
// below would be flat areas of one exact value, which burned-in bars are.
void addNoise(QImage &image)
{
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0, 3);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = uchar(std::clamp(row[x] + gauss(random), 0.0, 255.0));
    }
}

bool mapNear(const TBoundaryMap &map, const QPointF &p, int reach)
{
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (map.At(int(std::floor(p.x())) + dx, int(std::floor(p.y())) + dy))
                return true;
    return false;
}

TSynthParams grains(double diameter)
{
    TSynthParams p;
    p.Width = 640;
    p.Height = 480;
    p.MeanGrainDiameter = diameter;
    p.BoundaryWidth = 2;
    p.NoiseSigma = 3;
    p.Seed = 7;
    return p;
}

} // namespace

class TestScratches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scratchLeavesTheMap_data();
    void scratchLeavesTheMap();
    void straightBoundaryStays();
};

void TestScratches::scratchLeavesTheMap_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<double>("depth");

    QTest::newRow("shallow slant, medium") << 40.0 << QLineF(20, 120, 620, 260) << 70.0;
    QTest::newRow("steep, faint") << 40.0 << QLineF(250, 10, 390, 470) << 45.0;
    QTest::newRow("diagonal, fine grains") << 25.0 << QLineF(30, 40, 600, 450) << 70.0;
    QTest::newRow("level, coarse grains") << 70.0 << QLineF(10, 301, 630, 301) << 70.0;
}

// Along the scratch, away from the boundaries it crosses, nothing is left on
// the map; at each crossing the boundary still is.
void TestScratches::scratchLeavesTheMap()
{
    QFETCH(double, diameter);
    QFETCH(QLineF, line);
    QFETCH(double, depth);

    const TSynthMicrograph m(grains(diameter));
    QImage image = m.Image();
    scratch(image, line, depth);
    const TBoundaryMap map(image, TSuggestOptions());

    int along = 0, left = 0;
    for (double s = 0; s <= line.length(); s += 1) {
        const QPointF p = line.pointAt(s / line.length());
        if (m.DistanceToBoundary(p) < 6)
            continue;
        ++along;
        left += mapNear(map, p, 1);
    }
    QVERIFY(along > 100);
    QVERIFY2(left <= along / 50, qPrintable(QString("%1 of %2 points still on the map").arg(left).arg(along)));

    // A boundary crossing the scratch at a slant lies within a pixel of it
    // for a few pixels only and stays whole. One running nearly along it
    // shares its pixels for a stretch, where the two cannot be told apart;
    // a crossing beside such a stretch (a junction on the scratch) may go
    // with it.
    const QPointF d = (line.p2() - line.p1()) / line.length();
    int crossed = 0, kept = 0;
    for (const TSynthCrossing &c : m.Crossings(line)) {
        const QPointF a = m.GrainCentres()[m.GrainAt(c.Pos - 2 * d)], b = m.GrainCentres()[m.GrainAt(c.Pos + 2 * d)];
        const QPointF across = b - a;
        const double sine = std::abs(QPointF::dotProduct(d, across)) / std::hypot(across.x(), across.y());
        if (sine < std::sin(qDegreesToRadians(20.0)))
            continue;
        ++crossed;
        kept += mapNear(map, c.Pos, 2);
    }
    QVERIFY(crossed >= 8);
    QVERIFY2(kept >= crossed * 9 / 10, qPrintable(QString("%1 of %2 crossed boundaries kept").arg(kept).arg(crossed)));
}

// A brick wall: its courses are straight boundaries from edge to edge, and
// the joints between bricks meet each course from above and from below at
// places that do not line up. Nothing here is a scratch.
void TestScratches::straightBoundaryStays()
{
    QImage image(640, 480, QImage::Format_Grayscale8);
    image.fill(180);
    for (int course = 0; course < 12; ++course) {
        const double y = 20 + 40 * course;
        scratch(image, QLineF(0, y, 640, y), 90);
        for (double x = (course % 2 ? 0 : 25); x < 640; x += 50)
            scratch(image, QLineF(x, y, x, y + 40), 90);
    }
    addNoise(image);
    const TBoundaryMap map(image, TSuggestOptions());

    for (int course = 1; course < 11; ++course) {
        const double y = 20 + 40 * course;
        int on = 0, points = 0;
        for (int x = 10; x < 630; ++x, ++points)
            on += mapNear(map, QPointF(x + 0.5, y), 1);
        QVERIFY2(on >= points * 97 / 100,
                 qPrintable(QString("course %1: %2 of %3 points on the map").arg(course).arg(on).arg(points)));
    }
}

QTEST_GUILESS_MAIN(TestScratches)
#include "tst_scratches.moc"
