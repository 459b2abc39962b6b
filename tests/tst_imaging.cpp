// The micrograph core's arithmetic without a window: pattern lengths and
// shapes, seeded placement inside the image and away from earlier fields,
// snapping clicks to the pattern, the marks' undo history, calibration and
// the pattern's length text.

#include "imaging/fields.h"
#include "imaging/pattern.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

Q_DECLARE_METATYPE(TPatternKind)

namespace {

// Pi is used to state circle-pattern lengths. The rings have radii r, 2r and 3r, so their total
// length is 2πr + 4πr + 6πr = 12πr; for example, 12 * Pi * 10 means r = 10.
constexpr double Pi = 3.14159265358979323846;

// Compares with a relative tolerance scaled by max(1, |a|, |b|), so near zero it acts as an
// absolute tolerance. For example, with the default 1e-12, values around 1e6 may differ by up to
// 1e-6, while values near 0 may differ by only 1e-12.
bool Close(double a, double b, double relative = 1e-12)
{
    return std::fabs(a - b) <= relative * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// right() may equal the width and bottom() the height, so bounds that touch the image's far edges
// still count as inside.
bool InsideImage(const TTestPattern &p, QSizeF image)
{
    const QRectF b = PatternBounds(p);
    return b.left() >= 0 && b.top() >= 0 && b.right() <= image.width() && b.bottom() <= image.height();
}

} // namespace

class TestImaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patternShapes_data();
    void patternShapes();
    void placementInsideImage_data();
    void placementInsideImage();
    void placementIsReproducible();
    void placementAvoidsEarlierFields();
    void tooLongPatternDoesNotFit_data();
    void tooLongPatternDoesNotFit();
    void snapping_data();
    void snapping();
    void markUndoRedo();
    void markRemovalByPosition();
    void calibrationFromLine_data();
    void calibrationFromLine();
    void scaleBarLength_data();
    void scaleBarLength();
    void patternLengthText_data();
    void patternLengthText();
};

void TestImaging::patternShapes_data()
{
    QTest::addColumn<TPatternKind>("kind");
    QTest::addColumn<double>("length");
    // Each kind is tried with an ordinary length, a very short one and a non-integral one, so that
    // no length is exact by accident.
    for (double length : {444.0, 1.0, 12345.678}) {
        QTest::addRow("line %g", length) << TPatternKind::Line << length;
        QTest::addRow("lines %g", length) << TPatternKind::Lines << length;
        QTest::addRow("circles %g", length) << TPatternKind::Circles << length;
    }
}

void TestImaging::patternShapes()
{
    QFETCH(TPatternKind, kind);
    QFETCH(double, length);
    // The centre is off the integer grid, so the check catches any rounding of the centre.
    const QPointF centre(500.25, 300.5);
    // The last argument is a rotation in radians. QLineF::angle() counts degrees counter-clockwise
    // with y pointing down, so a turn of 0.7 rad (about 40.107 degrees) reads as about 319.893
    // degrees.
    const TTestPattern p = MakePattern(kind, length, centre, 0.7);
    QCOMPARE(p.Kind, kind);
    QVERIFY2(Close(PatternLength(p), length), qPrintable(QString::number(PatternLength(p), 'g', 17)));
    QVERIFY(Close(PatternCentre(p).x(), centre.x()) && Close(PatternCentre(p).y(), centre.y()));
    switch (kind) {
    case TPatternKind::Line:
        QCOMPARE(p.Lines.size(), 1);
        QVERIFY(p.Circles.isEmpty());
        // A looser tolerance than the default is used because the angle comes back through
        // QLineF's trigonometry.
        QVERIFY(Close(p.Lines[0].angle(), 360 - 0.7 * 180 / Pi, 1e-9));
        break;
    case TPatternKind::Lines: {
        // The four lines are a horizontal and a vertical of one square side, plus the square's two
        // diagonals, all through the centre. Their total length is side * (2 + 2√2).
        QCOMPARE(p.Lines.size(), 4);
        const double side = p.Lines[0].length();
        QVERIFY(Close(p.Lines[0].dy(), 0));                           // horizontal
        QVERIFY(Close(p.Lines[1].dx(), 0));                           // vertical
        QVERIFY(Close(p.Lines[1].length(), side));
        QVERIFY(Close(p.Lines[2].length(), side * std::sqrt(2.0)));   // the diagonals of that square
        QVERIFY(Close(p.Lines[3].length(), side * std::sqrt(2.0)));
        // Each diagonal spans a full side in x and in y, which ties the diagonals to the same
        // square as the horizontal and vertical.
        QVERIFY(Close(std::fabs(p.Lines[2].dx()), side) && Close(std::fabs(p.Lines[3].dy()), side));
        for (const QLineF &l : p.Lines)
            QVERIFY(Close(l.center().x(), centre.x()) && Close(l.center().y(), centre.y()));
        break;
    }
    case TPatternKind::Circles:
        QCOMPARE(p.Circles.size(), 3);
        QVERIFY(p.Lines.isEmpty());
        // The rings must be concentric with radii in the ratio 1 : 2 : 3, which the fields file
        // also enforces.
        QVERIFY(Close(p.Circles[1].Radius, 2 * p.Circles[0].Radius));
        QVERIFY(Close(p.Circles[2].Radius, 3 * p.Circles[0].Radius));
        for (const TPatternCircle &c : p.Circles)
            QCOMPARE(c.Centre, centre);
        break;
    }
}

