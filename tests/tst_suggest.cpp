// Suggested intercepts on synthetic micrographs whose crossings are known:
// counts and places over a table of conditions, the things that must not be
// counted (pits, the two edges of one wide boundary), bright boundaries,
// half weights at line ends, and every pixel format read alike.

#include "imaging/suggest.h"
#include "tests/synth/synth.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

TSynthParams plain(int w, int h)
{
    TSynthParams p;
    p.Width = w;
    p.Height = h;
    return p;
}

// A few patterns of each kind spread over the image.
QVector<TTestPattern> patternsFor(int w, int h)
{
    QVector<TTestPattern> out;
    const QPointF c(w / 2.0, h / 2.0);
    const double reach = 0.45 * std::min(w, h);
    for (int k = 0; k < 3; ++k) {
        TTestPattern line;
        line.Kind = TPatternKind::Line;
        const double a = 0.31 + 0.7 * k;
        const QPointF d(std::cos(a) * reach, std::sin(a) * reach);
        line.Lines = {QLineF(c - d + QPointF(7 * k, -5 * k), c + d + QPointF(7 * k, -5 * k))};
        out << line;
    }
    TTestPattern lines;
    lines.Kind = TPatternKind::Lines;
    for (int i = 0; i < 4; ++i) {
        const double a = 0.2 + i * M_PI / 4;
        const QPointF d(std::cos(a) * reach, std::sin(a) * reach);
        lines.Lines << QLineF(c - d, c + d);
    }
    out << lines;
    TTestPattern circles;
    circles.Kind = TPatternKind::Circles;
    for (int i = 1; i <= 3; ++i)
        circles.Circles << TPatternCircle{c + QPointF(3.3, -2.1), reach * i / 3};
    out << circles;
    return out;
}

bool isLineEnd(const TTestPattern &pattern, const TMark &m)
{
    for (const QLineF &l : pattern.Lines)
        if (m.Pos == l.p1() || m.Pos == l.p2())
            return true;
    return false;
}

// The crossings' count: every weight but the half weights at line ends.
double crossingCount(const TTestPattern &pattern, const QVector<TMark> &marks)
{
    double n = 0;
    for (const TMark &m : marks)
        if (!(m.Weight == 0.5 && isLineEnd(pattern, m)))
            n += m.Weight;
    return n;
}

QVector<TSynthCrossing> allCrossings(const TSynthMicrograph &m, const TTestPattern &pattern)
{
    QVector<TSynthCrossing> all;
    for (const QLineF &l : pattern.Lines)
        all += m.Crossings(l);
    for (const TPatternCircle &c : pattern.Circles)
        all += m.Crossings(c);
    return all;
}

// One grain boundary, the vertical band centred on x = 200, on an image
// whose grains are the left and right halves.
TSynthMicrograph twoGrains(const TSynthParams &base)
{
    return TSynthMicrograph(base, {{100, 100}, {300, 100}});
}

// Three grains meeting at (200, 157.7): one boundary goes up from there, two
// go down at 60 degrees from the vertical.
TSynthMicrograph threeGrains(const TSynthParams &base)
{
    return TSynthMicrograph(base, {{100, 100}, {300, 100}, {200, 100 + 200 * std::sqrt(0.75)}});
}

TTestPattern oneLine(const QLineF &line)
{
    TTestPattern p;
    p.Kind = TPatternKind::Line;
    p.Lines = {line};
    return p;
}

} // namespace

class TestSuggest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conditions_data();
    void conditions();
    void wideBoundaryCountsOnce_data();
    void wideBoundaryCountsOnce();
    void lineAlongBoundary_data();
    void lineAlongBoundary();
    void junctionBesideLine_data();
    void junctionBesideLine();
    void etchClusterAtJunction_data();
    void etchClusterAtJunction();
    void lineAlongBoundarySegment_data();
    void lineAlongBoundarySegment();
    void circleAlongBoundary_data();
    void circleAlongBoundary();
    void boundaryGoesOnBeyondGap_data();
    void boundaryGoesOnBeyondGap();
    void pitsAreNotBoundaries();
    void brightBoundaries();
    void lineEnds_data();
    void lineEnds();
    void circlesHaveNoEnds();
    void formatsReadAlike_data();
    void formatsReadAlike();
    void sensitivityReachesFaintBoundaries();
    void longLinesReadEveryPixel();
    void nothingToRead();
    void marksLieOnTheMap();
    void exclusionsTakeMarksAway();
    void annotationsFound_data();
    void annotationsFound();
};

