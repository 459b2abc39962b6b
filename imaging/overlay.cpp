#include "imaging/overlay.h"

#include "imaging/fields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Okabe and Ito's palette.
const QColor Blue(0x00, 0x72, 0xB2);
const QColor Orange(0xE6, 0x9F, 0x00);
const QColor Purple(0xCC, 0x79, 0xA7);
const QColor Yellow(0xF0, 0xE4, 0x42);
const QColor SkyBlue(0x56, 0xB4, 0xE9);

// The part of the world the painter's device shows, and a margin of a
// stroke's width about it.
QRectF VisibleWorld(const QPainter &painter, double margin)
{
    bool invertible = false;
    const QTransform toWorld = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return QRectF();
    return toWorld.mapRect(QRectF(painter.viewport())).adjusted(-margin, -margin, margin, margin);
}

// Hands `take` each dash of `line`, `dash` on and `gap` off from its start,
// that reaches `visible`; a dash reaches as far as its length beyond its
// chord, whichever way it is stroked.
template <typename TTake>
void ForEachLineDash(const QLineF &line, double dash, double gap, const QRectF &visible, TTake take)
{
    const double period = dash + gap;
    const double reach = dash;
    const double length = line.length();
    if (!(length > 0) || !(period > 0)
        || !QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
        return;
    const QPointF along = (line.p2() - line.p1()) / length;
    for (double at = 0; at < length; at += period) {
        const QPointF a = line.p1() + along * at;
        const QPointF b = line.p1() + along * std::min(at + dash, length);
        if (QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
            take(a, b);
    }
}

// Hands `take` the start and end angles (radians, counter-clockwise on the
// screen) and points of each dash of `c`, `dash` on and `gap` off from angle
// 0, that reaches `visible`. A dash is kept shorter than half the circle so
// that its chord tells which way round it goes; only a circle a few pixels
// across is that small.
template <typename TTake>
void ForEachCircleDash(const TPatternCircle &c, double dash, double gap, const QRectF &visible, TTake take)
{
    const double period = dash + gap;
    const double reach = dash;
    if (!(c.Radius > 0) || !(period > 0))
        return;
    const QRectF box(c.Centre - QPointF(c.Radius, c.Radius), QSizeF(2 * c.Radius, 2 * c.Radius));
    if (!box.adjusted(-reach, -reach, reach, reach).intersects(visible))
        return;
    const auto point = [&c](double angle) { return c.Centre + c.Radius * QPointF(std::cos(angle), -std::sin(angle)); };
    const double turn = 2 * M_PI * c.Radius;
    for (double at = 0; at < turn; at += period) {
        const double to = std::min({at + dash, turn, at + M_PI * c.Radius * 0.99});
        const QPointF a = point(at / c.Radius);
        const QPointF b = point(to / c.Radius);
        if (QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
            take(at / c.Radius, to / c.Radius, a, b);
    }
}
} // namespace

// The pattern's dashes that reach `visible`, each a subpath of its own, to
// be stroked solid. Qt lays a dashed pen's dashes afresh within each
// device's clip, so a pattern drawn in parts (a view kept as tiles) would
// change its dashes' phase where the parts meet; laid here, they start at
// each line's and circle's beginning wherever it is drawn.
QPainterPath DashedLines(const QVector<QLineF> &lines, double dash, double gap, const QRectF &visible)
{
    QPainterPath path;
    for (const QLineF &line : lines)
        ForEachLineDash(line, dash, gap, visible, [&path](const QPointF &a, const QPointF &b) {
            path.moveTo(a);
            path.lineTo(b);
        });
    return path;
}

namespace {

QPainterPath PatternDashes(const TTestPattern &pattern, double dash, double gap, const QRectF &visible)
{
    QPainterPath path = DashedLines(pattern.Lines, dash, gap, visible);
    for (const TPatternCircle &c : pattern.Circles) {
        const QRectF box(c.Centre - QPointF(c.Radius, c.Radius), QSizeF(2 * c.Radius, 2 * c.Radius));
        ForEachCircleDash(c, dash, gap, visible, [&](double from, double to, const QPointF &, const QPointF &) {
            path.arcMoveTo(box, qRadiansToDegrees(from));
            path.arcTo(box, qRadiansToDegrees(from), qRadiansToDegrees(to - from));
        });
    }
    return path;
}

// The pattern's lines, and the arcs of its circles that reach `visible`.
// A circle is cut into arcs at angles that depend on it and the zoom alone,
// and the visible ones are drawn as one stroke each run: the part of a large
// circle in view costs what its length in view does, and a tile draws the
// same curve as its neighbour where they meet.
QPainterPath PatternOutline(const TTestPattern &pattern, double devicePixel, const QRectF &visible)
{
    QPainterPath path;
    for (const QLineF &line : pattern.Lines) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    for (const TPatternCircle &c : pattern.Circles) {
        if (!(c.Radius > 0))
            continue;
        const QRectF box(c.Centre - QPointF(c.Radius, c.Radius), QSizeF(2 * c.Radius, 2 * c.Radius));
        if (!box.intersects(visible))
            continue;
        // At most a sixteenth of a turn, and about 64 device pixels long.
        const int arcs = std::clamp(static_cast<int>(std::ceil(2 * M_PI * c.Radius / (64 * devicePixel))), 16, 1 << 16);
        const double step = 2 * M_PI / arcs;
        // An arc's bulge beyond its chord is at most this much.
        const double bulge = c.Radius * (1 - std::cos(step / 2));
        const auto point = [&c](double angle) { return c.Centre + c.Radius * QPointF(std::cos(angle), -std::sin(angle)); };
        const auto seen = [&](int i) {
            return QRectF(point(i * step), point((i + 1) * step)).normalized().adjusted(-bulge, -bulge, bulge, bulge).intersects(visible);
        };
        // Runs of visible arcs, one subpath each; a run that wraps past
        // angle 0 starts at its first arc before it, and a circle seen all
        // round is one closed run of the same arcs.
        int first = 0;
        if (seen(0) && seen(arcs - 1)) {
            first = arcs - 1;
            while (first > 0 && seen(first - 1))
                --first;
            if (first == 0) {
                path.arcMoveTo(box, 0);
                for (int i = 0; i < arcs; ++i)
                    path.arcTo(box, qRadiansToDegrees(i * step), qRadiansToDegrees(step));
                path.closeSubpath();
                continue;
            }
        }
        bool open = false;
        for (int n = 0; n < arcs; ++n) {
            const int i = (first + n) % arcs;
            if (!seen(i)) {
                open = false;
                continue;
            }
            if (!open)
                path.arcMoveTo(box, qRadiansToDegrees(i * step));
            path.arcTo(box, qRadiansToDegrees(i * step), qRadiansToDegrees(step));
            open = true;
        }
    }
    return path;
}

// A coverage from 0 to 1 (or more) as 0 to 255.
uchar Coverage(double coverage)
{
    return static_cast<uchar>(std::min(coverage, 1.0) * 255 + 0.5);
}

// Strokes drawn straight into an image's pixels, each pixel covered as far
// as its centre lies within half a pixel of the stroke's edge. Qt's
// rasterizer hands the spans of every antialiased stroke longer than a few
// dozen pixels to a pool of threads, and on a view with dozens of patterns
// those hand-overs cost several times the drawing itself. The shapes added
// before a Fill are filled as one: where they overlap a pixel takes the
// larger coverage, as one path stroked by Qt would.
class TStrokeRaster
{
public:
    // Null where the painter does not draw into a whole image through a
    // plain scale and shift; Qt draws there.
    static std::unique_ptr<TStrokeRaster> For(QPainter &painter);

    // Shapes are drawn within `bounds` (the painter's coordinates) until
    // the next Begin.
    void Begin(const QRectF &bounds);
    // In the painter's coordinates; halfWidth in device pixels.
    void Ring(QPointF centre, double radius, double halfWidth);
    void Capsule(QPointF a, QPointF b, double halfWidth);
    // The arc of the circle about `centre` from a to b, both on it, the
    // shorter way round, with round ends.
    void Arc(QPointF centre, QPointF a, QPointF b, double halfWidth);
    // Blends the shapes added since the last Fill in `colour`, over what
    // the image holds.
    void Fill(const QColor &colour);

private:
    TStrokeRaster(QImage *image, const QTransform &toDevice);
    // Widens row y's runs by [x0, x1], clearing the cells they gain; the
    // row's cell for x is at x - m_box.left().
    uchar *Row(int y, int x0, int x1);

    QImage *m_image;
    QTransform m_toDevice;
    double m_scale;
    // The device pixels shapes are drawn in: the image's about the bounds.
    QRect m_box;
    // Coverage, one row of the image each, valid within a few runs of each
    // row: only the cells drawn on are ever touched, and a ring's hollow is
    // neither cleared nor blended. A row with more runs than it keeps has
    // them joined into one, hollows and all: enough are kept for the dashes
    // of three circles, each side of each.
    static constexpr int MaxRuns = 16;
    struct TRuns
    {
        int Count = 0;
        int From[MaxRuns];
        int To[MaxRuns];
    };
    std::vector<uchar> m_coverage;
    std::vector<TRuns> m_runs;
    std::vector<int> m_rows; // rows touched since the last Fill
};

std::unique_ptr<TStrokeRaster> TStrokeRaster::For(QPainter &painter)
{
    auto *image = dynamic_cast<QImage *>(painter.device());
    if (!image || (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        || painter.hasClipping() || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || !painter.testRenderHint(QPainter::Antialiasing))
        return nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || !(toDevice.m11() > 0))
        return nullptr;
    return std::unique_ptr<TStrokeRaster>(new TStrokeRaster(image, toDevice));
}

TStrokeRaster::TStrokeRaster(QImage *image, const QTransform &toDevice)
    : m_image(image)
    , m_toDevice(toDevice)
    , m_scale(toDevice.m11())
{
}

void TStrokeRaster::Begin(const QRectF &bounds)
{
    // Only the rows drawn on since the last Fill hold runs.
    for (const int y : m_rows)
        m_runs[size_t(y - m_box.top())].Count = 0;
    m_rows.clear();
    m_box = m_toDevice.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(m_image->rect());
    // Grown, never shrunk: the cells are cleared as they are drawn on, and
    // a row's runs are emptied as it is blended.
    const size_t cells = size_t(std::max(0, m_box.width())) * size_t(std::max(0, m_box.height()));
    if (m_coverage.size() < cells)
        m_coverage.resize(cells);
    if (m_runs.size() < size_t(std::max(0, m_box.height())))
        m_runs.resize(size_t(m_box.height()));
}

uchar *TStrokeRaster::Row(int y, int x0, int x1)
{
    uchar *row = m_coverage.data() + size_t(y - m_box.top()) * size_t(m_box.width());
    TRuns &runs = m_runs[size_t(y - m_box.top())];
    x0 -= m_box.left();
    x1 -= m_box.left();
    if (runs.Count == 0)
        m_rows.push_back(y);
    // Clears the cells of [from, to] that no run holds yet.
    const auto clear = [&](int from, int to) {
        for (int x = from; x <= to;) {
            int next = to + 1;
            bool held = false;
            for (int i = 0; i < runs.Count; ++i) {
                if (runs.From[i] <= x && x <= runs.To[i]) {
                    x = runs.To[i] + 1;
                    held = true;
                    break;
                }
                if (runs.From[i] > x)
                    next = std::min(next, runs.From[i]);
            }
            if (!held) {
                std::fill(row + x, row + next, uchar(0));
                x = next;
            }
        }
    };
    clear(x0, x1);
    // The new run takes in every run it touches.
    int from = x0;
    int to = x1;
    int kept = 0;
    for (int i = 0; i < runs.Count; ++i) {
        if (runs.To[i] + 1 < x0 || runs.From[i] > x1 + 1) {
            runs.From[kept] = runs.From[i];
            runs.To[kept] = runs.To[i];
            ++kept;
        } else {
            from = std::min(from, runs.From[i]);
            to = std::max(to, runs.To[i]);
        }
    }
    runs.Count = kept;
    if (runs.Count == MaxRuns) {
        for (int i = 0; i < runs.Count; ++i) {
            from = std::min(from, runs.From[i]);
            to = std::max(to, runs.To[i]);
        }
        clear(from, to);
        runs.Count = 0;
    }
    runs.From[runs.Count] = from;
    runs.To[runs.Count] = to;
    ++runs.Count;
    return row;
}

void TStrokeRaster::Ring(QPointF centre, double radius, double halfWidth)
{
    const QPointF c = m_toDevice.map(centre);
    const double r = radius * m_scale;
    const double reach = r + halfWidth + 0.5;
    const double hollow = r - halfWidth - 0.5;
    if (m_box.isEmpty() || !std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(reach)
        || c.y() + reach < m_box.top() || c.x() + reach < m_box.left() || c.x() - reach > m_box.right() + 1
        || c.y() - reach > m_box.bottom() + 1)
        return;
    const int top = std::max(m_box.top(), static_cast<int>(std::floor(c.y() - reach)));
    const int bottom = std::min(m_box.bottom(), static_cast<int>(std::ceil(c.y() + reach)));
    // Within half a pixel less than the half width of the circle a pixel is
    // covered whole, which its squared distance tells without a root; on
    // that band's edge the coverage comes to 255 either way.
    const double solid = halfWidth - 0.5;
    const double solidInSquared = solid >= 0 && r - solid > 0 ? (r - solid) * (r - solid) : -1.0;
    const double solidOutSquared = solid >= 0 ? (r + solid) * (r + solid) : -1.0;
    const auto cover = [&](int y, double dy, double left, double right) {
        const int x0 = std::max(m_box.left(), static_cast<int>(std::floor(left - 0.5)));
        const int x1 = std::min(m_box.right(), static_cast<int>(std::ceil(right - 0.5)));
        if (x1 < x0)
            return;
        uchar *row = Row(y, x0, x1);
        const int first = m_box.left();
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - c.x();
            const double squared = dx * dx + dy * dy;
            if (squared >= solidInSquared && squared <= solidOutSquared) {
                row[x - first] = 255;
                continue;
            }
            const double coverage = halfWidth + 0.5 - std::abs(std::sqrt(squared) - r);
            if (coverage > 0)
                row[x - first] = std::max(row[x - first], Coverage(coverage));
        }
    };
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - c.y();
        if (std::abs(dy) > reach)
            continue;
        const double outer = std::sqrt(reach * reach - dy * dy);
        if (hollow > std::abs(dy)) {
            const double inner = std::sqrt(hollow * hollow - dy * dy);
            cover(y, dy, c.x() - outer, c.x() - inner);
            cover(y, dy, c.x() + inner, c.x() + outer);
        } else {
            cover(y, dy, c.x() - outer, c.x() + outer);
        }
    }
}

void TStrokeRaster::Capsule(QPointF from, QPointF to, double halfWidth)
{
    const QPointF a = m_toDevice.map(from);
    const QPointF b = m_toDevice.map(to);
    const double reach = halfWidth + 0.5;
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    const QRectF box = QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
    if (m_box.isEmpty() || box.right() < m_box.left() || box.bottom() < m_box.top() || box.left() > m_box.right() + 1
        || box.top() > m_box.bottom() + 1)
        return;
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = length > 0 ? d / length : QPointF(1, 0);
    const int top = std::max(m_box.top(), static_cast<int>(std::floor(box.top())));
    const int bottom = std::min(m_box.bottom(), static_cast<int>(std::ceil(box.bottom())));
    for (int y = top; y <= bottom; ++y) {
        const double yc = y + 0.5;
        // The pixels this row has within reach: the band along the segment,
        // and the discs about its ends.
        double left = std::numeric_limits<double>::infinity();
        double right = -left;
        for (const QPointF &end : {a, b}) {
            const double dy = yc - end.y();
            if (std::abs(dy) <= reach) {
                const double half = std::sqrt(reach * reach - dy * dy);
                left = std::min(left, end.x() - half);
                right = std::max(right, end.x() + half);
            }
        }
        // Across: |(x - ax) uy - (yc - ay) ux| <= reach; along: 0 <= (x - ax) ux + (yc - ay) uy <= length.
        double lo = -std::numeric_limits<double>::infinity();
        double hi = -lo;
        bool empty = false;
        const auto within = [&](double slope, double offset, double min, double max) {
            if (std::abs(slope) < 1e-12) {
                if (offset < min || offset > max)
                    empty = true;
                return;
            }
            double p = a.x() + (min - offset) / slope;
            double q = a.x() + (max - offset) / slope;
            if (p > q)
                std::swap(p, q);
            lo = std::max(lo, p);
            hi = std::min(hi, q);
        };
        within(u.y(), -(yc - a.y()) * u.x(), -reach, reach);
        within(u.x(), (yc - a.y()) * u.y(), 0, length);
        if (!empty && lo <= hi) {
            left = std::min(left, lo);
            right = std::max(right, hi);
        }
        if (!(left <= right))
            continue;
        const int x0 = std::max(m_box.left(), static_cast<int>(std::floor(left - 0.5)));
        const int x1 = std::min(m_box.right(), static_cast<int>(std::ceil(right - 0.5)));
        if (x1 < x0)
            continue;
        uchar *row = Row(y, x0, x1);
        const int first = m_box.left();
        for (int x = x0; x <= x1; ++x) {
            const QPointF p(x + 0.5 - a.x(), yc - a.y());
            const double along = std::clamp(p.x() * u.x() + p.y() * u.y(), 0.0, length);
            const double ex = p.x() - along * u.x();
            const double ey = p.y() - along * u.y();
            const double coverage = reach - std::sqrt(ex * ex + ey * ey);
            if (coverage > 0)
                row[x - first] = std::max(row[x - first], Coverage(coverage));
        }
    }
}

void TStrokeRaster::Arc(QPointF centre, QPointF from, QPointF to, double halfWidth)
{
    const QPointF c = m_toDevice.map(centre);
    const QPointF a = m_toDevice.map(from);
    const QPointF b = m_toDevice.map(to);
    const double reach = halfWidth + 0.5;
    if (m_box.isEmpty() || !std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(a.x())
        || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    const QPointF ca = a - c;
    const QPointF cb = b - c;
    const double r = std::sqrt(ca.x() * ca.x() + ca.y() * ca.y());
    const auto cross = [](QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); };
    const double turn = cross(ca, cb);
    // The arc bulges from its chord by at most its sagitta, which the box
    // takes in on every side.
    const QPointF chord = b - a;
    const double bulge = (chord.x() * chord.x() + chord.y() * chord.y()) / (8 * std::max(r, 1e-9));
    const QRect box = QRectF(a, b)
                          .normalized()
                          .adjusted(-reach - bulge, -reach - bulge, reach + bulge, reach + bulge)
                          .toAlignedRect()
                          .intersected(m_box);
    if (box.isEmpty())
        return;
    const int first = m_box.left();
    // Most of the box lies beyond reach of the arc's circle, and so do its
    // ends' discs, which are centred on it: each row is read only where it
    // crosses the band about the circle.
    const double inner = std::max(0.0, r - reach);
    const double innerSquared = inner * inner;
    const double outerSquared = (r + reach) * (r + reach);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - c.y();
        if (dy * dy >= outerSquared)
            continue;
        const double outerHalf = std::sqrt(outerSquared - dy * dy);
        const double innerHalf = innerSquared > dy * dy ? std::sqrt(innerSquared - dy * dy) : -1.0;
        // The band's pixels on either side of the hollow, or one run where
        // the row passes the hollow by; widened to whole pixels.
        int from[2];
        int to[2];
        int spans = 0;
        const auto span = [&](double left, double right) {
            const int x0 = std::max(box.left(), static_cast<int>(std::floor(left - 0.5)));
            const int x1 = std::min(box.right(), static_cast<int>(std::ceil(right - 0.5)));
            if (x0 <= x1) {
                from[spans] = x0;
                to[spans] = x1;
                ++spans;
            }
        };
        if (innerHalf < 0) {
            span(c.x() - outerHalf, c.x() + outerHalf);
        } else {
            span(c.x() - outerHalf, c.x() - innerHalf);
            span(c.x() + innerHalf, c.x() + outerHalf);
        }
        if (spans == 0)
            continue;
        uchar *row = Row(y, from[0], to[spans - 1]);
        for (int s = 0; s < spans; ++s) {
            for (int x = from[s]; x <= to[s]; ++x) {
                const QPointF p(x + 0.5, y + 0.5);
                const QPointF v = p - c;
                const double squared = v.x() * v.x() + v.y() * v.y();
                double distance;
                if (cross(ca, v) * turn >= 0 && cross(v, cb) * turn >= 0) {
                    if (squared <= innerSquared || squared >= outerSquared)
                        continue;
                    distance = std::abs(std::sqrt(squared) - r);
                } else {
                    const QPointF pa = p - a;
                    const QPointF pb = p - b;
                    distance = std::sqrt(std::min(pa.x() * pa.x() + pa.y() * pa.y(), pb.x() * pb.x() + pb.y() * pb.y()));
                }
                const double coverage = reach - distance;
                if (coverage > 0)
                    row[x - first] = std::max(row[x - first], Coverage(coverage));
            }
        }
    }
}

