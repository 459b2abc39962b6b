// The boundary map itself, without the walk along a pattern: which ridges of
// a drawn image it keeps.

#include "imaging/boundarymap.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

// A flat grain of grey 180 with noise, and dark lines of a Gaussian profile
// (sigma 1 pixel) drawn into it.
class TDrawing
{
public:
    TDrawing(int w, int h) : m_grey(size_t(w) * h, 180.0), m_w(w), m_h(h) {}

    // A horizontal line at row y + 0.5 from x0 to x1 (exclusive), `depth`
    // grey levels deep at its centre.
    void Horizontal(int y, int x0, int x1, double depth)
    {
        for (int yy = std::max(0, y - 4); yy <= std::min(m_h - 1, y + 4); ++yy)
            for (int x = x0; x < x1; ++x)
                dip(x, yy, depth * std::exp(-0.5 * (yy - y) * (yy - y)));
    }
    void Vertical(int x, int y0, int y1, double depth)
    {
        for (int xx = std::max(0, x - 4); xx <= std::min(m_w - 1, x + 4); ++xx)
            for (int y = y0; y < y1; ++y)
                dip(xx, y, depth * std::exp(-0.5 * (xx - x) * (xx - x)));
    }

    // A round pit of the given diameter, its edge antialiased.
    void Pit(double cx, double cy, double diameter, double depth)
    {
        const double r = diameter / 2;
        for (int y = std::max(0, int(cy - r) - 2); y <= std::min(m_h - 1, int(cy + r) + 2); ++y)
            for (int x = std::max(0, int(cx - r) - 2); x <= std::min(m_w - 1, int(cx + r) + 2); ++x)
                dip(x, y, depth * std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0));
    }

    QImage Image(double noise, unsigned seed) const
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> gauss(0, noise);
        // 16 bits, so that a line a few grey levels deep is not broken up
        // by rounding.
        QImage image(m_w, m_h, QImage::Format_Grayscale16);
        for (int y = 0; y < m_h; ++y) {
            quint16 *line = reinterpret_cast<quint16 *>(image.scanLine(y));
            for (int x = 0; x < m_w; ++x)
                line[x] = quint16(std::clamp(257 * (m_grey[size_t(y) * m_w + x] + gauss(random)), 0.0, 65535.0));
        }
        return image;
    }

private:
    // Where lines cross, the darker holds.
    void dip(int x, int y, double depth)
    {
        double &v = m_grey[size_t(y) * m_w + x];
        v = std::min(v, 180 - depth);
    }

    std::vector<double> m_grey;
    int m_w, m_h;
};

// The share of columns x0..x1 that have a map pixel within a pixel of row y.
double rowCover(const TBoundaryMap &map, int y, int x0, int x1)
{
    int on = 0;
    for (int x = x0; x < x1; ++x)
        on += map.At(x, y - 1) || map.At(x, y) || map.At(x, y + 1);
    return double(on) / (x1 - x0);
}

} // namespace

class TestBoundaryMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faintStretchJoinsStrongBoundaries_data();
    void faintStretchJoinsStrongBoundaries();
    void pitsLeaveTheMap_data();
    void pitsLeaveTheMap();
    void gapsInBoundariesClose_data();
    void gapsInBoundariesClose();
    void clustersAndThickBoundariesStay_data();
    void clustersAndThickBoundariesStay();
};

// A boundary fades to a faint stretch between two strong ones: the map keeps
// the stretch whole when its ridge, too weak to count on its own, runs on
// unbroken from the strong parts, while the same faint line alone in a grain
// (a scratch, the grain's texture) stays off, and a stretch fainter still
// does not come in merely by touching a strong boundary.
void TestBoundaryMap::faintStretchJoinsStrongBoundaries_data()
{
    QTest::addColumn<double>("depth");
    QTest::addColumn<bool>("joined");
    QTest::newRow("between the thresholds") << 9.5 << true;
    QTest::newRow("just under the threshold") << 10.0 << true;
    QTest::newRow("under both") << 6.0 << false;
}

void TestBoundaryMap::faintStretchJoinsStrongBoundaries()
{
    QFETCH(double, depth);
    QFETCH(bool, joined);
    TDrawing d(320, 240);
    // A frame of strong boundaries, so that the image has clear ones to
    // measure the faint ones against.
    for (int x : {20, 160, 300})
        d.Vertical(x, 0, 240, 160);
    d.Horizontal(20, 0, 320, 160);
    d.Horizontal(220, 0, 320, 160);
    // Row 80: strong, faint, strong; row 150: the same faint line, alone.
    d.Horizontal(80, 20, 60, 160);
    d.Horizontal(80, 60, 120, depth);
    d.Horizontal(80, 120, 160, 160);
    d.Horizontal(150, 180, 280, depth);
    TSuggestOptions options;
    options.Sensitivity = 0;
    const TBoundaryMap map(d.Image(0.3, 7), options);

    const double stretch = rowCover(map, 80, 64, 116), alone = rowCover(map, 150, 184, 276);
    const QByteArray what = QString("faint stretch %1, alone %2, threshold %3")
                                .arg(stretch)
                                .arg(alone)
                                .arg(map.Threshold())
                                .toUtf8();
    QVERIFY2(rowCover(map, 80, 24, 56) == 1.0, what.constData());
    QVERIFY2(joined ? stretch >= 0.95 : stretch <= 0.25, what.constData());
    QVERIFY2(alone <= 0.05, what.constData());
}