void TestSuggest::conditions_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("blur");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("light");
    QTest::addColumn<int>("pits");
    QTest::addColumn<bool>("bright");
    QTest::addColumn<bool>("sixteenBit");
    // What real micrographs add: each boundary's contrast from this to 1 and
    // width from `width` to this, etch clusters at a share of the triple
    // points, a burned-in scale bar and an SEM data strip.
    QTest::addColumn<double>("contrastMin");
    QTest::addColumn<double>("widthMax");
    QTest::addColumn<int>("clusters");
    QTest::addColumn<bool>("annotations");

    QTest::newRow("plain") << 40.0 << 2.0 << 0.7 << 3.0 << 0.0 << 0 << false << false << 1.0 << 0.0 << 0 << false;
    QTest::newRow("thin, blurred, noisy") << 50.0 << 1.0 << 1.2 << 8.0 << 0.0 << 0 << false << false << 1.0 << 0.0
                                          << 0 << false;
    QTest::newRow("wide and soft") << 50.0 << 4.0 << 2.0 << 4.0 << 0.0 << 0 << false << false << 1.0 << 0.0 << 0
                                   << false;
    // Junctions every few pixels: what is done about dark blobs where
    // boundaries meet must not spread from one junction to the next.
    QTest::newRow("fine grains") << 20.0 << 1.0 << 0.5 << 3.0 << 0.0 << 0 << false << false << 1.0 << 0.0 << 0
                                 << false;
    QTest::newRow("coarse") << 90.0 << 3.0 << 1.0 << 3.0 << 0.0 << 0 << false << false << 1.0 << 0.0 << 0 << false;
    QTest::newRow("uneven light") << 40.0 << 2.0 << 0.8 << 4.0 << 0.4 << 0 << false << false << 1.0 << 0.0 << 0
                                  << false;
    QTest::newRow("pits") << 50.0 << 2.0 << 0.8 << 4.0 << 0.0 << 300 << false << false << 1.0 << 0.0 << 0 << false;
    QTest::newRow("bright, 16-bit") << 40.0 << 2.0 << 0.8 << 4.0 << 0.0 << 0 << true << true << 1.0 << 0.0 << 0
                                    << false;
    QTest::newRow("all at once") << 40.0 << 3.0 << 1.5 << 8.0 << 0.3 << 200 << false << true << 1.0 << 0.0 << 0
                                 << false;
    QTest::newRow("faint and strong, 1-4 px") << 40.0 << 1.0 << 0.8 << 3.0 << 0.0 << 0 << false << false << 0.1
                                              << 4.0 << 0 << false;
    QTest::newRow("etch clusters") << 40.0 << 1.0 << 0.8 << 3.0 << 0.0 << 0 << false << false << 0.1 << 4.0 << 40
                                   << false;
    QTest::newRow("scale bar and data strip") << 40.0 << 1.0 << 0.8 << 3.0 << 0.0 << 0 << false << false << 0.1
                                              << 3.0 << 0 << true;
    QTest::newRow("bright SEM, annotated") << 40.0 << 1.0 << 0.8 << 4.0 << 0.0 << 0 << true << false << 0.1 << 3.0
                                           << 0 << true;
}

// Over a handful of fields the count stays within 6 % of the truth, and the
// crossing marks sit on boundary bands (within a pixel and a half of one;
// along a line that meets a boundary at a slant, the band is long).
void TestSuggest::conditions()
{
    QFETCH(double, diameter);
    QFETCH(double, width);
    QFETCH(double, blur);
    QFETCH(double, noise);
    QFETCH(double, light);
    QFETCH(int, pits);
    QFETCH(bool, bright);
    QFETCH(bool, sixteenBit);
    QFETCH(double, contrastMin);
    QFETCH(double, widthMax);
    QFETCH(int, clusters);
    QFETCH(bool, annotations);

    TSynthParams p = plain(int(std::max(1200.0, 28 * diameter)), 0);
    p.BoundaryContrastMin = contrastMin;
    p.BoundaryWidthMax = widthMax;
    p.ClusterPercent = clusters;
    p.ScaleBar = annotations;
    p.DataStrip = annotations;
    p.Height = p.Width * 3 / 4;
    p.MeanGrainDiameter = diameter;
    p.BoundaryWidth = width;
    p.Blur = blur;
    p.NoiseSigma = noise;
    p.UnevenLight = light;
    p.PitCount = pits;
    p.BrightBoundaries = bright;
    p.Format = sixteenBit ? TSynthFormat::Grey16 : TSynthFormat::Grey8;
    p.Seed = 3;
    const TSynthMicrograph m(p);
    TSuggestOptions options;
    options.BrightBoundaries = bright;

    const TBoundaryMap map(m.Image(), options);
    double truth = 0, found = 0;
    int misplaced = 0, marks = 0;
    for (TTestPattern pattern : patternsFor(p.Width, p.Height)) {
        // Fields reach the annotations at the bottom right.
        if (annotations)
            pattern = MovedPattern(pattern, QPointF(0, p.Height * 0.04));
        const QVector<TMark> suggested = SuggestIntercepts(map, pattern);
        truth += m.CrossingCount(pattern);
        found += crossingCount(pattern, suggested);
        for (const TMark &mark : suggested) {
            if (isLineEnd(pattern, mark))
                continue;
            ++marks;
            QVERIFY2(!m.InAnnotation(mark.Pos), qPrintable(QString("%1,%2").arg(mark.Pos.x()).arg(mark.Pos.y())));
            // A mark where boundaries meet (1.5, or two marks at one place)
            // sits in the middle of the stretch the pattern runs on the map,
            // a little off each of them.
            const bool meeting = mark.Weight > 1
                                 || std::count_if(suggested.begin(), suggested.end(),
                                                  [&](const TMark &o) { return o.Pos == mark.Pos; }) > 1;
            if (m.DistanceToBoundary(mark.Pos) > (meeting ? 5.5 : 1.5) + std::max(width, widthMax) / 2)
                ++misplaced;
        }
    }
    QVERIFY2(truth > 300, qPrintable(QString::number(truth)));
    QVERIFY2(std::abs(found - truth) <= 0.06 * truth, qPrintable(QString("found %1 of %2").arg(found).arg(truth)));
    if (annotations)
        QVERIFY(map.Annotations().size() >= 2);
    // Noise can pull a faint mark just off its band; it must stay rare.
    QVERIFY2(misplaced <= marks / 30, qPrintable(QString("%1 of %2 marks off every crossing").arg(misplaced).arg(marks)));
}