void TestImaging::placementInsideImage_data()
{
    QTest::addColumn<TPatternKind>("kind");
    QTest::addColumn<double>("length");
    QTest::addColumn<QSizeF>("image");
    QTest::newRow("circles, roomy") << TPatternKind::Circles << 900.0 << QSizeF(1200, 900);
    QTest::newRow("circles, just fit") << TPatternKind::Circles << 2 * Pi * 500 << QSizeF(1000, 700);
    QTest::newRow("lines, roomy") << TPatternKind::Lines << 800.0 << QSizeF(640, 480);
    // The four-line square's side is length / (2 + 2√2) = 479.999, just under the image's shorter
    // side of 480. The refusal test uses a side of 481.
    QTest::newRow("lines, just fit") << TPatternKind::Lines << 479.999 * (2 + 2 * std::sqrt(2.0)) << QSizeF(640, 480);
    // This row and the three after it cover single lines. A 300 line fits any way it turns. A 700
    // line is wider than 640, so it must slant. A 799.9 line is just under the diagonal, √(640² +
    // 480²) = 800. For the 50 × 1200 image, the diagonal is about 1201.04, so a 1000 line still
    // fits.
    QTest::newRow("line, shorter than the height") << TPatternKind::Line << 300.0 << QSizeF(640, 480);
    QTest::newRow("line, longer than the width") << TPatternKind::Line << 700.0 << QSizeF(640, 480);
    QTest::newRow("line, almost the diagonal") << TPatternKind::Line << 799.9 << QSizeF(640, 480);
    QTest::newRow("line, tall image") << TPatternKind::Line << 1000.0 << QSizeF(50, 1200);
}

void TestImaging::placementInsideImage()
{
    QFETCH(TPatternKind, kind);
    QFETCH(double, length);
    QFETCH(QSizeF, image);
    QVERIFY(PatternFits(kind, length, image));
    // Lines are sorted by the sign of dx * dy, which tells rising slants from falling ones.
    bool turned[2] = {false, false};
    for (std::uint64_t seed = 0; seed < 3000; ++seed) {
        TTestPattern p;
        // Multiplying the index by a fixed 64-bit constant, with wrap-around, spreads the 3000
        // seeds over the whole 64-bit range rather than only small values.
        QVERIFY(PatternFromSeed(kind, length, image, seed * 0x9E3779B97F4A7C15ull, &p));
        QVERIFY2(InsideImage(p, image), qPrintable(QStringLiteral("seed %1").arg(seed)));
        // The tolerance is slightly looser than the default, because placement moves and turns the
        // pattern after it is made.
        QVERIFY(Close(PatternLength(p), length, 1e-11));
        if (kind == TPatternKind::Line)
            turned[p.Lines[0].dx() * p.Lines[0].dy() < 0] = true;
    }
    // Single lines fall both ways.
    if (kind == TPatternKind::Line && length < image.height())
        QVERIFY(turned[0] && turned[1]);
}

