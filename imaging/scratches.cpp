#include "imaging/scratches.h"

#include <QtAlgorithms>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// A scratch crosses the grains, so boundaries cross it, crest on both of
// its sides; a boundary only meets others, which leave it on one side at a
// triple point. A run crossed this many times is a scratch: a chance line
// of boundaries meeting straight through a junction is crossed by none.
constexpr int MinCrossings = 5;
// And it runs across many grains: at least this many mean intercepts long,
// and never shorter than MinRun pixels. A few boundaries lining up with
// junctions close beside them on alternate sides look crossed over a
// stretch of up to six or seven intercepts.
constexpr double RunIntercepts = 9;
constexpr double MinRun = 150;
// How many pixels a run may go without a solid stretch of crest: where a
// scratch crosses a boundary, the boundary's stronger crest takes its place
// for the band's width and the blur's either side, and over a grain whose
// shade leaves it faint it breaks up for a while.
constexpr int MaxGap = 60;
// The run's direction comes from its last pixels, so that a scratch that
// curves a little is followed; a boundary curving as little as that ends
// at its next junction all the same.
constexpr int Window = 40;
// A seed's neighbourhood: the crest pixels within this many pixels must lie
// along one line (the smaller spread at most this share of the larger).
constexpr int SeedRadius = 3;
constexpr double SeedFlatness = 0.15;
// Of the pixels a straight line of the run's length covers, the run must
// have taken this share: a walk that hopped from one crossing boundary to
// the next has few.
constexpr double MinFill = 0.3;
// A crest pixel runs the run's way when its own direction is this close,
// in degrees.
constexpr double AlignedWithin = 6;
// Pixels found one after another, gaps of two at most, that make a solid
// stretch of line.
constexpr int SolidStretch = 6;
// How far along the line a crossing boundary may meet the rows two pixels
// either side of it: crossings down to about 20 degrees.
constexpr int CrossingReach = 5;
// Crossing events closer together along the run than this are one.
constexpr double CrossingSpacing = 4;

class TBits
{
public:
    TBits(int w, int h) : m_w(w), m_h(h), m_stride((w + 63) / 64), m_words(size_t(m_stride) * h, 0) {}
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_w && y < m_h && ((m_words[size_t(y) * m_stride + (x >> 6)] >> (x & 63)) & 1);
    }
    void Set(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_words[size_t(y) * m_stride + (x >> 6)] |= quint64(1) << (x & 63);
    }
    // Set(x + dx, y + dy) for dx, dy in -1..1, a row at a time.
    void SetAround(int x, int y)
    {
        const int x0 = std::max(0, x - 1), x1 = std::min(m_w - 1, x + 1);
        if (x0 > x1)
            return;
        // The two or three bits, in one word or two.
        const int w0 = x0 >> 6, w1 = x1 >> 6;
        const quint64 span = (quint64(2) << (x1 - x0)) - 1;
        const quint64 low = span << (x0 & 63), high = w1 != w0 ? span >> (64 - (x0 & 63)) : 0;
        for (int yy = std::max(0, y - 1); yy <= std::min(m_h - 1, y + 1); ++yy) {
            quint64 *row = &m_words[size_t(yy) * m_stride];
            row[w0] |= low;
            row[w1] |= high;
        }
    }

private:
    int m_w, m_h, m_stride;
    std::vector<quint64> m_words;
};

// The crest bits read without QImage's calls, which the walks make many
// millions of times on a large image.
struct TView
{
    explicit TView(const QImage &image)
        : Bits(image.constBits()), Stride(image.bytesPerLine()), W(image.width()), H(image.height())
    {
    }
    int width() const { return W; }
    int height() const { return H; }
    const uchar *Bits;
    qsizetype Stride;
    int W, H;
};

inline bool crestAt(const TView &crests, int x, int y)
{
    return x >= 0 && y >= 0 && x < crests.W && y < crests.H && ((crests.Bits[y * crests.Stride + (x >> 3)] >> (x & 7)) & 1);
}