void TStrokeRaster::Fill(const QColor &colour)
{
    // (a * b) / 255, rounded, and the same for the four channels of a
    // pixel at once, two at a time.
    const auto times = [](uint a, uint b) {
        const uint t = a * b + 128;
        return (t + (t >> 8)) >> 8;
    };
    const auto pixelTimes = [](QRgb pixel, uint b) {
        uint low = (pixel & 0xff00ff) * b + 0x800080;
        low = ((low + ((low >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
        uint high = ((pixel >> 8) & 0xff00ff) * b + 0x800080;
        high = (high + ((high >> 8) & 0xff00ff)) & 0xff00ff00;
        return low | high;
    };
    // The colour at each coverage, and what is left of the pixel under it.
    const QRgb premultiplied = qPremultiply(colour.rgba());
    QRgb source[256];
    uint keep[256];
    for (uint c = 0; c < 256; ++c) {
        source[c] = pixelTimes(premultiplied, c);
        keep[c] = 255 - times(qAlpha(premultiplied), c);
    }
    // An image without alpha stays opaque.
    const QRgb opaque = m_image->format() == QImage::Format_RGB32 ? 0xff000000 : 0;
    uchar *bits = m_image->bits();
    const qsizetype perLine = m_image->bytesPerLine();
    for (const int y : m_rows) {
        const uchar *row = m_coverage.data() + size_t(y - m_box.top()) * size_t(m_box.width());
        auto *pixels = reinterpret_cast<QRgb *>(bits + qsizetype(y) * perLine) + m_box.left();
        TRuns &runs = m_runs[size_t(y - m_box.top())];
        for (int i = 0; i < runs.Count; ++i) {
            for (int x = runs.From[i]; x <= runs.To[i]; ++x) {
                const uint c = row[x];
                if (c != 0)
                    pixels[x] = (source[c] + pixelTimes(pixels[x], keep[c])) | opaque;
            }
        }
        runs.Count = 0;
    }
    m_rows.clear();
}

// A dash of a pattern: a piece of a line, or an arc of a circle about Centre.
struct TDash
{
    QPointF From;
    QPointF To;
    bool OnCircle = false;
    QPointF Centre;
};

// The dashes of a pattern that reach `visible`, `dash` on and `gap` off
// from each line's and circle's start.
QVector<TDash> PatternDashList(const TTestPattern &pattern, double dash, double gap, const QRectF &visible)
{
    QVector<TDash> dashes;
    for (const QLineF &line : pattern.Lines)
        ForEachLineDash(line, dash, gap, visible,
                        [&dashes](const QPointF &a, const QPointF &b) { dashes.append({a, b, false, {}}); });
    for (const TPatternCircle &c : pattern.Circles)
        ForEachCircleDash(c, dash, gap, visible, [&](double, double, const QPointF &a, const QPointF &b) {
            dashes.append({a, b, true, c.Centre});
        });
    return dashes;
}

// A dark halo under every line keeps it visible on light and dark grains.
// A dashed pattern has dashes four widths on and two off.
void StrokePattern(QPainter &painter, TStrokeRaster *raster, const TTestPattern &pattern, const QColor &colour,
                   double width, double devicePixel, bool dashed)
{
    const double haloWidth = (width + 2) * devicePixel;
    // A cut stroke's ends lie outside what the device shows.
    const QRectF visible = VisibleWorld(painter, 2 * haloWidth);
    const double stroke = width * devicePixel;
    const QColor halo(0, 0, 0, 200);
    if (raster) {
        raster->Begin(PatternBounds(pattern).adjusted(-haloWidth, -haloWidth, haloWidth, haloWidth));
        // Half widths on the device.
        const double haloHalf = haloWidth / 2 * painter.deviceTransform().m11();
        const double strokeHalf = stroke / 2 * painter.deviceTransform().m11();
        const auto outline = [&](double half) {
            // The line's own rectangle is empty when it runs straight
            // across or down.
            for (const QLineF &line : pattern.Lines)
                if (QRectF(line.p1(), line.p2()).normalized().adjusted(-haloWidth, -haloWidth, haloWidth, haloWidth).intersects(visible))
                    raster->Capsule(line.p1(), line.p2(), half);
            for (const TPatternCircle &c : pattern.Circles)
                if (c.Radius > 0)
                    raster->Ring(c.Centre, c.Radius, half);
        };
        outline(haloHalf);
        raster->Fill(halo);
        if (dashed) {
            for (const TDash &dash : PatternDashList(pattern, 4 * stroke, 2 * stroke, visible)) {
                if (dash.OnCircle)
                    raster->Arc(dash.Centre, dash.From, dash.To, strokeHalf);
                else
                    raster->Capsule(dash.From, dash.To, strokeHalf);
            }
        } else {
            outline(strokeHalf);
        }
        raster->Fill(colour);
        return;
    }
    const QPainterPath outline = PatternOutline(pattern, devicePixel, visible);
    painter.setPen(QPen(halo, haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(dashed ? PatternDashes(pattern, 4 * stroke, 2 * stroke, visible) : outline);
}

} // namespace

QColor MarkColour(double weight)
{
    if (weight == 0.5)
        return Orange;
    if (weight == 1.5)
        return Purple;
    return Blue;
}

QColor PatternColour(bool current)
{
    return current ? Yellow : SkyBlue;
}

void DrawMark(QPainter &painter, const TMark &mark, double devicePixel, TMarkStyle style)
{
    const double r = MarkSize / 2 * devicePixel;
    const QPointF c = mark.Pos;
    QPainterPath shape;
    if (mark.Weight == 0.5) {
        // A triangle: half a crossing.
        shape.moveTo(c + QPointF(0, -r * 1.2));
        shape.lineTo(c + QPointF(r * 1.1, r * 0.8));
        shape.lineTo(c + QPointF(-r * 1.1, r * 0.8));
        shape.closeSubpath();
    } else if (mark.Weight == 1.5) {
        // A square: the triple point.
        shape.addRect(QRectF(c - QPointF(r, r), c + QPointF(r, r)));
    } else {
        shape.addEllipse(c, r, r);
    }
    if (style == TMarkStyle::Counted) {
        painter.setPen(QPen(Qt::white, 1.5 * devicePixel));
        painter.setBrush(MarkColour(mark.Weight));
        painter.drawPath(shape);
        return;
    }
    // Hollow: the weight's colour as a ring over a dark halo, so the grain
    // shows through and a proposal cannot be taken for a counted mark.
    const bool off = style == TMarkStyle::TurnedOff;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, off ? 90 : 200), (off ? 2.5 : 4) * devicePixel));
    painter.drawPath(shape);
    QColor colour = MarkColour(mark.Weight);
    if (off)
        colour.setAlpha(140);
    painter.setPen(QPen(colour, (off ? 1.2 : 2) * devicePixel, off ? Qt::DotLine : Qt::SolidLine));
    painter.drawPath(shape);
}

void TMarkSprites::Draw(QPainter &painter, const QVector<TMark> &marks, double devicePixel, TMarkStyle style)
{
    if (marks.isEmpty())
        return;
    if (!Scale(painter, devicePixel))
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform toView = painter.transform();
    const double unit = m_set->Unit;
    // Wide enough for the largest shape, its halo and its antialiasing.
    const int half = static_cast<int>(std::ceil((MarkSize * 0.6 + 3) * unit)) + 1;
    const QRect onDevice(0, 0, static_cast<int>(std::ceil(painter.device()->width() * ratio)),
                         static_cast<int>(std::ceil(painter.device()->height() * ratio)));
    painter.save();
    painter.resetTransform();
    for (const TMark &mark : marks) {
        const QPointF at = toView.map(mark.Pos) * ratio;
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e7 || std::abs(at.y()) > 1e7)
            continue;
        const double quarterX = std::floor(at.x() * 4);
        const double quarterY = std::floor(at.y() * 4);
        const int x = static_cast<int>(std::floor(quarterX / 4));
        const int y = static_cast<int>(std::floor(quarterY / 4));
        const QRect place(x - half, y - half, 2 * half + 1, 2 * half + 1);
        if (!place.intersects(onDevice))
            continue;
        const int phaseX = static_cast<int>(quarterX - 4.0 * x);
        const int phaseY = static_cast<int>(quarterY - 4.0 * y);
        const int shape = mark.Weight == 0.5 ? 1 : mark.Weight == 1.5 ? 2 : 0;
        const quint32 key = quint32(shape) | quint32(style) << 2 | quint32(phaseX) << 4 | quint32(phaseY) << 6;
        QImage &sprite = m_set->Sprites[key];
        if (sprite.isNull()) {
            sprite = QImage(place.size(), QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter drawing(&sprite);
            drawing.setRenderHint(QPainter::Antialiasing, true);
            const TMark centred{QPointF(half + phaseX / 4.0, half + phaseY / 4.0), shape == 1 ? 0.5 : shape == 2 ? 1.5 : 1};
            DrawMark(drawing, centred, unit, style);
            drawing.end();
            sprite.setDevicePixelRatio(ratio);
        }
        painter.drawImage(QPointF(place.topLeft()) / ratio, sprite);
    }
    painter.restore();
}

bool TMarkSprites::Scale(const QPainter &painter, double devicePixel)
{
    const double unit = devicePixel * std::sqrt(std::abs(painter.transform().determinant()))
                      * painter.device()->devicePixelRatioF();
    if (!(unit > 0) || !std::isfinite(unit))
        return false;
    if (!m_set || m_set->Unit != unit) {
        // The set drawn at this scale, or the one used longest ago, emptied.
        TSet *chosen = &m_sets[0];
        for (TSet &set : m_sets) {
            if (set.Unit == unit) {
                chosen = &set;
                break;
            }
            if (set.Used < chosen->Used)
                chosen = &set;
        }
        if (chosen->Unit != unit) {
            chosen->Sprites.fill(QImage());
            chosen->Numbers.clear();
            chosen->Unit = unit;
        }
        m_set = chosen;
    }
    m_set->Used = ++m_scales;
    return true;
}

void TMarkSprites::DrawNumber(QPainter &painter, int row, const QColor &colour, QPointF at, double devicePixel)
{
    if (!Scale(painter, devicePixel))
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QPointF onDevice = painter.transform().map(at) * ratio;
    if (!std::isfinite(onDevice.x()) || !std::isfinite(onDevice.y()) || std::abs(onDevice.x()) > 1e7
        || std::abs(onDevice.y()) > 1e7)
        return;
    const double quarterX = std::floor(onDevice.x() * 4);
    const double quarterY = std::floor(onDevice.y() * 4);
    const int x = static_cast<int>(std::floor(quarterX / 4));
    const int y = static_cast<int>(std::floor(quarterY / 4));
    const int phaseX = static_cast<int>(quarterX - 4.0 * x);
    const int phaseY = static_cast<int>(quarterY - 4.0 * y);
    // A repaint looks up every field's number once per tile it reaches: the
    // key is built without text.
    const TNumberKey key{quint64(quint32(row)) << 32 | colour.rgba(), quint32(phaseX) | quint32(phaseY) << 2};
    const double unit = m_set->Unit;
    TNumber &number = m_set->Numbers[key];
    if (number.Picture.isNull()) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(16 * unit))));
        font.setBold(true);
        QPainterPath path;
        path.addText(QPointF(phaseX / 4.0, phaseY / 4.0), font, QString::number(row));
        const QRect bounds = path.boundingRect().adjusted(-3 * unit, -3 * unit, 3 * unit, 3 * unit).toAlignedRect();
        number.Offset = bounds.topLeft();
        number.Picture = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        number.Picture.fill(Qt::transparent);
        QPainter drawing(&number.Picture);
        drawing.setRenderHint(QPainter::Antialiasing, true);
        drawing.translate(-QPointF(bounds.topLeft()));
        drawing.setPen(QPen(Qt::black, 3 * unit));
        drawing.setBrush(Qt::NoBrush);
        drawing.drawPath(path);
        drawing.fillPath(path, colour);
        drawing.end();
        number.Picture.setDevicePixelRatio(ratio);
    }
    // A view drawn in tiles asks for every number near each tile; most of
    // them fall outside it.
    const QRect device(0, 0, static_cast<int>(std::ceil(painter.device()->width() * ratio)),
                       static_cast<int>(std::ceil(painter.device()->height() * ratio)));
    if (!QRect(QPoint(x, y) + number.Offset, number.Picture.size()).intersects(device))
        return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(QPoint(x, y) + number.Offset) / ratio, number.Picture);
    painter.restore();
}

