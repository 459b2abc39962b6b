#pragma once
// A field's test pattern and its marks, in image pixels: the origin is the
// top-left corner of the top-left pixel, x to the right, y down. Everything in
// imaging/ works in these coordinates; only the window maps them to the screen.

#include <QLineF>
#include <QPointF>
#include <QVector>

enum class TPatternKind { Line, Lines, Circles };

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
// inside a grain crosses nothing and gets no mark).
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
// "lines", "circles".
QString PatternKindName(TPatternKind kind);
bool PatternKindFromName(const QString &name, TPatternKind *kind);

// A pattern of the given total length centred on centre. The angle (radians)
// only turns a single line; the four lines and the circles keep their fixed
// orientation. `lines`: a horizontal, a vertical and the two diagonals of one
// square, all through its centre. `circles`: radii r, 2r and 3r.
TTestPattern MakePattern(TPatternKind kind, double length, QPointF centre, double angle = 0);
double PatternLength(const TTestPattern &pattern);
// The smallest rectangle that holds every line and circle.
QRectF PatternBounds(const TTestPattern &pattern);
// The pattern's centre: the midpoint of a single line, the common centre
// otherwise.
QPointF PatternCentre(const TTestPattern &pattern);
TTestPattern MovedPattern(const TTestPattern &pattern, QPointF offset);

// Whether a pattern of this kind and length can lie wholly inside an image of
// this size at some position (and, for a line, some angle).
bool PatternFits(TPatternKind kind, double length, QSizeF image);

// A field's pattern placed at random wholly inside the image. The same seed,
// kind, length, image and earlier fields give the same placement on every
// platform. Earlier fields' bounds are avoided where the image leaves room;
// where it does not, the candidate that overlaps them least is taken. False
// when the pattern cannot fit at all.
bool PlacePattern(TPatternKind kind, double length, QSizeF image, std::uint64_t seed,
                  const QVector<QRectF> &avoid, TTestPattern *pattern);

// The point of the pattern nearest to p, and its distance from p.
struct TSnap
{
    QPointF Point;
    double Distance = 0;
};
TSnap NearestOnPattern(const TTestPattern &pattern, QPointF p);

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
// A calibration the program accepts, in micrometres per image pixel:
// positive and finite.
bool IsCalibration(double umPerPixel);