// Pits as dark as the boundaries, in a grain and a few pixels beside a
// boundary, alone and several side by side: none leaves anything on the
// map, while the boundary beside them stays whole.
void TestBoundaryMap::pitsLeaveTheMap_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("apart"); // from the boundary's centre line
    QTest::addColumn<int>("row"); // pits side by side, 4 px apart

    QTest::newRow("3 px, mid grain") << 3.0 << 40.0 << 1;
    QTest::newRow("3 px, 11 px off a boundary") << 3.0 << 11.0 << 1;
    QTest::newRow("4 px pair, 8 px off a boundary") << 4.0 << 8.0 << 2;
    QTest::newRow("5 px, 9 px off a boundary") << 5.0 << 9.0 << 1;
    QTest::newRow("4 px, seven in a row, mid grain") << 4.0 << 30.0 << 7;
}

void TestBoundaryMap::pitsLeaveTheMap()
{
    QFETCH(double, diameter);
    QFETCH(double, apart);
    QFETCH(int, row);
    TDrawing d(320, 240);
    for (int x : {20, 160, 300})
        d.Vertical(x, 0, 240, 140);
    for (int y : {20, 220})
        d.Horizontal(y, 0, 320, 140);
    // Pits down the right side of the boundary at x = 160.5.
    QVector<QPointF> pits;
    for (double y = 40.3; y < 200; y += 20.45)
        for (int k = 0; k < row; ++k)
            pits.append(QPointF(160.5 + apart + 4 * k, y + 4 * (k % 2)));
    for (const QPointF &p : pits)
        d.Pit(p.x(), p.y(), diameter, 140);
    const TBoundaryMap map(d.Image(4, 11), TSuggestOptions());

    for (const QPointF &p : pits) {
        int left = 0;
        for (int y = int(p.y()) - 5; y <= int(p.y()) + 5; ++y)
            for (int x = int(p.x()) - 5; x <= int(p.x()) + 5; ++x)
                left += x > 163 && map.At(x, y);
        QVERIFY2(left == 0, qPrintable(QString("%1 map pixels at the pit at %2,%3").arg(left).arg(p.x()).arg(p.y())));
    }
    int boundary = 0;
    for (int y = 30; y < 210; ++y)
        boundary += map.At(159, y) || map.At(160, y) || map.At(161, y);
    QCOMPARE(boundary, 180);
}

// A boundary broken where it fades: a straight one with a blank stretch
// (6 to 8 drawn pixels leave a break of 1 or 2 pixels on the map), and one
// left as a row of dots on a line too faint to count. Each break closes.
// A pit ahead of a boundary's end, two ends side by side and a boundary
// overlapping another beside it stay apart.
void TestBoundaryMap::gapsInBoundariesClose_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("gap"); // drawn pixels, or the dots' spacing

    QTest::newRow("straight, 6 px") << "straight" << 6;
    QTest::newRow("straight, 7 px") << "straight" << 7;
    QTest::newRow("straight, 8 px") << "straight" << 8;
    QTest::newRow("dots every 9 px") << "dots" << 9;
    QTest::newRow("dots every 11 px") << "dots" << 11;
    QTest::newRow("pit 6 px ahead") << "pit" << 6;
    QTest::newRow("ends side by side, 6 px") << "side by side" << 6;
    QTest::newRow("overlapping, 4 px beside") << "beside" << 4;
}