void TestImaging::placementIsReproducible()
{
    TTestPattern a, b, c;
    QVERIFY(PatternFromSeed(TPatternKind::Line, 500, QSizeF(2000, 1500), 42, &a));
    QVERIFY(PatternFromSeed(TPatternKind::Line, 500, QSizeF(2000, 1500), 42, &b));
    QVERIFY(PatternFromSeed(TPatternKind::Line, 500, QSizeF(2000, 1500), 43, &c));
    // The same seed, image and length must give identical geometry. The next seed must give
    // different geometry.
    QCOMPARE(a.Lines, b.Lines);
    QVERIFY(a.Lines != c.Lines);
    // The engine's output is fixed by the C++ standard and the mapping to
    // positions is our own arithmetic, so a seed places a field at the same
    // spot on every platform; this pins it.
    TTestPattern pinned;
    // The length 12π·100 gives r = 100 and outer radius 300, so in a 1000-wide image the centre's
    // x may range from 300 to 700.
    QVERIFY(PatternFromSeed(TPatternKind::Circles, 12 * Pi * 100, QSizeF(1000, 1000), 1, &pinned));
    const QPointF centre = pinned.Circles[0].Centre;
    // The expected x takes the first output of std::mt19937_64 seeded with 1, keeps its top 53
    // bits and scales them to [0, 1). It then maps that fraction onto the 400-wide span starting
    // at 300.
    QVERIFY2(Close(centre.x(), 300 + 400 * (static_cast<double>(std::mt19937_64(1)() >> 11) * 0x1.0p-53), 1e-8),
             qPrintable(QString::number(centre.x(), 'g', 17)));
    // A new field that lands clear keeps its own seed; one that would touch
    // an earlier field moves on to a later seed, whose field is again that
    // seed's alone.
    TTestPattern placed;
    std::uint64_t seed = 0;
    // With nothing taken, PlaceField keeps the seed it was given and returns exactly what
    // PatternFromSeed made for it.
    QCOMPARE(PlaceField(TPatternKind::Line, 500, QSizeF(2000, 1500), 42, {}, &placed, &seed), TPlacement::Placed);
    QCOMPARE(seed, std::uint64_t(42));
    QCOMPARE(placed.Lines, a.Lines);
    const QVector<QRectF> taken{PatternBounds(a)};
    // The only taken rectangle is the bounds of field a, which seed 42 would reproduce, so
    // PlaceField must move on to a later seed.
    QCOMPARE(PlaceField(TPatternKind::Line, 500, QSizeF(2000, 1500), 42, taken, &placed, &seed), TPlacement::Placed);
    QVERIFY(seed > 42);
    TTestPattern own;
    // Regenerating from the reported seed alone must give the placed lines, so a saved seed is
    // enough to rebuild the field.
    QVERIFY(PatternFromSeed(TPatternKind::Line, 500, QSizeF(2000, 1500), seed, &own));
    QCOMPARE(own.Lines, placed.Lines);
}

void TestImaging::placementAvoidsEarlierFields()
{
    const QSizeF image(3000, 2000);
    const double length = 12 * Pi * 60; // 360 px across
    QVector<QRectF> earlier;
    // Fill the image: every field keeps clear of every other (not even
    // touching), until no place is left.
    TPlacement placed = TPlacement::Placed;
    // The loop is capped at 60 fields. Starting seeds 1000 apart keep each field's search away
    // from the seeds tried for the others.
    for (int field = 0; field < 60 && placed == TPlacement::Placed; ++field) {
        TTestPattern p;
        std::uint64_t seed = 0;
        placed = PlaceField(TPatternKind::Circles, length, image, 1000 * field, earlier, &p, &seed);
        if (placed != TPlacement::Placed)
            break;
        QVERIFY(InsideImage(p, image));
        const QRectF bounds = PatternBounds(p);
        // The new bounds are grown by FieldGap on every side before testing, so fields closer than
        // the gap also fail.
        for (const QRectF &e : earlier)
            QVERIFY2(!bounds.adjusted(-FieldGap, -FieldGap, FieldGap, FieldGap).intersects(e),
                     qPrintable(QStringLiteral("field %1").arg(field + 1)));
        earlier.append(bounds);
    }
    // The loop must end because PlaceField reports NoRoom, not because it reached the cap of 60.
    QCOMPARE(placed, TPlacement::NoRoom);
    // At most (3000 / 362) x (2000 / 362) = 8 x 5 fit; random placement
    // leaves gaps, but far from all of them.
    QVERIFY2(earlier.size() >= 12 && earlier.size() <= 40, qPrintable(QString::number(earlier.size())));
    // Touching is not clear either.
    QVERIFY(!KeepsClear(QRectF(0, 0, 10, 10), {QRectF(10 + FieldGap / 2, 0, 10, 10)}));
    QVERIFY(KeepsClear(QRectF(0, 0, 10, 10), {QRectF(10 + 2 * FieldGap, 0, 10, 10)}));
}