void TestSuggest::wideBoundaryCountsOnce_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("blur");
    QTest::addColumn<double>("noise");

    QTest::newRow("4 px sharp") << 4.0 << 0.0 << 6.0;
    QTest::newRow("4 px soft") << 4.0 << 2.5 << 6.0;
    QTest::newRow("6 px noisy") << 6.0 << 1.0 << 14.0;
}

// A wide band has two edges and a noisy floor; it is still one crossing, at
// its middle, whatever the angle the line crosses it at.
void TestSuggest::wideBoundaryCountsOnce()
{
    QFETCH(double, width);
    QFETCH(double, blur);
    QFETCH(double, noise);

    TSynthParams p = plain(400, 200);
    p.BoundaryWidth = width;
    p.Blur = blur;
    p.NoiseSigma = noise;
    const TSynthMicrograph m = twoGrains(p);
    for (double slope : {0.0, 0.4, 1.0, 2.0}) {
        const QLineF line(QPointF(200 - 80, 100 - 80 * slope / 2), QPointF(200 + 80, 100 + 80 * slope / 2));
        QVector<TMark> marks = SuggestIntercepts(m.Image(), oneLine(line), TSuggestOptions());
        QCOMPARE(crossingCount(oneLine(line), marks), 1.0);
        for (const TMark &mark : marks)
            if (mark.Weight == 1)
                QVERIFY2(std::abs(mark.Pos.x() - 200) < 1.0, qPrintable(QString::number(mark.Pos.x())));
    }
}

// A line running nearly along a boundary dips into the ragged edge of its
// band again and again; only a passage from one grain to another is a
// crossing.
void TestSuggest::lineAlongBoundary_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("blur");
    QTest::addColumn<double>("noise");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QLineF>("whole");
    QTest::addColumn<double>("from"); // the stretch of `whole` between these x
    QTest::addColumn<double>("to");

    // Long dips into the band, the line just inside its upper edge.
    QTest::newRow("long dips") << 40.0 << 2.0 << 0.7 << 2.0 << quint32(1000 + 3 * 7919)
                               << QLineF(13.799, 966.876, 1302.68, 831.213) << 276.0 << 308.0;
    // Short dips where the edge of a wide band reaches the line; the band
    // meets their rings below the line only.
    QTest::newRow("short dips") << 100.0 << 3.0 << 1.0 << 3.0 << quint32(1000 + 2 * 7919)
                                << QLineF(68.0832, 662.976, 3042.23, 1948.3) << 2528.0 << 2572.0;
}

// A line running nearly along a boundary dips into the ragged edge of its
// band again and again; only a passage from one grain to another is a
// crossing.
void TestSuggest::lineAlongBoundary()
{
    QFETCH(double, diameter);
    QFETCH(double, width);
    QFETCH(double, blur);
    QFETCH(double, noise);
    QFETCH(quint32, seed);
    QFETCH(QLineF, whole);
    QFETCH(double, from);
    QFETCH(double, to);

    TSynthParams p = plain(int(36 * diameter), int(27 * diameter));
    p.MeanGrainDiameter = diameter;
    p.BoundaryWidth = width;
    p.Blur = blur;
    p.NoiseSigma = noise;
    p.Seed = seed;
    const TSynthMicrograph m(p);
    const QLineF line(whole.pointAt((from - whole.x1()) / whole.dx()), whole.pointAt((to - whole.x1()) / whole.dx()));
    const TTestPattern pattern = oneLine(line);
    QCOMPARE(m.CrossingCount(pattern), 0);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    auto on = [&](double t) { return map.At(int(std::floor(line.pointAt(t).x())), int(std::floor(line.pointAt(t).y()))); };
    int dips = 0;
    for (double t = 0.002; t <= 1; t += 0.002)
        dips += on(t) && !on(t - 0.002);
    QVERIFY2(dips >= 2, qPrintable(QString("the line dips into the band %1 times, so the case tests nothing").arg(dips)));
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), 0.0);
}