void TestBoundaryMap::gapsInBoundariesClose()
{
    QFETCH(QString, kind);
    QFETCH(int, gap);
    TDrawing d(320, 240);
    for (int x : {20, 300})
        d.Vertical(x, 0, 240, 120);
    for (int y : {20, 220})
        d.Horizontal(y, 0, 320, 120);
    const int y = 120;
    // Columns [x0, x1) of rows y - 1 .. y + 1 that must all be on the map
    // (a break closed), or pixels that must all stay off it.
    int x0 = 0, x1 = 0;
    QVector<QPoint> off;
    if (kind == "straight") {
        // Two boundaries from the frame, facing each other across the gap.
        d.Horizontal(y, 20, 160, 20);
        d.Horizontal(y, 160 + gap, 300, 20);
        x0 = 150;
        x1 = 170 + gap;
    } else if (kind == "dots") {
        d.Horizontal(y, 20, 300, 5);
        for (int x = 24; x < 296; x += gap)
            d.Horizontal(y, x, x + 2, 20);
        x0 = 24;
        x1 = 296;
    } else if (kind == "pit") {
        // A boundary ending in a grain.
        d.Horizontal(y, 20, 160, 20);
        d.Pit(160 + gap + 2, y + 0.5, 4, 20);
        for (int x = 163; x <= 165 + gap; ++x)
            for (int yy = y - 3; yy <= y + 3; ++yy)
                off.append(QPoint(x, yy));
    } else if (kind == "side by side") {
        // Both end at the same place, pointing the same way.
        d.Horizontal(y, 20, 160, 20);
        d.Horizontal(y + gap, 20, 160, 20);
    } else if (kind == "beside") {
        d.Horizontal(y, 20, 170, 20);
        d.Horizontal(y + gap, 150, 300, 20);
    }
    const TBoundaryMap map(d.Image(3, 5), TSuggestOptions());

    int on = 0, stray = 0;
    for (int x = x0; x < x1; ++x)
        on += map.At(x, y - 1) || map.At(x, y) || map.At(x, y + 1);
    for (const QPoint &p : off)
        stray += map.At(p.x(), p.y());
    // Two boundaries that must stay apart: the map pixels joined to the
    // first near its end (within a box that leaves out the frame, which
    // joins them far away) must not reach the second.
    bool joined = false;
    if (kind == "side by side" || kind == "beside") {
        const QRect box(130, y - 4, 60, gap + 8);
        QVector<QPoint> todo{QPoint(140, y)};
        QSet<quint64> seen;
        while (!todo.isEmpty() && !joined) {
            const QPoint p = todo.takeLast();
            if (!box.contains(p) || !map.At(p.x(), p.y()) || seen.contains(quint64(p.x()) << 32 | quint32(p.y())))
                continue;
            seen.insert(quint64(p.x()) << 32 | quint32(p.y()));
            joined = p.y() > y + gap - 2;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    todo.append(p + QPoint(dx, dy));
        }
        QVERIFY2(!seen.isEmpty(), "the first boundary is on the map");
    }
    const QString what = QString("%1 of %2 columns on the map, %3 pixels where none belong, joined %4, threshold %5")
                             .arg(on)
                             .arg(x1 - x0)
                             .arg(stray)
                             .arg(joined)
                             .arg(map.Threshold());
    QVERIFY2(on == x1 - x0 && stray == 0 && !joined, qPrintable(what));
}

// What looks like a pit beside a boundary but is part of it stays: an etch
// cluster where three boundaries meet keeps all three arms and its middle,
// and a wide boundary whose two edges each leave a crest stays whole.
void TestBoundaryMap::clustersAndThickBoundariesStay_data()
{
    QTest::addColumn<double>("cluster"); // diameter at the junction, 0: none
    QTest::addColumn<int>("gap"); // a second line this far below the first

    QTest::newRow("cluster 6 px at a T") << 6.0 << 0;
    QTest::newRow("cluster 8 px at a T") << 8.0 << 0;
    QTest::newRow("boundary with two crests 3 px apart") << 0.0 << 3;
    QTest::newRow("boundary with two crests 4 px apart") << 0.0 << 4;
}

void TestBoundaryMap::clustersAndThickBoundariesStay()
{
    QFETCH(double, cluster);
    QFETCH(int, gap);
    TDrawing d(320, 240);
    for (int x : {20, 300})
        d.Vertical(x, 0, 240, 140);
    for (int y : {20, 220})
        d.Horizontal(y, 0, 320, 140);
    d.Horizontal(120, 20, 300, 140);
    if (gap > 0)
        d.Horizontal(120 + gap, 20, 300, 140);
    // The stem of the T, from the line at row 120 down.
    d.Vertical(160, 120, 220, 140);
    if (cluster > 0)
        d.Pit(160.5, 120.5, cluster, 140);
    const TBoundaryMap map(d.Image(4, 11), TSuggestOptions());

    // The boundary along row 120 (and its twin) is whole on both sides of
    // the stem, and so is the stem.
    for (int x = 30; x < 290; ++x) {
        bool on = false;
        for (int y = 118; y <= 122 + gap; ++y)
            on = on || map.At(x, y);
        QVERIFY2(on, qPrintable(QString("the boundary breaks at x = %1").arg(x)));
    }
    for (int y = 124 + gap; y < 210; ++y)
        QVERIFY2(map.At(159, y) || map.At(160, y) || map.At(161, y),
                 qPrintable(QString("the stem breaks at y = %1").arg(y)));
    // Where they meet in a cluster, the map is whole: no hole in it that a
    // line across it would read as two crossings.
    if (cluster > 0)
        for (int y = 119; y <= 122; ++y)
            for (int x = 159; x <= 162; ++x)
                QVERIFY2(map.At(x, y), qPrintable(QString("no map at %1,%2 where they meet").arg(x).arg(y)));
}

QTEST_GUILESS_MAIN(TestBoundaryMap)
#include "tst_boundarymap.moc"