void DrawFields(QPainter &painter, const QVector<TOverlayField> &fields, double devicePixel, TFieldParts parts,
                TMarkSprites *sprites)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::unique_ptr<TStrokeRaster> raster = parts == TFieldParts::MarksAndNumbers ? nullptr : TStrokeRaster::For(painter);
    // Earlier fields first, so the field being counted lies on top.
    for (bool current : {false, true}) {
        for (const TOverlayField &field : fields) {
            if (field.Current != current)
                continue;
            if (parts != TFieldParts::MarksAndNumbers)
                StrokePattern(painter, raster.get(), field.Pattern, PatternColour(current), current ? 2 : 1.5, devicePixel,
                              !current);
            if (parts == TFieldParts::Patterns)
                continue;
            if (sprites) {
                sprites->Draw(painter, field.TurnedOff, devicePixel, TMarkStyle::TurnedOff);
                sprites->Draw(painter, field.Proposed, devicePixel, TMarkStyle::Proposed);
                sprites->Draw(painter, field.Marks, devicePixel, TMarkStyle::Counted);
            } else {
                for (const TMark &mark : field.TurnedOff)
                    DrawMark(painter, mark, devicePixel, TMarkStyle::TurnedOff);
                for (const TMark &mark : field.Proposed)
                    DrawMark(painter, mark, devicePixel, TMarkStyle::Proposed);
                for (const TMark &mark : field.Marks)
                    DrawMark(painter, mark, devicePixel);
            }
            if (field.Row > 0 && sprites) {
                const QPointF at = PatternBounds(field.Pattern).topLeft() + QPointF(2, -4) * devicePixel;
                sprites->DrawNumber(painter, field.Row, PatternColour(current), at, devicePixel);
            } else if (field.Row > 0) {
                QFont font = painter.font();
                font.setPixelSize(std::max(1, static_cast<int>(std::lround(16 * devicePixel))));
                font.setBold(true);
                painter.setFont(font);
                const QRectF bounds = PatternBounds(field.Pattern);
                const QString text = QString::number(field.Row);
                const QPointF at = bounds.topLeft() + QPointF(2, -4) * devicePixel;
                QPainterPath textPath;
                textPath.addText(at, font, text);
                painter.setPen(QPen(Qt::black, 3 * devicePixel));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(textPath);
                painter.fillPath(textPath, PatternColour(current));
            }
        }
    }
    painter.restore();
}

