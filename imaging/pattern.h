#pragma once
// A field's test pattern and its marks, in image pixels: the origin is the
// top-left corner of the top-left pixel, x to the right, y down. Everything in
// imaging/ works in these coordinates; only the window maps them to the screen.

#include <QLineF>
#include <QPointF>
#include <QVector>

// Line, Lines and Circles are test lines whose boundary crossings are
// counted (the intercept method); TestCircle and TestRectangle are test
// areas whose grains are counted (the planimetric method): the circle is one
// circle, the rectangle a square drawn as its four sides, top, right, bottom
// and left, clockwise from the top-left corner.
enum class TPatternKind { Line, Lines, Circles, TestCircle, TestRectangle };

struct TPatternCircle
{
    QPointF Centre;
    double Radius = 0;
};

struct TTestPattern
{
    TPatternKind Kind = TPatternKind::Circles;
    QVector<QLineF> Lines;
    QVector<TPatternCircle> Circles;
};

// One counted (or proposed) intercept on the pattern. Weights follow the
// rules for intersections: 1 a boundary crossing, 0.5 a line end on a
// boundary or a tangent hit, 1.5 a crossing at a triple point (a line end
// inside a grain crosses nothing and gets no mark). On a test area a mark is
// a grain instead, placed inside the area: 1 a grain wholly inside, 0.5 a
// grain cut by the outline (see AreaMarkWeight).
struct TMark
{
    QPointF Pos;
    double Weight = 1;
};

// ---------------------------------------------------------------------------
// Geometry of the patterns. A pattern's length is the sum of its line
// lengths and circumferences, in image pixels; it is what the operator's test
// line becomes on this image at this calibration.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QLocale;

// The kind as the fields file and the window's chooser name it: "line",
// "lines", "circles", "test circle", "test rectangle".
QString PatternKindName(TPatternKind kind);
bool PatternKindFromName(const QString &name, TPatternKind *kind);

// Whether the kind is a test area (counted grain by grain) rather than test
// lines (counted crossing by crossing).
bool IsAreaPattern(TPatternKind kind);

// A pattern's size is its total line length in image pixels for the test
// lines, and its area in square image pixels for the test areas: `length`
// below stands for either.
//
// A pattern of the given total length centred on centre. The angle (radians)
// only turns a single line; the four lines and the circles keep their fixed
// orientation. `lines`: a horizontal, a vertical and the two diagonals of one
// square, all through its centre. `circles`: radii r, 2r and 3r. The test
// areas take their area: a circle of radius sqrt(area / pi), a square of side
// sqrt(area).
TTestPattern MakePattern(TPatternKind kind, double length, QPointF centre, double angle = 0);
double PatternLength(const TTestPattern &pattern);
// The smallest rectangle that holds every line and circle.
QRectF PatternBounds(const TTestPattern &pattern);
// The area a test area encloses, in square image pixels; 0 for test lines.
double PatternArea(const TTestPattern &pattern);
// The pattern's centre: the midpoint of a single line, the common centre
// otherwise.
QPointF PatternCentre(const TTestPattern &pattern);
TTestPattern MovedPattern(const TTestPattern &pattern, QPointF offset);

// Whether a pattern of this kind and length can lie wholly inside an image of
// this size at some position (and, for a line, some angle).
bool PatternFits(TPatternKind kind, double length, QSizeF image);

// A field's pattern placed at random wholly inside the image from its seed
// alone: the same seed, kind, length and image give the same pattern on
// every platform, whatever other fields the image holds, so a seed written
// down reproduces its field. False when the pattern cannot fit at all.
bool PatternFromSeed(TPatternKind kind, double length, QSizeF image, std::uint64_t seed, TTestPattern *pattern);

// Fields are counted apart: a field's bounds keep at least this many image
// pixels from every other field's, so that no two overlap or touch.
constexpr double FieldGap = 2;
bool KeepsClear(const QRectF &bounds, const QVector<QRectF> &others);

// A new field clear of the earlier fields' bounds: the first of the seeds
// seed, seed + 1, ... whose pattern (from that seed alone) keeps clear, with
// the seed that placed it. NoRoom when a long run of seeds finds no free
// place: the image is full for this pattern.
enum class TPlacement { Placed, DoesNotFit, NoRoom };
TPlacement PlaceField(TPatternKind kind, double length, QSizeF image, std::uint64_t seed,
                      const QVector<QRectF> &avoid, TTestPattern *pattern, std::uint64_t *placedSeed);
// What the window and vorb-cli say when PlaceField finds no room (no full
// stop, so that either can end it as its messages end).
QString NoRoomMessage();

// The point of the pattern nearest to p, and its distance from p.
struct TSnap
{
    QPointF Point;
    double Distance = 0;
};
TSnap NearestOnPattern(const TTestPattern &pattern, QPointF p);

// Whether p lies inside a test area (on its outline counts as inside);
// always false for test lines.
bool InsideTestArea(const TTestPattern &pattern, QPointF p);

// The weight of a grain marked on a test area: 1 for a grain wholly inside,
// 0.5 (Shift held) for one that the outline cuts. A rectangle's four corner
// grains are not marked at all: the evaluation adds their four quarters to
// the count, so marking them would count them twice.
double AreaMarkWeight(bool cutByOutline);
// Whether a mark of this weight may be placed at p on the pattern: on a test
// area only 1 or 0.5, inside the area (a cut grain is marked on its part
// inside); on test lines any mark weight.
bool AcceptsMark(const TTestPattern &pattern, QPointF p, double weight);

// Sum of the marks' weights.
double MarksTotal(const QVector<TMark> &marks);

// The weights a click can give; anything else is not a mark.
bool IsMarkWeight(double weight);

// "100 mm at ×1000 = 100.0 µm = 444 px": the test line on the image, the
// magnification, its true length and, once calibrated (umPerPixel > 0), its
// length in image pixels.
QString PatternLengthText(double testLineMm, double magnification, double umPerPixel, const QLocale &locale);
// The pattern's true length in µm (testLineMm / magnification, in µm), 0 when
// the settings give no usable length.
double TrueLengthUm(double testLineMm, double magnification);
// The test area's true area on the specimen in µm²: areaMm2 on the image at
// this magnification (areaMm2 / M² mm²); 0 when the settings give no usable
// area.
double TrueAreaUm2(double areaMm2, double magnification);
// The pattern's size in image pixels (see MakePattern) for the settings'
// test line (mm) or test area (mm²) at this magnification and calibration;
// 0 when there is none.
double PatternSizePixels(TPatternKind kind, double sizeOnImage, double magnification, double umPerPixel);
// "5000 mm² at ×100 = 500000 µm² = 2000000 px²" (at 0.5 µm/px) for a test area, as
// PatternLengthText says it for a test line.
QString PatternAreaText(double areaMm2, double magnification, double umPerPixel, const QLocale &locale);
// A calibration the program accepts, in micrometres per image pixel:
// positive and finite.
bool IsCalibration(double umPerPixel);