void TestSuggest::junctionBesideLine_data()
{
    QTest::addColumn<double>("angle");  // of the line, degrees
    QTest::addColumn<double>("offset"); // of the junction from the line, pixels
    QTest::addColumn<double>("count");

    // A line passing above the junction crosses the one boundary going up;
    // below it, the two going down, so close together that the map holds
    // them as one stretch.
    QTest::newRow("above, level") << 0.0 << -2.0 << 1.0;
    QTest::newRow("above, slanted down") << 10.0 << -1.5 << 1.0;
    QTest::newRow("above, slanted up") << -10.0 << -2.0 << 1.0;
    // Above it, so close that the junction cannot be placed, while the
    // grain between the two boundaries going down never comes near the walk.
    QTest::newRow("above, slanted up, 1.2 px") << -10.0 << -1.2 << 1.0;
    QTest::newRow("above, steeper up, 1.2 px") << -15.0 << -1.2 << 1.0;
    QTest::newRow("above, steeply down, 1.2 px") << 20.0 << -1.2 << 1.0;
    QTest::newRow("above, slanted down, 0.8 px") << 5.0 << -0.8 << 1.0;
    QTest::newRow("below, level") << 0.0 << 1.0 << 2.0;
    // Below it, where the junction cannot be placed finely enough to tell
    // the side, the walk still passes through the grain between the two
    // boundaries going down.
    QTest::newRow("below, level, 2 px") << 0.0 << 2.0 << 2.0;
    QTest::newRow("below, slanted up") << -10.0 << 1.6 << 2.0;
    QTest::newRow("below, slanted down") << 10.0 << 1.2 << 2.0;
    QTest::newRow("below, steeply up") << -20.0 << 1.2 << 2.0;
}

// Where a line passes close beside a junction, it crosses the boundaries
// that leave on the side away from it: one or two, not the 1.5 of a line
// through the junction itself.
void TestSuggest::junctionBesideLine()
{
    QFETCH(double, angle);
    QFETCH(double, offset);
    QFETCH(double, count);

    TSynthParams p = plain(400, 360);
    p.BoundaryWidth = 2;
    p.Blur = 0.7;
    p.NoiseSigma = 3;
    const TSynthMicrograph m = threeGrains(p);
    const QPointF junction(200, 100 + 100 / std::sqrt(3.0));
    const double a = qDegreesToRadians(angle);
    const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
    const QPointF c = junction + offset * across;
    const TTestPattern pattern = oneLine(QLineF(c - 80 * along, c + 80 * along));
    QCOMPARE(double(m.CrossingCount(pattern)), count);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), count);
}

void TestSuggest::etchClusterAtJunction_data()
{
    QTest::addColumn<quint32>("seed"); // the blob's ragged shape
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("angle");  // of the line, degrees
    QTest::addColumn<double>("offset"); // of the junction from the line, pixels

    // Blobs whose edge reaches past the ring around the line's stretch, so
    // that the ring meets the map four or five times.
    QTest::newRow("above, 9 px blob") << quint32(10) << 9.0 << 15.0 << -4.0;
    QTest::newRow("above, 11 px blob") << quint32(6) << 11.0 << 15.0 << -4.0;
    QTest::newRow("below, 9 px blob") << quint32(2) << 9.0 << -15.0 << 6.0;
}

// A dark etch blob over a junction is three boundaries meeting, however
// ragged its edge: a line beside it crosses the one boundary that leaves on
// its side (above), or the two (below), not one for every lobe of the blob
// its ring meets.
void TestSuggest::etchClusterAtJunction()
{
    QFETCH(quint32, seed);
    QFETCH(double, diameter);
    QFETCH(double, angle);
    QFETCH(double, offset);

    TSynthParams p = plain(400, 360);
    p.BoundaryWidth = 2;
    p.Blur = 0.7;
    p.NoiseSigma = 3;
    p.ClusterPercent = 100;
    p.ClusterDiameter = diameter;
    p.Seed = seed;
    const TSynthMicrograph m = threeGrains(p);
    QCOMPARE(m.Clusters().size(), 1);
    const QPointF junction = m.Clusters().first();
    const double a = qDegreesToRadians(angle);
    const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
    const QPointF c = junction + offset * across;
    const TTestPattern pattern = oneLine(QLineF(c - 80 * along, c + 80 * along));
    const double count = m.CrossingCount(pattern);
    QCOMPARE(count, offset < 0 ? 1.0 : 2.0);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), count);
}

void TestSuggest::lineAlongBoundarySegment_data()
{
    QTest::addColumn<QLineF>("line");

    // Below the boundary's centre line, and just above it.
    QTest::newRow("below") << QLineF(20, 200.8, 380, 200.8);
    QTest::newRow("above") << QLineF(20, 199.3, 380, 199.3);
    QTest::newRow("slightly slanted") << QLineF(20, 202, 380, 202.6);
    // From above the centre line to below it: the line crosses the level
    // boundary too, halfway between the junctions.
    QTest::newRow("across the middle") << QLineF(20, 196, 380, 204);
    QTest::newRow("across the middle, upwards") << QLineF(20, 205, 380, 195);
    QTest::newRow("across the middle, shorter") << QLineF(100, 198, 300, 202);
}

// A line that runs along a boundary from one junction to the next crosses
// a boundary at each: it comes out in the grain beyond the second, not in
// one of the two grains it ran between.
void TestSuggest::lineAlongBoundarySegment()
{
    QFETCH(QLineF, line);

    TSynthParams p = plain(400, 400);
    p.BoundaryWidth = 2;
    p.Blur = 0.7;
    p.NoiseSigma = 3;
    // Above and below share the level boundary y = 200 from x = 158.3 to
    // 241.7; left and right lie beyond its ends.
    const TSynthMicrograph m(p, {{50, 200}, {200, 100}, {200, 300}, {350, 200}});
    const TTestPattern pattern = oneLine(line);
    const bool across = (line.y1() < 200) != (line.y2() < 200);
    QCOMPARE(m.CrossingCount(pattern), across ? 3 : 2);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), double(m.CrossingCount(pattern)));
}