// Which 8 x 8 blocks of the crests have a crest pixel within two pixels of
// them. Most of a walk's steps are taken over the grain after its crest
// has ended, where every pixel it looks at (within a pixel of its line) is
// off the crest; a block with nothing near tells so in one look.
class TNearCrest
{
public:
    explicit TNearCrest(const TView &crests)
        : m_cols((crests.W + 7) / 8), m_rows((crests.H + 7) / 8), m_near(size_t(m_cols) * m_rows, 0)
    {
        const int bytes = (crests.W + 7) / 8;
        std::vector<uchar> any(bytes + 2);
        for (int by = 0; by < m_rows; ++by) {
            std::fill(any.begin(), any.end(), uchar(0));
            for (int y = std::max(0, 8 * by - 2); y <= std::min(crests.H - 1, 8 * by + 9); ++y) {
                const uchar *line = crests.Bits + y * crests.Stride;
                for (int i = 0; i < bytes; ++i)
                    any[i + 1] |= line[i];
            }
            // Block bx covers byte bx and reaches two pixels into the bytes
            // either side (the padding bits past the last column may count:
            // a block marked near that is not costs only the full look).
            uchar *out = &m_near[size_t(by) * m_cols];
            for (int bx = 0; bx < m_cols; ++bx)
                out[bx] = (any[bx] & 0xc0) || any[bx + 1] || (any[bx + 2] & 0x03);
        }
    }
    // (x, y) inside the image.
    bool Near(int x, int y) const { return m_near[size_t(y >> 3) * m_cols + (x >> 3)]; }

private:
    int m_cols, m_rows;
    std::vector<uchar> m_near;
};

// std::floor without SSE4.1 is a long sequence, and the walks round a few
// pixels per step; truncating and stepping down below is the same floor for
// every value a pixel coordinate takes.
inline int floorToInt(double v)
{
    const int i = int(v);
    return i - (double(i) > v);
}

inline QPoint rounded(const QPointF &p)
{
    return QPoint(floorToInt(p.x()), floorToInt(p.y()));
}

// Running sums of the points in a window, for the line through them.
struct TFit
{
    double N = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0, Syy = 0;

    void Add(const QPointF &p, double sign)
    {
        N += sign;
        Sx += sign * p.x();
        Sy += sign * p.y();
        Sxx += sign * p.x() * p.x();
        Sxy += sign * p.x() * p.y();
        Syy += sign * p.y() * p.y();
    }
    QPointF Centre() const { return QPointF(Sx / N, Sy / N); }
    // The direction of most spread, and the smaller spread's share of the
    // larger.
    QPointF Direction(double *flatness = nullptr) const
    {
        const QPointF c = Centre();
        const double cxx = Sxx / N - c.x() * c.x(), cyy = Syy / N - c.y() * c.y(), cxy = Sxy / N - c.x() * c.y();
        const double mid = 0.5 * (cxx + cyy), d = std::hypot(0.5 * (cxx - cyy), cxy);
        if (flatness)
            *flatness = mid + d > 0 ? (mid - d) / (mid + d) : 1;
        // The eigenvector of the larger eigenvalue, mid + d.
        const double ex = 0.5 * (cxx - cyy) + d, ey = cxy;
        const double len = std::hypot(ex, ey);
        if (len < 1e-12)
            return cxx >= cyy ? QPointF(1, 0) : QPointF(0, 1);
        return QPointF(ex / len, ey / len);
    }
};

inline QPointF centreOf(const QPoint &p)
{
    return QPointF(p.x() + 0.5, p.y() + 0.5);
}

// The last Window points a walk took, oldest first: a fixed ring, since a
// walk starts from every seed and a heap-held queue per walk cost more than
// the walk's first steps.
class TWindow
{
public:
    int Size() const { return m_size; }
    const QPointF &Front() const { return m_points[m_first]; }
    void PushBack(const QPointF &p)
    {
        m_points[(m_first + m_size) % Capacity] = p;
        ++m_size;
    }
    void PopFront()
    {
        m_first = (m_first + 1) % Capacity;
        --m_size;
    }

private:
    // One over Window: a point is taken in before the oldest goes.
    static constexpr int Capacity = Window + 1;
    QPointF m_points[Capacity];
    int m_first = 0, m_size = 0;
};