QString ScaleBarText(double micrometres)
{
    const int decimals = micrometres >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(micrometres) - 1e-9));
    return QLocale().toString(micrometres, 'f', decimals) + QStringLiteral(" \u00B5m");
}

void DrawScaleBar(QPainter &painter, const QRectF &area, double umPerDevicePixel, double size)
{
    const double um = ScaleBarMicrometres(umPerDevicePixel, area.width() / 4);
    if (um == 0)
        return;
    const double length = um / umPerDevicePixel;
    const double margin = 12 * size;
    const double thick = 5 * size;
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * size))));
    painter.setFont(font);
    const QString text = ScaleBarText(um);
    const QFontMetricsF metrics(font);
    const QRectF bar(area.left() + margin, area.bottom() - margin - thick, length, thick);
    const QRectF back = bar.adjusted(-4 * size, -metrics.height() - 6 * size, 4 * size, 4 * size)
                            .united(QRectF(bar.left() - 4 * size, bar.top() - metrics.height() - 6 * size,
                                           metrics.horizontalAdvance(text) + 8 * size, 1));
    painter.fillRect(back, QColor(0, 0, 0, 150));
    painter.fillRect(bar, Qt::white);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(bar.left(), bar.top() - 4 * size - metrics.descent()), text);
    painter.restore();
}

double PictureDevicePixel(QSize image)
{
    return std::max(1.0, std::max(image.width(), image.height()) / 1200.0);
}

QImage RenderPicture(const QImage &display, const QVector<TOverlayField> &fields, double umPerPixel)
{
    QImage picture = display.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    const double devicePixel = PictureDevicePixel(picture.size());
    DrawFields(painter, fields, devicePixel);
    if (IsCalibration(umPerPixel))
        DrawScaleBar(painter, QRectF(QPointF(0, 0), QSizeF(picture.size())), umPerPixel, devicePixel);
    painter.end();
    return picture;
}