void TestSuggest::circleAlongBoundary_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("top"); // the circle's topmost y
    QTest::addColumn<int>("atTop");  // crossings of the level boundary

    // The level boundary y = 200 runs from x = 658.3 to 741.7 between two
    // junctions; the top of each circle runs inside its band, 3 px wide.
    QTest::newRow("dips in below the middle") << 150.0 << 201.0 << 0;
    QTest::newRow("dips past the middle") << 150.0 << 199.0 << 2;
    QTest::newRow("small circle dips in") << 60.0 << 200.8 << 0;
    QTest::newRow("small circle dips past") << 60.0 << 199.2 << 2;
}

// A circle whose arc runs inside a boundary's band crosses the boundary only
// where it passes the band's middle: not at all when it dips into the band
// and out on the side it came from, twice when it passes the middle and
// comes back.
void TestSuggest::circleAlongBoundary()
{
    QFETCH(double, radius);
    QFETCH(double, top);
    QFETCH(int, atTop);

    TSynthParams p = plain(1400, int(top + 2 * radius + 20));
    p.BoundaryWidth = 3;
    p.Blur = 0.7;
    p.NoiseSigma = 3;
    const TSynthMicrograph m(p, {{550, 200}, {700, 100}, {700, 300}, {850, 200}});
    TTestPattern pattern;
    pattern.Kind = TPatternKind::Circles;
    pattern.Circles = {{{700, top + radius}, radius}};
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    QVERIFY2(map.At(700, int(std::floor(top))), "the circle does not reach the band");
    const QVector<TSynthCrossing> truth = m.Crossings(pattern.Circles[0]);
    QCOMPARE(int(std::count_if(truth.begin(), truth.end(), [](const TSynthCrossing &x) { return x.Pos.y() < 203; })),
             atTop);
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), double(m.CrossingCount(pattern)));
}

void TestSuggest::boundaryGoesOnBeyondGap_data()
{
    QTest::addColumn<QPointF>("resumes"); // where the boundary comes back, from the line's crossing
    QTest::addColumn<double>("count");

    // The boundary breaks off just below the line and comes back 10 px
    // below it and a few pixels aside, bent 45 degrees away, so that its two
    // ends do not face each other across the gap: the line crosses it.
    QTest::newRow("4 px aside") << QPointF(204, 10) << 1.0;
    QTest::newRow("5 px aside") << QPointF(205, 10) << 1.0;
    QTest::newRow("6 px aside") << QPointF(206, 10) << 1.0;
}

// A boundary whose map breaks off just beside the pattern, so that the ring
// around the crossing meets it on one side only, is still crossed when it
// goes on beyond the gap.
void TestSuggest::boundaryGoesOnBeyondGap()
{
    QFETCH(QPointF, resumes);
    QFETCH(double, count);

    const double y0 = 60.3;
    QImage image(400, 200, QImage::Format_Grayscale8);
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.scanLine(y)[x] = uchar(192 + (state >> 24) % 7);
        }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(45, 45, 45), 2.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(200, 0), QPointF(200, y0 + 1));
        const QPointF from(resumes.x(), y0 + resumes.y());
        painter.drawLine(from, from + QPointF(resumes.x() > 200 ? 120 : -120, 120));
    }
    const TTestPattern pattern = oneLine(QLineF(20, y0, 380, y0));
    const TBoundaryMap map(image, TSuggestOptions());
    QVERIFY2(map.At(200, int(y0)) || map.At(199, int(y0)), "the line does not meet the boundary");
    bool gap = true;
    for (int x = 185; x < 215; ++x)
        gap = gap && !map.At(x, int(y0) + 4);
    QVERIFY2(gap, "the map has no gap below the line");
    QCOMPARE(crossingCount(pattern, SuggestIntercepts(map, pattern)), count);
}

// Pits as dark and as large as boundaries, lying on the pattern: none counts,
// and the one real boundary still does.
void TestSuggest::pitsAreNotBoundaries()
{
    for (double diameter : {2.0, 3.0, 5.0}) {
        TSynthParams p = plain(400, 200);
        p.BoundaryWidth = 2;
        p.Blur = 0.8;
        p.NoiseSigma = 3;
        const TSynthMicrograph clean = twoGrains(p);
        // Draw pits straight onto the line, in both grains.
        QImage image = clean.Image();
        const double r = diameter / 2;
        for (double cx : {40.0, 75.0, 120.0, 160.0, 240.0, 290.0, 330.0, 365.0}) {
            for (int y = 90; y < 110; ++y) {
                for (int x = int(cx) - 5; x <= int(cx) + 5; ++x) {
                    const double d = std::hypot(x + 0.5 - cx, y + 0.5 - 100.3);
                    const double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
                    uchar &v = image.scanLine(y)[x];
                    v = uchar(std::lround(v * (1 - cover) + p.BoundaryGrey * cover));
                }
            }
        }
        const TTestPattern pattern = oneLine(QLineF(10, 100.3, 390, 100.3));
        const QVector<TMark> marks = SuggestIntercepts(image, pattern, TSuggestOptions());
        QCOMPARE(crossingCount(pattern, marks), 1.0);
        QCOMPARE(marks.size(), 1); // the boundary; the ends are inside grains
        QVERIFY(std::abs(marks[0].Pos.x() - 200) < 1.0);
    }
}