// Whether a boundary crosses the line through c (direction t, n across
// it): a straight line of crest leaving c on both sides, one going on from
// the other. `near`, twice and three times that many pixels out it must lie
// where a line through c puts it; a boundary crossing at a slant meets
// those rows a little way along. Pits and specks beside the line, and
// boundaries that only meet it from one side, do not cross. Where it
// crosses, `along` gets how far along the line it meets the first row on
// each side.
bool crossed(const TView &crests, const QPointF &c, const QPointF &t, const QPointF &n, int near,
             int along[2] = nullptr)
{
    auto crest = [&](double a, double b) {
        const QPoint q = rounded(c + a * n + b * t);
        return crestAt(crests, q.x(), q.y());
    };
    const int reach = CrossingReach * near / 2;
    int slope[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const double a = side ? -near : near;
        bool hit = false;
        for (int k = 0; k <= 2 * reach && !hit; ++k) {
            const int b = (k & 1) ? -(k + 1) / 2 : k / 2; // 0, -1, 1, -2, 2, ...
            if (crest(a, b)) {
                hit = true;
                slope[side] = b;
            }
        }
        if (!hit)
            return false;
        bool goesOn = false;
        for (int e = -1; e <= 1 && !goesOn; ++e)
            goesOn = crest(2 * a, 2 * slope[side] + e);
        for (int e = -2; e <= 2 && goesOn; ++e)
            if (crest(3 * a, 3 * slope[side] + e))
                break;
            else if (e == 2)
                goesOn = false;
        if (!goesOn)
            return false;
    }
    if (along) {
        along[0] = slope[0];
        along[1] = slope[1];
    }
    // One straight line through: the far side continues the near one.
    return std::abs(slope[0] + slope[1]) <= near;
}

// The direction of the crest pixels around (x, y), and how flat they lie
// (the smaller spread's share of the larger; 1 where there is no line).
QPointF localDirection(const TView &crests, int x, int y, double *flatness)
{
    TFit fit;
    for (int dy = -SeedRadius; dy <= SeedRadius; ++dy)
        for (int dx = -SeedRadius; dx <= SeedRadius; ++dx)
            if (crestAt(crests, x + dx, y + dy))
                fit.Add(QPointF(dx, dy), 1);
    *flatness = 1;
    return fit.N >= 4 ? fit.Direction(flatness) : QPointF();
}

QPointF acrossOf(const TScratch &s)
{
    const QPointF d = s.To - s.From;
    const double l = std::max(1e-9, std::hypot(d.x(), d.y()));
    return QPointF(-d.y() / l, d.x() / l);
}

// Follows the crest from `seed` along `t` for as long as a pixel lies
// within a pixel of the line the last pixels make. After a gap, what is
// found counts only once a solid stretch of the line goes on, within MaxGap
// of the last: the boundaries a scratch crosses in a gap are taken with it,
// but a walk cannot hop on from one crossing boundary to the next.
// `fit`/`window` hold the points to start the line from. `pending` is the
// caller's, kept from walk to walk, since a walk starts from every seed.
void follow(const TView &crests, const TNearCrest &nearCrest, QPoint seed, QPointF t, TFit fit, TWindow window,
            std::vector<QPoint> &pending, std::vector<QPoint> &out, bool keepLine = false)
{
    const int w = crests.width(), h = crests.height();
    QPointF pos = centreOf(seed);
    QPoint last = seed;
    pending.clear();
    int gap = 0, solid = SolidStretch, sinceKept = 0;
    bool refit = true;
    for (int steps = 0; steps < 4 * (w + h); ++steps) {
        // The line changes only when pixels are taken; across a gap the
        // walk goes straight on along it.
        if (fit.N >= 6 && refit && !keepLine) {
            QPointF d = fit.Direction();
            if (QPointF::dotProduct(d, t) < 0)
                d = -d;
            t = d;
            const QPointF c = fit.Centre();
            pos = c + QPointF::dotProduct(pos - c, t) * t;
            refit = false;
        }
        pos += t;
        if (pos.x() < 0 || pos.y() < 0 || pos.x() >= w || pos.y() >= h || ++sinceKept > MaxGap)
            break;
        // The pixels looked at below lie within two pixels of pos (t is a
        // unit vector): with no crest that near, none is found, and none is
        // `last`, a crest pixel.
        if (!nearCrest.Near(int(pos.x()), int(pos.y()))) {
            if (++gap > 2)
                solid = 0;
            continue;
        }
        const QPointF n(-t.y(), t.x());
        QPoint found(-1, -1);
        bool same = false;
        for (const double k : {0.0, -1.0, 1.0}) {
            const QPoint q = rounded(pos + k * n);
            if (q == last) {
                same = true;
                break;
            }
            if (crestAt(crests, q.x(), q.y())) {
                found = q;
                break;
            }
        }
        if (same)
            continue;
        if (found.x() < 0) {
            if (++gap > 2)
                solid = 0;
            continue;
        }
        gap = 0;
        ++solid;
        last = found;
        pending.push_back(found);
        const QPointF c = centreOf(found);
        // Until the line is known from enough pixels, lean towards what was
        // found.
        if (fit.N < 6 && !keepLine)
            pos += 0.5 * QPointF::dotProduct(c - pos, n) * n;
        if (solid < SolidStretch)
            continue;
        sinceKept = 0;
        refit = true;
        for (const QPoint &p : pending) {
            out.push_back(p);
            fit.Add(centreOf(p), 1);
            window.PushBack(centreOf(p));
            if (window.Size() > Window) {
                fit.Add(window.Front(), -1);
                window.PopFront();
            }
        }
        pending.clear();
    }
}

} // namespace

