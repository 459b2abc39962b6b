/*
 * Builds the test patterns laid over a micrograph (a line, a square's midlines and diagonals,
 * three concentric circles, or a test circle or square of given area), measures them and places
 * them at random. A field comes from a seed: PatternFromSeed draws the angle and position from a
 * 64-bit Mersenne Twister through its own mapping to [0, 1), so a stored seed rebuilds the same
 * pattern. PlaceField steps through successive seeds until one keeps clear of the fields already
 * placed. Snapping, the area test and the mark weights serve counting, and the text helpers turn
 * test line millimetres and magnification into micrometres and pixels.
 */
#include "imaging/pattern.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Sqrt2 = 1.41421356237309504880;
// Seeds tried for a new field before the image counts as full. Each try is
// a few dozen multiplications per earlier field, so even a hundred fields
// take milliseconds; a free spot that this many uniform draws all miss
// covers under a thousandth of the places a pattern can take.
constexpr int PlacementTries = 20000;

// std::mt19937_64's output is fixed by the C++ standard, but the standard
// distributions are not; this mapping to [0, 1) is ours, so a seed gives the
// same field everywhere.
double Unit(std::mt19937_64 &engine)
{
    // Keeps the top 53 bits, as many as a double's mantissa holds, and scales by 2^-53, so the
    // result is a multiple of 2^-53 from 0 up to just under 1.
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

double Between(std::mt19937_64 &engine, double lo, double hi)
{
    // An empty or reversed range returns lo without drawing from the engine, so whether a draw is
    // taken here shifts every later draw from the same engine, and with it the pattern a seed
    // gives.
    if (hi <= lo)
        return lo;
    return lo + (hi - lo) * Unit(engine);
}

// The side of the square whose midlines and diagonals make up `lines`.
double SquareSide(double length)
{
    // A square of side s has two midlines of length s and two diagonals of length s√2, so the four
    // total (2 + 2√2)s; a total of 100 gives a side of about 20.7.
    return length / (2 + 2 * Sqrt2);
}

double InnerRadius(double length)
{
    // Circles of radius r, 2r and 3r have circumferences summing to 2π·6r = 12πr, so this returns
    // the innermost radius.
    return length / (12 * Pi);
}

// The feasible angles of a single line in [0, pi/2]: its horizontal extent
// L cos(a) must fit the width and its vertical extent L sin(a) the height.
bool LineAngles(double length, QSizeF image, double *lo, double *hi)
{
    if (length <= 0 || image.width() <= 0 || image.height() <= 0)
        return false;
    *lo = std::acos(std::min(1.0, image.width() / length));
    *hi = std::asin(std::min(1.0, image.height() / length));
    // lo is the smallest angle whose horizontal extent fits the width, hi the largest whose
    // vertical extent fits the height. For length 100 in an 80 by 60 image both are acos(0.8) =
    // asin(0.6) ≈ 0.64, so only that one angle fits; a narrower image makes lo exceed hi and the
    // line cannot be laid.
    return *lo <= *hi;
}

QPointF NearestOnSegment(const QLineF &line, QPointF p)
{
    const QPointF d = line.p2() - line.p1();
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    // A zero-length segment has no direction; its one point is the nearest.
    if (lengthSquared == 0)
        return line.p1();
    const QPointF rel = p - line.p1();
    // t is where p projects onto the segment as a fraction of its length, clamped so that points
    // beyond an end snap to that end.
    const double t = std::clamp((rel.x() * d.x() + rel.y() * d.y()) / lengthSquared, 0.0, 1.0);
    return line.p1() + t * d;
}

} // namespace

QString PatternKindName(TPatternKind kind)
{
    switch (kind) {
    case TPatternKind::Line:
        return QStringLiteral("line");
    case TPatternKind::Lines:
        return QStringLiteral("lines");
    case TPatternKind::TestCircle:
        return QStringLiteral("test circle");
    case TPatternKind::TestRectangle:
        return QStringLiteral("test rectangle");
    case TPatternKind::Circles:
        break;
    }
    // Circles, and any value outside the enumeration, come out under this name.
    return QStringLiteral("circles");
}