void TestSuggest::brightBoundaries()
{
    TSynthParams p = plain(600, 450);
    p.MeanGrainDiameter = 40;
    p.BrightBoundaries = true;
    p.NoiseSigma = 4;
    const TSynthMicrograph m(p);
    const TTestPattern pattern = patternsFor(p.Width, p.Height).at(3);
    const int truth = m.CrossingCount(pattern);

    TSuggestOptions bright;
    bright.BrightBoundaries = true;
    const double found = crossingCount(pattern, SuggestIntercepts(m.Image(), pattern, bright));
    QVERIFY2(std::abs(found - truth) <= 0.06 * truth, qPrintable(QString("found %1 of %2").arg(found).arg(truth)));

    // Read as dark boundaries, the dark grains are broad plateaus, not lines:
    // next to nothing is proposed.
    const double wrong = crossingCount(pattern, SuggestIntercepts(m.Image(), pattern, TSuggestOptions()));
    QVERIFY2(wrong < 0.2 * truth, qPrintable(QString("%1 proposed of %2").arg(wrong).arg(truth)));
}

void TestSuggest::lineEnds_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<bool>("startHalf");
    QTest::addColumn<bool>("endHalf");
    QTest::addColumn<int>("crossings");

    // Intersections: an end inside a grain crosses nothing and counts 0; an
    // end on a boundary meets it without crossing and counts a half.
    QTest::newRow("both ends in grains") << QLineF(40, 100, 360, 100) << false << false << 1;
    QTest::newRow("reversed") << QLineF(360, 100, 40, 100) << false << false << 1;
    QTest::newRow("ends on the boundary") << QLineF(40, 100, 200, 100) << false << true << 0;
    QTest::newRow("starts on the boundary") << QLineF(200.5, 100, 360, 100) << true << false << 0;
    QTest::newRow("ends inside the band") << QLineF(40, 100, 199, 100) << false << true << 0;
    QTest::newRow("inside one grain") << QLineF(20, 50, 180, 150) << false << false << 0;
}

void TestSuggest::lineEnds()
{
    QFETCH(QLineF, line);
    QFETCH(bool, startHalf);
    QFETCH(bool, endHalf);
    QFETCH(int, crossings);

    TSynthParams p = plain(400, 200);
    p.BoundaryWidth = 3;
    p.Blur = 0.7;
    p.NoiseSigma = 3;
    const TSynthMicrograph m = twoGrains(p);
    const QVector<TMark> marks = SuggestIntercepts(m.Image(), oneLine(line), TSuggestOptions());

    QVector<TMark> expected;
    if (startHalf)
        expected.append({line.p1(), 0.5});
    for (const TSynthCrossing &c : m.Crossings(line))
        expected.append({c.Pos, 1});
    if (endHalf)
        expected.append({line.p2(), 0.5});
    QCOMPARE(expected.size(), int(startHalf) + int(endHalf) + crossings);

    QCOMPARE(marks.size(), expected.size());
    for (int i = 0; i < marks.size(); ++i) {
        QCOMPARE(marks[i].Weight, expected[i].Weight);
        QVERIFY2(QLineF(marks[i].Pos, expected[i].Pos).length() < 1.0,
                 qPrintable(QString("mark %1 at %2,%3").arg(i).arg(marks[i].Pos.x()).arg(marks[i].Pos.y())));
    }
}

void TestSuggest::circlesHaveNoEnds()
{
    TSynthParams p = plain(400, 200);
    p.BoundaryWidth = 2;
    const TSynthMicrograph m = twoGrains(p);
    TTestPattern pattern;
    pattern.Kind = TPatternKind::Circles;
    pattern.Circles = {{{190, 100}, 30}, {{190, 100}, 60}, {{190, 100}, 90}};
    const QVector<TMark> marks = SuggestIntercepts(m.Image(), pattern, TSuggestOptions());
    QCOMPARE(marks.size(), 6);
    for (const TMark &mark : marks) {
        QCOMPARE(mark.Weight, 1.0);
        QVERIFY(std::abs(mark.Pos.x() - 200) < 1.0);
    }
    // In order of angle from the right: below the centre first.
    QVERIFY(marks[0].Pos.y() > 100);
    QVERIFY(marks[1].Pos.y() < 100);
}

void TestSuggest::formatsReadAlike_data()
{
    QTest::addColumn<int>("format");

    QTest::newRow("grey 8") << int(QImage::Format_Grayscale8);
    QTest::newRow("grey 16") << int(QImage::Format_Grayscale16);
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("BGR888") << int(QImage::Format_BGR888);
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
    QTest::newRow("indexed 8") << int(QImage::Format_Indexed8);
    QTest::newRow("RGBA64, read pixel by pixel") << int(QImage::Format_RGBA64);
}