std::vector<TScratch> FindScratches(const QImage &image)
{
    std::vector<TScratch> found;
    const int w = image.width(), h = image.height();
    if (w < 8 || h < 8 || image.format() != QImage::Format_MonoLSB)
        return found;
    const TView crests(image);
    if (std::hypot(w, h) < MinRun)
        return found;

    // The grains' size from the crest itself: the mean distance between
    // crossings along every eighth row and column (the mean intercept).
    qint64 transitions = 0, run = 0;
    for (int y = 0; y < h; y += 8) {
        const uchar *line = crests.Bits + y * crests.Stride;
        for (int x = 1; x < w; ++x)
            transitions += ((line[x >> 3] >> (x & 7)) & 1) && !((line[(x - 1) >> 3] >> ((x - 1) & 7)) & 1);
        run += w;
    }
    for (int x = 0; x < w; x += 8)
        for (int y = 1; y < h; ++y)
            transitions += crestAt(crests, x, y) && !crestAt(crests, x, y - 1);
    run += qint64((w + 7) / 8) * h;
    const double intercept = transitions > 0 ? double(run) / double(transitions) : std::hypot(w, h);
    const double minRun = std::max(MinRun, RunIntercepts * intercept);
    if (minRun > std::hypot(w, h))
        return found;

    const TNearCrest nearCrest(crests);
    TBits visited(w, h);
    std::vector<QPoint> forward, backward, pending;
    for (int y = 0; y < h; ++y) {
        const uchar *line = crests.Bits + y * crests.Stride;
        for (int x = 0; x < w; ++x) {
            // The next crest pixel of this byte from x on, if any.
            const unsigned ahead = unsigned(line[x >> 3]) >> (x & 7);
            if (!ahead) {
                x |= 7;
                continue;
            }
            x += qCountTrailingZeroBits(ahead);
            if (x >= w)
                break;
            if (visited.At(x, y))
                continue;
            visited.Set(x, y);
            double flatness = 1;
            const QPointF t = localDirection(crests, x, y, &flatness);
            if (flatness > SeedFlatness)
                continue;
            const QPoint s(x, y);
            TFit fit;
            fit.Add(centreOf(s), 1);
            TWindow window;
            window.PushBack(centreOf(s));
            forward.clear();
            follow(crests, nearCrest, s, t, fit, window, pending, forward);
            // The other way starts from the line the first way found.
            for (size_t i = 0; i < forward.size() && window.Size() < Window; ++i) {
                fit.Add(centreOf(forward[i]), 1);
                window.PushBack(centreOf(forward[i]));
            }
            backward.clear();
            follow(crests, nearCrest, s, -t, fit, window, pending, backward);

            TScratch run;
            run.Pixels.assign(backward.rbegin(), backward.rend());
            run.Pixels.push_back(s);
            run.Pixels.insert(run.Pixels.end(), forward.begin(), forward.end());
            // A crest two pixels wide in places would seed the same run
            // again from its other pixels.
            for (const QPoint &p : run.Pixels)
                visited.SetAround(p.x(), p.y());
            run.From = centreOf(run.Pixels.front());
            run.To = centreOf(run.Pixels.back());
            const QPointF chord = run.To - run.From;
            const double length = std::hypot(chord.x(), chord.y());
            if (length < minRun)
                continue;
            const QPointF u = chord / length;
            // A digital line covers one pixel per step along its major axis.
            // Only pixels on a crest that runs the run's way count: a walk
            // from one slanting boundary to the next has few.
            const double minCos = std::cos(qDegreesToRadians(AlignedWithin));
            int aligned = 0;
            for (const QPoint &p : run.Pixels) {
                double flat = 1;
                const QPointF d = localDirection(crests, p.x(), p.y(), &flat);
                aligned += flat <= SeedFlatness && std::abs(QPointF::dotProduct(d, u)) >= minCos;
            }
            if (double(aligned) < MinFill * length * std::max(std::abs(u.x()), std::abs(u.y())))
                continue;
            // Nearly straight: a gentle bow, not a boundary that wandered.
            double bow = 0;
            for (const QPoint &p : run.Pixels) {
                const QPointF d = centreOf(p) - run.From;
                bow = std::max(bow, std::abs(d.x() * u.y() - d.y() * u.x()));
            }
            if (bow > std::max(3.0, 0.02 * length))
                continue;
            const QPointF n(-u.y(), u.x());
            int crossings = 0;
            double lastCrossing = -CrossingSpacing;
            for (const QPoint &p : run.Pixels) {
                const QPointF c = centreOf(p);
                if (!crossed(crests, c, u, n, 2))
                    continue;
                const double at = QPointF::dotProduct(c - run.From, u);
                crossings += at - lastCrossing >= CrossingSpacing;
                lastCrossing = at;
            }
            if (crossings < MinCrossings)
                continue;
            found.push_back(std::move(run));
        }
    }
    // A walk can lose a scratch where it runs close beside a boundary for
    // a while and take the boundary's way; the rest of the scratch is then
    // a run of its own, too short to tell by itself. The scratch's own line
    // carries on over both ends.
    for (TScratch &run : found) {
        const QPointF chord = run.To - run.From;
        const QPointF u = chord / std::hypot(chord.x(), chord.y());
        std::vector<QPoint> more;
        follow(crests, nearCrest, run.Pixels.back(), u, TFit(), TWindow(), pending, more, true);
        run.Pixels.insert(run.Pixels.end(), more.begin(), more.end());
        more.clear();
        follow(crests, nearCrest, run.Pixels.front(), -u, TFit(), TWindow(), pending, more, true);
        run.Pixels.insert(run.Pixels.begin(), more.rbegin(), more.rend());
        run.From = centreOf(run.Pixels.front());
        run.To = centreOf(run.Pixels.back());
    }
    return found;
}