void TestImaging::tooLongPatternDoesNotFit_data()
{
    QTest::addColumn<TPatternKind>("kind");
    QTest::addColumn<double>("length");
    QTest::addColumn<QSizeF>("image");
    QTest::newRow("line past the diagonal") << TPatternKind::Line << 800.5 << QSizeF(640, 480);
    QTest::newRow("line in a thin strip") << TPatternKind::Line << 1000.0 << QSizeF(5, 990);
    QTest::newRow("lines past the shorter side") << TPatternKind::Lines << 481 * (2 + 2 * std::sqrt(2.0)) << QSizeF(640, 480);
    // Here r = 81 and outer radius 243, so the rings are 486 across, more than the 480 height.
    QTest::newRow("circles past the shorter side") << TPatternKind::Circles << 12 * Pi * 81 << QSizeF(640, 480);
    // Zero length, infinite length and an empty image are each refused rather than placed.
    QTest::newRow("no length") << TPatternKind::Circles << 0.0 << QSizeF(640, 480);
    QTest::newRow("infinite length") << TPatternKind::Line << std::numeric_limits<double>::infinity() << QSizeF(640, 480);
    QTest::newRow("no image") << TPatternKind::Line << 10.0 << QSizeF(0, 0);
}

void TestImaging::tooLongPatternDoesNotFit()
{
    QFETCH(TPatternKind, kind);
    QFETCH(double, length);
    QFETCH(QSizeF, image);
    QVERIFY(!PatternFits(kind, length, image));
    // p starts as a known pattern, so the final comparison shows that a refused call leaves its
    // output untouched.
    TTestPattern p = MakePattern(TPatternKind::Line, 1, QPointF(7, 7));
    const TTestPattern before = p;
    QVERIFY(!PatternFromSeed(kind, length, image, 1, &p));
    std::uint64_t seed = 0;
    // A length that can never fit is reported as DoesNotFit, which is distinct from the NoRoom of
    // a crowded image.
    QCOMPARE(PlaceField(kind, length, image, 1, {}, &p, &seed), TPlacement::DoesNotFit);
    QCOMPARE(p.Lines, before.Lines);
}

void TestImaging::snapping_data()
{
    QTest::addColumn<TPatternKind>("kind");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<QPointF>("snapped");
    QTest::addColumn<double>("distance");
    // Each pattern centred on (100, 100); the single line is horizontal, 100
    // long; the four lines' square has side 40; the circles have r = 10.
    QTest::newRow("line, above its middle") << TPatternKind::Line << QPointF(120, 93) << QPointF(120, 100) << 7.0;
    QTest::newRow("line, past its end") << TPatternKind::Line << QPointF(160, 104) << QPointF(150, 100)
                                        << std::hypot(10.0, 4.0);
    QTest::newRow("lines, near the vertical") << TPatternKind::Lines << QPointF(103, 85) << QPointF(100, 85) << 3.0;
    // The diagonal through (100, 100) has slope 1. Projecting (112, 108) onto it gives ((112 +
    // 108) / 2) for both coordinates, so (110, 110), at a distance of √(2² + 2²) = √8.
    QTest::newRow("lines, near a diagonal") << TPatternKind::Lines << QPointF(112, 108) << QPointF(110, 110)
                                            << std::sqrt(8.0);
    QTest::newRow("lines, at the centre") << TPatternKind::Lines << QPointF(100, 100) << QPointF(100, 100) << 0.0;
    // The click is 16 from the centre, between r = 10 and 2r = 20. The 2r ring at (100, 80) is 4
    // away and wins.
    QTest::newRow("circles, between r and 2r") << TPatternKind::Circles << QPointF(100, 84) << QPointF(100, 80) << 4.0;
    QTest::newRow("circles, outside 3r") << TPatternKind::Circles << QPointF(135, 100) << QPointF(130, 100) << 5.0;
    // From the centre, every point of the inner ring is 10 away. The expected point (110, 100)
    // fixes how that tie is broken.
    QTest::newRow("circles, the centre") << TPatternKind::Circles << QPointF(100, 100) << QPointF(110, 100) << 10.0;
}