bool PatternKindFromName(const QString &name, TPatternKind *kind)
{
    for (TPatternKind k : {TPatternKind::Line, TPatternKind::Lines, TPatternKind::Circles, TPatternKind::TestCircle,
                           TPatternKind::TestRectangle}) {
        // Matches only the exact names PatternKindName gives; anything else leaves *kind untouched
        // and returns false.
        if (name == PatternKindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

TTestPattern MakePattern(TPatternKind kind, double length, QPointF centre, double angle)
{
    TTestPattern pattern;
    pattern.Kind = kind;
    switch (kind) {
    case TPatternKind::Line: {
        // The line is centred on centre, at angle radians from the x axis.
        const QPointF half(length / 2 * std::cos(angle), length / 2 * std::sin(angle));
        pattern.Lines.append(QLineF(centre - half, centre + half));
        break;
    }
    case TPatternKind::Lines: {
        // h is half the square's side, so the midlines run the side's length and the diagonals go
        // corner to corner.
        const double h = SquareSide(length) / 2;
        const double x = centre.x();
        const double y = centre.y();
        pattern.Lines = {QLineF(x - h, y, x + h, y), QLineF(x, y - h, x, y + h), QLineF(x - h, y - h, x + h, y + h),
                         QLineF(x - h, y + h, x + h, y - h)};
        break;
    }
    case TPatternKind::Circles: {
        const double r = InnerRadius(length);
        pattern.Circles = {{centre, r}, {centre, 2 * r}, {centre, 3 * r}};
        break;
    }
    case TPatternKind::TestCircle:
        // For the area patterns `length` is an area: a circle of area A has radius √(A/π).
        pattern.Circles = {{centre, std::sqrt(std::max(0.0, length) / Pi)}};
        break;
    case TPatternKind::TestRectangle: {
        // A square of area A has side √A; its four sides follow one another around it.
        const double h = std::sqrt(std::max(0.0, length)) / 2;
        const double l = centre.x() - h, r = centre.x() + h, t = centre.y() - h, b = centre.y() + h;
        pattern.Lines = {QLineF(l, t, r, t), QLineF(r, t, r, b), QLineF(r, b, l, b), QLineF(l, b, l, t)};
        break;
    }
    }
    return pattern;
}

double PatternLength(const TTestPattern &pattern)
{
    double length = 0;
    for (const QLineF &line : pattern.Lines)
        length += line.length();
    for (const TPatternCircle &circle : pattern.Circles)
        length += 2 * Pi * circle.Radius;
    return length;
}

QRectF PatternBounds(const TTestPattern &pattern)
{
    bool first = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    auto add = [&](double l, double t, double r, double b) {
        if (first) {
            left = l, top = t, right = r, bottom = b;
            first = false;
            return;
        }
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    for (const QLineF &line : pattern.Lines)
        add(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2()), std::max(line.x1(), line.x2()),
            std::max(line.y1(), line.y2()));
    for (const TPatternCircle &c : pattern.Circles)
        add(c.Centre.x() - c.Radius, c.Centre.y() - c.Radius, c.Centre.x() + c.Radius, c.Centre.y() + c.Radius);
    // An empty pattern yields an empty rectangle at the origin.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool IsAreaPattern(TPatternKind kind)
{
    return kind == TPatternKind::TestCircle || kind == TPatternKind::TestRectangle;
}

double PatternArea(const TTestPattern &pattern)
{
    // The size checks give area 0 to a pattern whose shape does not match its kind, rather than
    // reading an element it lacks.
    if (pattern.Kind == TPatternKind::TestCircle && pattern.Circles.size() == 1)
        return Pi * pattern.Circles[0].Radius * pattern.Circles[0].Radius;
    if (pattern.Kind == TPatternKind::TestRectangle && pattern.Lines.size() == 4) {
        const QRectF r = PatternBounds(pattern);
        return r.width() * r.height();
    }
    return 0;
}

QPointF PatternCentre(const TTestPattern &pattern)
{
    // No side of a rectangle passes through its centre, so the centre of its bounds is used
    // instead.
    if (pattern.Kind == TPatternKind::TestRectangle)
        return PatternBounds(pattern).center();
    // The circles share a centre, and so do the four lines.
    if (!pattern.Circles.isEmpty())
        return pattern.Circles.first().Centre;
    return pattern.Lines.isEmpty() ? QPointF() : pattern.Lines.first().center();
}

TTestPattern MovedPattern(const TTestPattern &pattern, QPointF offset)
{
    TTestPattern moved = pattern;
    for (QLineF &line : moved.Lines)
        line.translate(offset);
    for (TPatternCircle &c : moved.Circles)
        c.Centre += offset;
    return moved;
}

bool PatternFits(TPatternKind kind, double length, QSizeF image)
{
    // The negated comparisons turn away NaN as well as zero and negatives.
    if (!(length > 0) || !std::isfinite(length) || !(image.width() > 0) || !(image.height() > 0))
        return false;
    const double shorter = std::min(image.width(), image.height());
    switch (kind) {
    case TPatternKind::Line: {
        double lo = 0, hi = 0;
        return LineAngles(length, image, &lo, &hi);
    }
    case TPatternKind::Lines:
        return SquareSide(length) <= shorter;
    case TPatternKind::Circles:
        // The outer circle's diameter is 6r.
        return 6 * InnerRadius(length) <= shorter;
    case TPatternKind::TestCircle:
        return 2 * std::sqrt(length / Pi) <= shorter;
    case TPatternKind::TestRectangle:
        return std::sqrt(length) <= shorter;
    }
    return false;
}

bool PatternFromSeed(TPatternKind kind, double length, QSizeF image, std::uint64_t seed, TTestPattern *pattern)
{
    if (!PatternFits(kind, length, image))
        return false;
    std::mt19937_64 engine(seed);
    double angle = 0;
    double w = 0, h = 0;
    switch (kind) {
    case TPatternKind::Line: {
        double lo = 0, hi = 0;
        LineAngles(length, image, &lo, &hi);
        // The angle is drawn first, then one bit for its direction, then x and y; changing this
        // order changes the pattern every stored seed gives.
        angle = Between(engine, lo, hi);
        // Half the lines fall the other way.
        if (engine() & 1)
            angle = Pi - angle;
        w = std::fabs(length * std::cos(angle));
        h = std::fabs(length * std::sin(angle));
        break;
    }
    case TPatternKind::Lines:
        w = h = SquareSide(length);
        break;
    case TPatternKind::Circles:
        w = h = 6 * InnerRadius(length);
        break;
    case TPatternKind::TestCircle:
        w = h = 2 * std::sqrt(length / Pi);
        break;
    case TPatternKind::TestRectangle:
        w = h = std::sqrt(length);
        break;
    }
    // Rounding in the end points must not push a pattern that just fits
    // past the edge.
    const double margin = 1e-9 * std::max(image.width(), image.height());
    // x and y keep the w by h bounding box inside the image; where it fills the image exactly,
    // Between returns its lower bound without a draw.
    const double x = Between(engine, w / 2 + margin, image.width() - w / 2 - margin);
    const double y = Between(engine, h / 2 + margin, image.height() - h / 2 - margin);
    *pattern = MakePattern(kind, length, QPointF(x, y), angle);
    return true;
}

bool KeepsClear(const QRectF &bounds, const QVector<QRectF> &others)
{
    // Growing the new bounds by FieldGap on every side keeps the new field at least that far from
    // each rectangle in others.
    const QRectF grown = bounds.adjusted(-FieldGap, -FieldGap, FieldGap, FieldGap);
    for (const QRectF &o : others)
        if (grown.intersects(o))
            return false;
    return true;
}

TPlacement PlaceField(TPatternKind kind, double length, QSizeF image, std::uint64_t seed, const QVector<QRectF> &avoid,
                      TTestPattern *pattern, std::uint64_t *placedSeed)
{
    TTestPattern candidate;
    // The first seed's pattern also tells whether the pattern fits at all, and the first try
    // reuses it.
    if (!PatternFromSeed(kind, length, image, seed, &candidate))
        return TPlacement::DoesNotFit;
    for (int i = 0; i < PlacementTries; ++i) {
        // Seeds run seed, seed + 1, and so on, wrapping as unsigned; the one that succeeds is
        // handed back so the field can be rebuilt from it alone.
        const std::uint64_t s = seed + static_cast<std::uint64_t>(i);
        if (i > 0)
            PatternFromSeed(kind, length, image, s, &candidate);
        if (KeepsClear(PatternBounds(candidate), avoid)) {
            *pattern = candidate;
            *placedSeed = s;
            return TPlacement::Placed;
        }
    }
    return TPlacement::NoRoom;
}

QString NoRoomMessage()
{
    return QStringLiteral("The image holds no more fields of this pattern; open another image or lower the "
                          "magnification");
}

TSnap NearestOnPattern(const TTestPattern &pattern, QPointF p)
{
    TSnap best;
    bool found = false;
    auto consider = [&](QPointF q) {
        const double d = std::hypot(q.x() - p.x(), q.y() - p.y());
        // Ties keep the earlier candidate, so lines win over circles at equal distance.
        if (!found || d < best.Distance) {
            best = {q, d};
            found = true;
        }
    };
    for (const QLineF &line : pattern.Lines)
        consider(NearestOnSegment(line, p));
    for (const TPatternCircle &c : pattern.Circles) {
        const QPointF rel = p - c.Centre;
        const double d = std::hypot(rel.x(), rel.y());
        // From the very centre every point of the circle is as near; take
        // the one to the right.
        consider(d == 0 ? c.Centre + QPointF(c.Radius, 0) : c.Centre + rel * (c.Radius / d));
    }
    if (!found)
        best.Distance = std::numeric_limits<double>::infinity();
    return best;
}

bool InsideTestArea(const TTestPattern &pattern, QPointF p)
{
    if (pattern.Kind == TPatternKind::TestCircle && pattern.Circles.size() == 1) {
        const TPatternCircle &c = pattern.Circles[0];
        const QPointF d = p - c.Centre;
        // Points exactly on the outline count as inside, for the circle and the rectangle alike.
        return d.x() * d.x() + d.y() * d.y() <= c.Radius * c.Radius;
    }
    if (pattern.Kind == TPatternKind::TestRectangle && pattern.Lines.size() == 4) {
        const QRectF r = PatternBounds(pattern);
        return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
    }
    return false;
}

double AreaMarkWeight(bool cutByOutline)
{
    // A point cut by the outline counts half.
    return cutByOutline ? 0.5 : 1;
}

bool AcceptsMark(const TTestPattern &pattern, QPointF p, double weight)
{
    // Counting patterns take 0.5, 1 or 1.5 anywhere; test areas take only 1 or 0.5, and only on or
    // inside the outline.
    if (!IsAreaPattern(pattern.Kind))
        return IsMarkWeight(weight);
    return (weight == 1 || weight == 0.5) && InsideTestArea(pattern, p);
}

double MarksTotal(const QVector<TMark> &marks)
{
    double total = 0;
    for (const TMark &m : marks)
        total += m.Weight;
    return total;
}

bool IsMarkWeight(double weight)
{
    return weight == 0.5 || weight == 1 || weight == 1.5;
}

double TrueLengthUm(double testLineMm, double magnification)
{
    if (!(testLineMm > 0) || !(magnification > 0))
        return 0;
    // Length on the image in mm over magnification gives mm on the specimen, and ×1000 gives µm:
    // 100 mm at ×500 is 200 µm.
    const double um = testLineMm / magnification * 1000;
    // Overflow to infinity or underflow to zero also returns 0, the value the text helpers below
    // read as no length.
    return std::isfinite(um) && um > 0 ? um : 0;
}

QString PatternLengthText(double testLineMm, double magnification, double umPerPixel, const QLocale &locale)
{
    QLocale plain = locale;
    // Without group separators a magnification of 1000 reads ×1000 rather than with a separator.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(testLineMm, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" mm at \u00D7")
                   + plain.toString(magnification, 'g', QLocale::FloatingPointShortest);
    const double um = TrueLengthUm(testLineMm, magnification);
    if (um == 0)
        return text;
    text += QStringLiteral(" = ") + plain.toString(um, 'f', 1) + QStringLiteral(" \u00B5m");
    // For example 100 mm at ×500 with 0.5 µm per pixel reads "100 mm at ×500 = 200.0 µm = 400 px".
    if (umPerPixel > 0 && std::isfinite(um / umPerPixel))
        text += QStringLiteral(" = ") + plain.toString(std::round(um / umPerPixel), 'f', 0) + QStringLiteral(" px");
    return text;
}

double TrueAreaUm2(double areaMm2, double magnification)
{
    if (!(areaMm2 > 0) || !(magnification > 0))
        return 0;
    // Area scales with the square of magnification: 1 mm² at ×100 is 1e-4 mm² on the specimen, or
    // 100 µm².
    const double um2 = areaMm2 / (magnification * magnification) * 1e6;
    return std::isfinite(um2) && um2 > 0 ? um2 : 0;
}

double PatternSizePixels(TPatternKind kind, double sizeOnImage, double magnification, double umPerPixel)
{
    if (!IsCalibration(umPerPixel))
        return 0;
    // Areas divide by the area of one pixel, lengths by its side; 100 µm² at 0.5 µm per pixel is
    // 400 px².
    const double pixels = IsAreaPattern(kind) ? TrueAreaUm2(sizeOnImage, magnification) / (umPerPixel * umPerPixel)
                                              : TrueLengthUm(sizeOnImage, magnification) / umPerPixel;
    return std::isfinite(pixels) && pixels > 0 ? pixels : 0;
}

QString PatternAreaText(double areaMm2, double magnification, double umPerPixel, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(areaMm2, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" mm\u00B2 at \u00D7")
                   + plain.toString(magnification, 'g', QLocale::FloatingPointShortest);
    const double um2 = TrueAreaUm2(areaMm2, magnification);
    if (um2 == 0)
        return text;
    text += QStringLiteral(" = ") + plain.toString(um2, 'f', 0) + QStringLiteral(" \u00B5m\u00B2");
    // TestCircle only selects the area branch; both area kinds give the same number of pixels.
    const double px = PatternSizePixels(TPatternKind::TestCircle, areaMm2, magnification, umPerPixel);
    if (px > 0)
        text += QStringLiteral(" = ") + plain.toString(std::round(px), 'f', 0) + QStringLiteral(" px\u00B2");
    return text;
}

bool IsCalibration(double umPerPixel)
{
    // Rejects zero, negatives, NaN and infinity.
    return umPerPixel > 0 && std::isfinite(umPerPixel);
}