void EraseScratches(QImage &image, const std::vector<TScratch> &scratches)
{
    if (scratches.empty() || image.format() != QImage::Format_MonoLSB)
        return;
    const int w = image.width(), h = image.height();
    const TView crests(image);
    // The band the scratches take: each of their pixels and its four
    // neighbours, which holds a crest two pixels wide in places. Any wider
    // and a boundary running close beside a scratch would lose more.
    TBits band(w, h);
    std::vector<QPoint> inBand;
    static const int ox[5] = {0, 1, -1, 0, 0}, oy[5] = {0, 0, 0, 1, -1};
    for (const TScratch &s : scratches)
        for (const QPoint &p : s.Pixels)
            for (int k = 0; k < 5; ++k) {
                const int x = p.x() + ox[k], y = p.y() + oy[k];
                if (crestAt(crests, x, y) && !band.At(x, y)) {
                    band.Set(x, y);
                    inBand.emplace_back(x, y);
                }
            }
    // A crest pixel in the band stays where a boundary outside it comes
    // within two pixels: the boundary crossing the scratch, or meeting it,
    // keeps its pixels across the band. A speck beside the scratch is one
    // pixel, not a boundary.
    std::vector<QPoint> clear;
    for (const QPoint &p : inBand) {
        int outside = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = p.x() + dx, y = p.y() + dy;
                outside += crestAt(crests, x, y) && !band.At(x, y);
            }
        if (outside < 2)
            clear.push_back(p);
    }
    for (const QPoint &q : clear)
        image.scanLine(q.y())[q.x() >> 3] &= uchar(~(1 << (q.x() & 7)));
}