void TestImaging::snapping()
{
    QFETCH(TPatternKind, kind);
    QFETCH(QPointF, click);
    QFETCH(QPointF, snapped);
    QFETCH(double, distance);
    // The table is indexed by the kind's integer value, in the order line, lines, circles, to
    // match the sizes in the row comment. 40 * (2 + 2√2) gives a square of side 40, and 12π·10
    // gives r = 10.
    const double lengths[] = {100, 40 * (2 + 2 * std::sqrt(2.0)), 12 * Pi * 10};
    const TTestPattern p = MakePattern(kind, lengths[static_cast<int>(kind)], QPointF(100, 100));
    const TSnap s = NearestOnPattern(p, click);
    QVERIFY2(Close(s.Point.x(), snapped.x(), 1e-9) && Close(s.Point.y(), snapped.y(), 1e-9),
             qPrintable(QStringLiteral("%1, %2").arg(s.Point.x()).arg(s.Point.y())));
    QVERIFY(Close(s.Distance, distance, 1e-9));
    // A snapped point is on the pattern.
    QVERIFY(NearestOnPattern(p, s.Point).Distance < 1e-9);
}

void TestImaging::markUndoRedo()
{
    TMarkEditor e;
    // An empty editor has no history, and Undo and Redo report failure instead of doing anything.
    QVERIFY(!e.CanUndo() && !e.CanRedo() && !e.Undo() && !e.Redo());
    e.Add({QPointF(1, 1), 1});
    e.Add({QPointF(2, 2), 0.5});
    e.Add({QPointF(3, 3), 1.5});
    // Total sums the weights: 1 + 0.5 + 1.5 = 3.
    QCOMPARE(e.Total(), 3.0);
    QVERIFY(e.RemoveAt(0));
    QCOMPARE(e.Total(), 2.0);
    QVERIFY(e.Undo()); // the removed mark comes back in its place
    QCOMPARE(e.Marks().first().Pos, QPointF(1, 1));
    QCOMPARE(e.Total(), 3.0);
    // The two undos take back the adds of weight 1.5 and 0.5, leaving 1. The redo then puts back
    // the 0.5 as the last mark.
    QVERIFY(e.Undo());
    QVERIFY(e.Undo());
    QCOMPARE(e.Total(), 1.0);
    QVERIFY(e.Redo());
    QCOMPARE(e.Total(), 1.5);
    QCOMPARE(e.Marks().last().Weight, 0.5);
    // A new edit ends the redo history.
    QVERIFY(e.RemoveLast());
    QVERIFY(!e.CanRedo());
    QCOMPARE(e.Total(), 1.0);
    QVERIFY(e.Undo());
    QVERIFY(e.Undo());
    QVERIFY(e.Undo());
    QVERIFY(!e.Undo());
    QCOMPARE(e.Total(), 0.0);
    // On an empty editor both removals fail without adding history.
    QVERIFY(!e.RemoveLast() && !e.RemoveAt(0));
    // Replaying every redo (add 1, add 0.5, remove last) returns the total to 1.
    while (e.Redo()) {
    }
    QCOMPARE(e.Total(), 1.0);
    // Reset replaces the marks and clears both histories.
    e.Reset({{QPointF(5, 5), 1.5}});
    QVERIFY(!e.CanUndo() && !e.CanRedo());
    QCOMPARE(e.Total(), 1.5);
}

void TestImaging::markRemovalByPosition()
{
    TMarkEditor e;
    e.Reset({{QPointF(10, 10), 1}, {QPointF(14, 10), 0.5}, {QPointF(50, 50), 1.5}});
    // The click at (13, 10) is within 6 of both marks, 3 from mark 0 and 1 from mark 1. The nearer
    // mark wins.
    QCOMPARE(e.MarkNear(QPointF(13, 10), 6), 1);
    QCOMPARE(e.MarkNear(QPointF(11, 10), 6), 0);
    // Every mark is farther than 6 away, so -1 means none.
    QCOMPARE(e.MarkNear(QPointF(30, 30), 6), -1);
    // The click is exactly 6 from (50, 50), so a mark at the given radius still counts.
    QCOMPARE(e.MarkNear(QPointF(50, 56), 6), 2);
}