// The same picture in any format gives the same marks as 8-bit grey, to
// within the rounding of the conversion.
void TestSuggest::formatsReadAlike()
{
    QFETCH(int, format);

    TSynthParams p = plain(500, 400);
    p.MeanGrainDiameter = 45;
    const TSynthMicrograph m(p);
    const QImage grey = m.Image();
    QImage image = grey.convertToFormat(QImage::Format(format));
    QCOMPARE(image.format(), QImage::Format(format));

    for (const TTestPattern &pattern : patternsFor(p.Width, p.Height)) {
        const QVector<TMark> reference = SuggestIntercepts(grey, pattern, TSuggestOptions());
        const QVector<TMark> marks = SuggestIntercepts(image, pattern, TSuggestOptions());
        QCOMPARE(marks.size(), reference.size());
        for (int i = 0; i < marks.size(); ++i) {
            QCOMPARE(marks[i].Weight, reference[i].Weight);
            QVERIFY(QLineF(marks[i].Pos, reference[i].Pos).length() < 0.5);
        }
    }
}

// A boundary barely darker than the grains, in noise: the top of the slider
// finds it, the bottom does not.
void TestSuggest::sensitivityReachesFaintBoundaries()
{
    TSynthParams p = plain(400, 200);
    p.BoundaryWidth = 3;
    p.Blur = 0.7;
    p.NoiseSigma = 2;
    p.GrainGrey = 180;
    p.GrainGreySpread = 0;
    p.BoundaryGrey = 176;
    const TSynthMicrograph m = twoGrains(p);
    const TTestPattern pattern = oneLine(QLineF(30, 100.2, 370, 100.2));

    auto nearBoundary = [&](double sensitivity) {
        TSuggestOptions o;
        o.Sensitivity = sensitivity;
        int n = 0;
        for (const TMark &mark : SuggestIntercepts(m.Image(), pattern, o))
            n += mark.Weight >= 1 && std::abs(mark.Pos.x() - 200) < 5;
        return n;
    };
    // At the top, the noise around so faint a line may make its ring read
    // as a meeting of boundaries, and a noise ridge beside the band can join
    // its stretch and pull the mark a few pixels aside; found it must be.
    QVERIFY(nearBoundary(1.0) >= 1);
    QCOMPARE(nearBoundary(0.0), 0);
}

// A line much longer than the stretches the image is read in: every one of
// a row of evenly spaced boundaries is found, each where it lies, wherever
// the line's stretches begin and end.
void TestSuggest::longLinesReadEveryPixel()
{
    QImage image(3300, 40, QImage::Format_Grayscale8);
    image.fill(200);
    const int period = 37;
    QVector<double> centres;
    for (int x = 20; x + 3 < image.width() - 10; x += period) {
        for (int y = 0; y < image.height(); ++y)
            std::fill_n(image.scanLine(y) + x, 3, uchar(60));
        centres << x + 1.5;
    }
    const TTestPattern pattern = oneLine(QLineF(5, 20.3, 3295, 20.3));

    const QVector<TMark> marks = SuggestIntercepts(image, pattern);
    // Both ends lie inside grains and count nothing.
    QCOMPARE(marks.size(), centres.size());
    for (int i = 0; i < centres.size(); ++i) {
        const TMark &mark = marks[i];
        QCOMPARE(mark.Weight, 1.0);
        QVERIFY2(std::abs(mark.Pos.x() - centres[i]) <= 0.5,
                 qPrintable(QString("boundary at %1 marked at %2").arg(centres[i]).arg(mark.Pos.x())));
    }
}

void TestSuggest::nothingToRead()
{
    const TSynthMicrograph m(plain(200, 150));
    TTestPattern lines;
    lines.Kind = TPatternKind::Lines;
    lines.Lines = {QLineF(10, 10, 190, 140)};

    QVERIFY(SuggestIntercepts(QImage(), lines).isEmpty());
    TTestPattern none;
    none.Kind = TPatternKind::Lines;
    QVERIFY(SuggestIntercepts(m.Image(), none).isEmpty());

    // Degenerate and far-off patterns come back without a crash: a point,
    // a line mostly off the image, a circle of no size, a huge circle.
    TTestPattern odd;
    odd.Kind = TPatternKind::Lines;
    odd.Lines = {QLineF(50, 50, 50, 50), QLineF(-5000, 70, 5000, 80), QLineF(qQNaN(), 0, 10, 10)};
    const QVector<TMark> marks = SuggestIntercepts(m.Image(), odd);
    for (const TMark &mark : marks)
        QVERIFY(std::isfinite(mark.Pos.x()) && std::isfinite(mark.Pos.y()));
    TTestPattern circles;
    circles.Kind = TPatternKind::Circles;
    circles.Circles = {{{100, 75}, 0}, {{100, 75}, -3}, {{100, 75}, 1e9}, {{qQNaN(), 75}, 40}};
    for (const TMark &mark : SuggestIntercepts(m.Image(), circles))
        QVERIFY(std::isfinite(mark.Pos.x()) && std::isfinite(mark.Pos.y()));
}

// The marks are read from the map the window shows: each crossing lies on a
// map pixel or beside one, and a map made for the whole image gives the same
// count as one made around the pattern alone, to within the threshold's
// dependence on the area it was measured on.
void TestSuggest::marksLieOnTheMap()
{
    TSynthParams p = plain(700, 500);
    p.MeanGrainDiameter = 40;
    p.BoundaryContrastMin = 0.2;
    p.BoundaryWidthMax = 3;
    const TSynthMicrograph m(p);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    QVERIFY(!map.IsNull());
    QCOMPARE(map.Size(), QSize(700, 500));
    const QImage picture = map.BlackAndWhite();
    QCOMPARE(picture.size(), QSize(700, 500));
    for (const TTestPattern &pattern : patternsFor(p.Width, p.Height)) {
        const QVector<TMark> marks = SuggestIntercepts(map, pattern);
        QVERIFY(!marks.isEmpty());
        for (const TMark &mark : marks) {
            if (mark.Weight != 1)
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || map.At(int(mark.Pos.x()) + dx, int(mark.Pos.y()) + dy);
            QVERIFY2(near, qPrintable(QString("%1,%2").arg(mark.Pos.x()).arg(mark.Pos.y())));
        }
        const double whole = crossingCount(pattern, marks);
        const double local = crossingCount(pattern, SuggestIntercepts(m.Image(), pattern));
        // The two maps' thresholds differ a little, and where a boundary
        // meets the pattern beside a junction that can turn one decision,
        // a whole crossing.
        QVERIFY2(std::abs(whole - local) <= std::max(1.0, 0.05 * whole),
                 qPrintable(QString("%1 %2").arg(whole).arg(local)));
    }
    QVERIFY(TBoundaryMap(QImage(), TSuggestOptions()).IsNull());
    QVERIFY(SuggestIntercepts(TBoundaryMap(), patternsFor(100, 100).at(0)).isEmpty());
}

// A rectangle the operator excludes takes the map and the marks inside it
// away, and nothing else; setting it back restores them.
void TestSuggest::exclusionsTakeMarksAway()
{
    TSynthParams p = plain(600, 400);
    p.MeanGrainDiameter = 40;
    const TSynthMicrograph m(p);
    TBoundaryMap map(m.Image(), TSuggestOptions());
    const TTestPattern pattern = patternsFor(p.Width, p.Height).at(4); // circles
    const QVector<TMark> before = SuggestIntercepts(map, pattern);
    const QRectF right(300, 0, 300, 400);
    map.SetExclusions({right});
    const QVector<TMark> after = SuggestIntercepts(map, pattern);
    int leftBefore = 0;
    for (const TMark &mark : before)
        leftBefore += !right.contains(mark.Pos);
    for (const TMark &mark : after)
        QVERIFY(!right.contains(mark.Pos));
    QVERIFY(after.size() < before.size());
    QVERIFY(std::abs(after.size() - leftBefore) <= 2); // the circles' cut ends
    QVERIFY(!map.At(450, 200) && !map.Picture(qRgb(0, 255, 0)).pixelColor(450, 200).alpha());
    map.SetExclusions({});
    QCOMPARE(SuggestIntercepts(map, pattern).size(), before.size());
}

void TestSuggest::annotationsFound_data()
{
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<bool>("bright");
    QTest::addColumn<bool>("sixteenBit");

    QTest::newRow("scale bar") << true << false << false << false;
    QTest::newRow("scale bar, 16-bit") << true << false << false << true;
    QTest::newRow("SEM: bar and data strip") << true << true << true << false;
    QTest::newRow("data strip alone") << false << true << true << false;
    QTest::newRow("none") << false << false << false << false;
}

// Burned-in annotations are found, each inside a rectangle holding all of
// it, and a plain micrograph has none.
void TestSuggest::annotationsFound()
{
    QFETCH(bool, bar);
    QFETCH(bool, strip);
    QFETCH(bool, bright);
    QFETCH(bool, sixteenBit);

    TSynthParams p = plain(900, 675);
    p.MeanGrainDiameter = 40;
    p.BoundaryContrastMin = 0.1;
    p.BoundaryWidthMax = 3;
    p.NoiseSigma = 3;
    p.ScaleBar = bar;
    p.DataStrip = strip;
    p.BrightBoundaries = bright;
    p.Format = sixteenBit ? TSynthFormat::Grey16 : TSynthFormat::Grey8;
    const TSynthMicrograph m(p);
    const QVector<QRectF> found = FindAnnotations(m.Image());
    QCOMPARE(found.size(), m.Annotations().size());
    for (const QRectF &truth : m.Annotations()) {
        bool covered = false;
        for (const QRectF &f : found) {
            const QRectF common = f.intersected(truth);
            covered = covered || common.width() * common.height() >= 0.95 * truth.width() * truth.height();
            // Not much beyond it either: the grains around stay usable.
            QVERIFY(f.width() * f.height() <= 2 * truth.width() * truth.height() || !f.intersects(truth));
        }
        QVERIFY2(covered, qPrintable(QString("%1,%2 %3x%4").arg(truth.x()).arg(truth.y()).arg(truth.width())
                                         .arg(truth.height())));
    }
}

QTEST_GUILESS_MAIN(TestSuggest)
#include "tst_suggest.moc"