void TestImaging::calibrationFromLine_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<double>("micrometres");
    QTest::addColumn<double>("expected");
    // 400 px for 100 µm gives 0.25 µm per pixel. The slanted row is a 3-4-5 line of 500 px for 50
    // µm, which gives 0.1. Reversing the line's direction changes nothing.
    QTest::newRow("horizontal bar") << QLineF(10, 10, 410, 10) << 100.0 << 0.25;
    QTest::newRow("slanted bar") << QLineF(0, 0, 300, 400) << 50.0 << 0.1;
    QTest::newRow("drawn backwards") << QLineF(410, 10, 10, 10) << 100.0 << 0.25;
    // A one-pixel line, and any length that is zero, negative, infinite or NaN, gives 0, which
    // marks the result as no calibration.
    QTest::newRow("a click, not a line") << QLineF(10, 10, 11, 10) << 100.0 << 0.0;
    QTest::newRow("no length") << QLineF(10, 10, 410, 10) << 0.0 << 0.0;
    QTest::newRow("negative length") << QLineF(10, 10, 410, 10) << -5.0 << 0.0;
    QTest::newRow("infinite length") << QLineF(10, 10, 410, 10) << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("not a number") << QLineF(10, 10, 410, 10) << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void TestImaging::calibrationFromLine()
{
    QFETCH(QLineF, line);
    QFETCH(double, micrometres);
    QFETCH(double, expected);
    QVERIFY(Close(UmPerPixelFromLine(line, micrometres), expected));
    // IsCalibration must be true exactly for positive values, matching 0 as the "not calibrated"
    // result.
    QCOMPARE(IsCalibration(expected), expected > 0);
}

void TestImaging::scaleBarLength_data()
{
    QTest::addColumn<double>("umPerPixel");
    QTest::addColumn<double>("maxPixels");
    QTest::addColumn<double>("micrometres");
    // With 0.25 µm per pixel and 250 px of room, the bar may be up to 62.5 µm and the result is
    // 50. At 0.13 with 300 px, the limit is 39, giving 20. At 0.001, the limit is 0.3, giving 0.2.
    QTest::newRow("50 of 62.5") << 0.25 << 250.0 << 50.0;
    QTest::newRow("exactly 100") << 0.5 << 200.0 << 100.0;
    QTest::newRow("20 of 39") << 0.13 << 300.0 << 20.0;
    QTest::newRow("sub-micrometre") << 0.001 << 300.0 << 0.2;
    QTest::newRow("uncalibrated") << 0.0 << 300.0 << 0.0;
    QTest::newRow("no room") << 0.25 << 0.0 << 0.0;
}

void TestImaging::scaleBarLength()
{
    QFETCH(double, umPerPixel);
    QFETCH(double, maxPixels);
    QFETCH(double, micrometres);
    const double got = ScaleBarMicrometres(umPerPixel, maxPixels);
    QVERIFY2(Close(got, micrometres, 1e-9), qPrintable(QString::number(got)));
    // The bar's width in pixels must never exceed the room given. The 1e-300 floor keeps the
    // uncalibrated row from dividing by zero.
    QVERIFY(got / std::max(umPerPixel, 1e-300) <= maxPixels + 1e-9);
}

void TestImaging::patternLengthText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("mm");
    QTest::addColumn<double>("magnification");
    QTest::addColumn<double>("umPerPixel");
    QTest::addColumn<QString>("text");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // 100 mm on a print at ×1000 is 100 / 1000 mm = 100.0 µm, and 100 µm at 100/444 µm per pixel
    // is 444 px. Without a calibration, the pixel part is left off.
    QTest::newRow("calibrated") << english << 100.0 << 1000.0 << 100.0 / 444 << QStringLiteral("100 mm at \u00D71000 = 100.0 \u00B5m = 444 px");
    QTest::newRow("not calibrated") << english << 100.0 << 1000.0 << 0.0 << QStringLiteral("100 mm at \u00D71000 = 100.0 \u00B5m");
    // 62.5 mm / 250 = 0.25 mm = 250 µm, and 250 / 0.5 = 500 px. The locale supplies the decimal
    // comma.
    QTest::newRow("German decimals") << german << 62.5 << 250.0 << 0.5 << QStringLiteral("62,5 mm at \u00D7250 = 250,0 \u00B5m = 500 px");
    // With no magnification, the text stops after the magnification and gives neither micrometres
    // nor pixels.
    QTest::newRow("no magnification") << english << 100.0 << 0.0 << 0.5 << QStringLiteral("100 mm at \u00D70");
}

void TestImaging::patternLengthText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, mm);
    QFETCH(double, magnification);
    QFETCH(double, umPerPixel);
    QFETCH(QString, text);
    QCOMPARE(PatternLengthText(mm, magnification, umPerPixel, locale), text);
}

// Runs as a test executable without a GUI application, since these checks draw nothing.
QTEST_GUILESS_MAIN(TestImaging)
#include "tst_imaging.moc"
