// How the crossings are found
// ----------------------------
// 1. Profile. The image is sampled along the pattern every pixel or so, on
//    three parallel tracks one pixel apart (concentric for circles), with
//    bilinear interpolation straight from the image's own pixel format. The
//    tracks are averaged, which quiets the noise without blurring a boundary
//    that crosses the pattern, and the profile is smoothed along its length
//    with a 1-2-1 kernel. Bright boundaries are turned dark by negating the
//    values, so everything below looks for dips.
// 2. Dips. Every local minimum gets its prominence: walking each way until a
//    deeper sample (at most 40 samples), the lower of the two highest points
//    met, minus the minimum. Uneven light and grains of different shades do
//    not change it, and the two edges and noisy floor of one wide boundary
//    make one prominent minimum, not two, so no wide boundary counts twice.
// 3. Threshold from the profile itself: the larger of k times the noise of the
//    smoothed profile and a fraction f of the typical depth of the clearly
//    significant dips, so that a clean image does not count faint ripples.
//    The noise is the median difference of samples four apart (nearer ones
//    share pixels and would understate it), measured a second time with the
//    stretches around the dips left out, because dense boundaries fill too
//    many of those differences. The one sensitivity slider moves k from 8 to
//    2 and f from 0.3 to 0 together; the middle suits ordinary images.
// 4. Place. A crossing sits in the middle of its dip at half depth, where a
//    wide band's edges hold it still; where that stretch takes in another
//    dip, at its deepest point instead.
// 5. Shape. A pit or inclusion is a blob; a boundary is a line that goes on
//    through the dip. A ring of samples around it, wider than the dip, must
//    cross the dark feature at least twice, at two places at least 100
//    degrees apart (straight through is 180, a triple point 120). A pit
//    leaves the ring bright, noise leaves it scattered, a large dark patch
//    darkens most of it; all three are dropped. Dark on the ring means darker
//    than its median by 0.4 of the dip's contrast against the grain beside it
//    and by 3.5 times the profile's noise.
// 6. Junctions. A pattern that passes a triple junction closely crosses two
//    boundaries whose bands run together into one dip. When a small ring
//    shows three boundaries, a second ring 2.5 pixels further out gives each
//    its direction (both rings stay close, or fine grains' other boundaries
//    would reach them); the three lines meet at the junction, and the pattern
//    crosses the rays that leave it on the far side. Two such crossings
//    within the dip become two marks; a junction within a pixel of the
//    pattern, where the side cannot be read, is one mark of weight 1.5, as the
//    intercept rules count a triple point.
// 7. Spacing. Accepted crossings closer than a few pixels (scaled with the
//    median spacing of the dips, the expected intercept) are one boundary;
//    the deeper stays.
// 8. Line ends. An end lies on a boundary when an accepted dip covers it at
//    half depth; a dip whose deepest point is at the end is that boundary
//    touching the end, not a crossing. Any other end is inside a grain and
//    gets a half weight. Circles have no ends; their profile wraps around.
//
// Why no image library: every step works on a one-dimensional profile of a
// few thousand samples plus a few dozen ring samples per dip. A library such
// as OpenCV filters whole images or rectangles, which on a 6000 x 4000 image
// costs far more than the 5 ms a suggestion may take, and would have to
// convert 16-bit and colour images first; what is needed here (a 1-2-1
// smoothing, a prominence walk, a median) is a few lines each.

#include "imaging/suggest.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace {

// Asks for the cache line at p ahead of its use. Only a hint: a compiler
// without a way to give it builds the loop without it.
inline void Prefetch(const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(p), _MM_HINT_T0);
#else
    static_cast<void>(p);
#endif
}

// Grey values in 0..1 read directly from the image's pixel format, negated
// for bright boundaries.
class TSampler
{
public:
    TSampler(const QImage &image, bool brightBoundaries)
        : m_image(image), m_bits(image.constBits()), m_bpl(image.bytesPerLine()), m_w(image.width()),
          m_h(image.height()), m_sign(brightBoundaries ? -1.0f : 1.0f)
    {
        switch (image.format()) {
        case QImage::Format_Grayscale8:
            m_kind = Grey8;
            break;
        case QImage::Format_Grayscale16:
            m_kind = Grey16;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            m_kind = Rgb32;
            break;
        case QImage::Format_RGB888:
            m_kind = Rgb888;
            break;
        case QImage::Format_BGR888:
            m_kind = Bgr888;
            break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            m_kind = Rgbx8888;
            break;
        case QImage::Format_Indexed8: {
            m_kind = Indexed8;
            const QVector<QRgb> colours = image.colorTable();
            m_table.assign(256, 0.0f);
            for (int i = 0; i < colours.size() && i < 256; ++i)
                m_table[i] = qGray(colours[i]) / 255.0f;
            break;
        }
        default:
            m_kind = Other;
            break;
        }
        static const int bytes[] = {1, 2, 4, 3, 3, 4, 1, 0};
        m_pixelBytes = bytes[m_kind];
    }

    bool IsNull() const { return m_w <= 0 || m_h <= 0; }

    // Bilinear, with pixel centres at i + 0.5; outside the image the edge
    // pixels continue.
    float At(double x, double y) const
    {
        float value = 0;
        withReader([&](auto read, float scale) { value = blend(tap(x, y), read, scale); });
        return value;
    }

    // At for many points in order, into out. A pattern runs across thousands
    // of rows, so nearly every point lands on rows the cache has not seen;
    // reading them one point at a time leaves the processor waiting on one
    // row after another. Here the rows of the next block of points are asked
    // for before the current block is read, so those waits overlap. The
    // values are exactly At's.
    void AtMany(const QPointF *points, int count, float *out) const
    {
        withReader([&](auto read, float scale) {
            constexpr int Block = 32;
            TTap taps[2][Block];
            auto prepare = [&](int from, TTap *t) {
                const int to = std::min(count, from + Block);
                for (int j = from; j < to; ++j) {
                    TTap &next = t[j - from];
                    next = tap(points[j].x(), points[j].y());
                    Prefetch(next.Row0 + qsizetype(next.X0) * m_pixelBytes);
                    Prefetch(next.Row1 + qsizetype(next.X0) * m_pixelBytes);
                }
            };
            prepare(0, taps[0]);
            for (int from = 0, b = 0; from < count; from += Block, b ^= 1) {
                if (from + Block < count)
                    prepare(from + Block, taps[b ^ 1]);
                const int to = std::min(count, from + Block);
                for (int j = from; j < to; ++j)
                    out[j] = blend(taps[b][j - from], read, scale);
            }
        });
    }

private:
    enum TKind { Grey8, Grey16, Rgb32, Rgb888, Bgr888, Rgbx8888, Indexed8, Other };

    // The four pixels a bilinear read takes and its weights.
    struct TTap
    {
        const uchar *Row0, *Row1;
        int X0, X1;
        float Ax, Ay;
    };

    TTap tap(double x, double y) const
    {
        // Held far outside the image (where the edge pixels continue anyway)
        // before the conversion to int, so that no coordinate can overflow it
        // and not a number reads the corner.
        auto held = [](double v) { return !(v >= -1e9) ? -1e9 : v > 1e9 ? 1e9 : v; };
        const double fx = held(x - 0.5), fy = held(y - 0.5);
        const double flx = std::floor(fx), fly = std::floor(fy);
        TTap t;
        t.Ax = float(fx - flx);
        t.Ay = float(fy - fly);
        t.X0 = std::clamp(int(flx), 0, m_w - 1);
        t.X1 = std::clamp(int(flx) + 1, 0, m_w - 1);
        t.Row0 = m_bits + m_bpl * std::clamp(int(fly), 0, m_h - 1);
        t.Row1 = m_bits + m_bpl * std::clamp(int(fly) + 1, 0, m_h - 1);
        return t;
    }

    template <typename Read>
    float blend(const TTap &t, Read read, float scale) const
    {
        const float top = read(t.Row0, t.X0) * (1 - t.Ax) + read(t.Row0, t.X1) * t.Ax;
        const float bottom = read(t.Row1, t.X0) * (1 - t.Ax) + read(t.Row1, t.X1) * t.Ax;
        return m_sign * scale * (top * (1 - t.Ay) + bottom * t.Ay);
    }

    // Calls f with a reader of one pixel's grey value for the image's format
    // and the scale that brings it to 0..1, so that the format is switched on
    // once per call and not once per pixel.
    template <typename F>
    void withReader(F f) const
    {
        switch (m_kind) {
        case Grey8:
            return f([](const uchar *r, int i) { return float(r[i]); }, 1 / 255.0f);
        case Grey16:
            return f([](const uchar *r, int i) { return float(reinterpret_cast<const quint16 *>(r)[i]); },
                     1 / 65535.0f);
        case Rgb32:
            return f([](const uchar *r, int i) { return float(qGray(reinterpret_cast<const QRgb *>(r)[i])); },
                     1 / 255.0f);
        case Rgb888:
            return f([](const uchar *r, int i) { return float(qGray(r[3 * i], r[3 * i + 1], r[3 * i + 2])); },
                     1 / 255.0f);
        case Bgr888:
            return f([](const uchar *r, int i) { return float(qGray(r[3 * i + 2], r[3 * i + 1], r[3 * i])); },
                     1 / 255.0f);
        case Rgbx8888:
            return f([](const uchar *r, int i) { return float(qGray(r[4 * i], r[4 * i + 1], r[4 * i + 2])); },
                     1 / 255.0f);
        case Indexed8:
            return f([this](const uchar *r, int i) { return m_table[r[i]]; }, 1.0f);
        case Other:
            break;
        }
        f([this](const uchar *r, int i) { return qGray(m_image.pixel(i, int((r - m_bits) / m_bpl))) / 255.0f; },
          1.0f);
    }

    const QImage &m_image;
    const uchar *m_bits;
    qsizetype m_bpl;
    int m_w, m_h;
    float m_sign;
    TKind m_kind = Other;
    int m_pixelBytes = 0;
    std::vector<float> m_table;
};

// The samples of one straight line or circle of the pattern.
struct TTrack
{
    std::vector<float> Values;
    std::vector<QPointF> Points; // on the pattern itself
    double Step = 1;             // pixels between samples
    bool Periodic = false;
};

constexpr double TrackSpacing = 1.0;
// A pattern far larger than any image is sampled more coarsely rather than
// allowed to take unbounded memory.
constexpr int MaxSamples = 1 << 20;

// The profile of three parallel tracks: pointsOf(i, out) gives sample i's
// three points, in order along i, and each value is their mean. The points
// go to the sampler a chunk at a time so that it can ask for their rows
// ahead, without holding every point of a long pattern at once.
template <typename PointsOf>
void sampleTracks(const TSampler &sampler, int n, PointsOf pointsOf, std::vector<float> &values)
{
    constexpr int Chunk = 1024;
    std::vector<QPointF> points(3 * std::min(n, Chunk));
    std::vector<float> read(points.size());
    values.resize(n);
    for (int from = 0; from < n; from += Chunk) {
        const int to = std::min(n, from + Chunk);
        for (int i = from; i < to; ++i)
            pointsOf(i, points.data() + 3 * (i - from));
        sampler.AtMany(points.data(), 3 * (to - from), read.data());
        for (int i = from; i < to; ++i) {
            const float *r = read.data() + 3 * (i - from);
            values[i] = (r[0] + r[1] + r[2]) / 3;
        }
    }
}

TTrack sampleLine(const TSampler &sampler, const QLineF &line)
{
    TTrack t;
    const double length = line.length();
    const int n = std::clamp(int(std::min(std::ceil(length), double(MaxSamples))) + 1, 2, MaxSamples);
    t.Step = length / (n - 1);
    const QPointF d = length > 0 ? (line.p2() - line.p1()) / length : QPointF(1, 0);
    const QPointF across = QPointF(-d.y(), d.x()) * TrackSpacing;
    t.Points.resize(n);
    sampleTracks(
        sampler, n,
        [&](int i, QPointF *out) {
            const QPointF p = line.p1() + d * (i * t.Step);
            t.Points[i] = p;
            out[0] = p;
            out[1] = QPointF(p.x() + across.x(), p.y() + across.y());
            out[2] = QPointF(p.x() - across.x(), p.y() - across.y());
        },
        t.Values);
    return t;
}

TTrack sampleCircle(const TSampler &sampler, const TPatternCircle &circle)
{
    TTrack t;
    t.Periodic = true;
    const double r = circle.Radius;
    const int n = std::clamp(int(std::min(std::ceil(2 * M_PI * r), double(MaxSamples))), 16, MaxSamples);
    t.Step = 2 * M_PI * r / n;
    t.Points.resize(n);
    const QPointF c = circle.Centre;
    // Step the angle by rotation, starting afresh every 256 samples so that
    // rounding cannot build up.
    const double dc = std::cos(2 * M_PI / n), ds = std::sin(2 * M_PI / n);
    double cs = 1, sn = 0;
    sampleTracks(
        sampler, n,
        [&](int i, QPointF *out) {
            if (i % 256 == 0) {
                cs = std::cos(2 * M_PI * i / n);
                sn = std::sin(2 * M_PI * i / n);
            }
            t.Points[i] = c + QPointF(r * cs, r * sn);
            int k = 0;
            for (double dr : {-TrackSpacing, 0.0, TrackSpacing}) {
                const double rr = std::max(0.0, r + dr);
                out[k++] = QPointF(c.x() + rr * cs, c.y() + rr * sn);
            }
            const double nc = cs * dc - sn * ds;
            sn = sn * dc + cs * ds;
            cs = nc;
        },
        t.Values);
    return t;
}

float quantile(std::vector<float> v, double q)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

struct TRun
{
    int Peak = 0;   // sample index of the deepest point
    double At = 0;  // where the crossing is placed, in samples
    double Middle = 0; // the middle of the half-depth stretch
    float Depth = 0; // prominence below the lower of the two shoulders
    float Contrast = 0; // depth against the grain beside it, for the rings
    int First = 0, Last = 0; // where the dip is at least half as deep
};

struct TValleys
{
    std::vector<TRun> Runs;
    float Threshold = 0;
    float Noise = 0; // of the smoothed profile
};

// How far either side of a dip its shoulders are looked for, in samples:
// far for its significance, near for its contrast against its own grains.
constexpr int ShoulderReach = 40;
constexpr int LocalReach = 12;

TValleys findValleys(const std::vector<float> &raw, double sensitivity)
{
    TValleys v;
    const int n = int(raw.size());
    if (n < 3)
        return v;

    std::vector<float> p(n);
    for (int i = 0; i < n; ++i)
        p[i] = 0.25f * raw[std::max(0, i - 1)] + 0.5f * raw[i] + 0.25f * raw[std::min(n - 1, i + 1)];
    // The noise of the smoothed profile itself, from the median difference of
    // samples four apart: nearer ones share pixels through the interpolation
    // and the smoothing, which would make the noise look smaller than it is.
    // Where boundaries are dense their edges fill too many of those
    // differences, so the estimate is taken a second time away from the dips.
    constexpr int Lag = 4;
    auto noiseOf = [&](const std::vector<char> *mask) {
        std::vector<float> diffs;
        diffs.reserve(n);
        for (int i = 0; i + Lag < n; ++i)
            if (!mask || (!(*mask)[i] && !(*mask)[i + Lag]))
                diffs.push_back(std::abs(p[i + Lag] - p[i]));
        return diffs.size() < 16 ? -1.0f : 1.4826f * quantile(std::move(diffs), 0.5) / float(M_SQRT2);
    };
    float smoothNoise = noiseOf(nullptr);

    // Every local minimum with its prominence: walk each way until a deeper
    // sample (or the reach) and take the lower of the two highest points met.
    // A minimum at an end of an open profile has one side only.
    for (int i = 0; i < n; ++i) {
        const bool left = i > 0, right = i + 1 < n;
        if ((left && p[i - 1] <= p[i]) || (right && p[i + 1] < p[i]))
            continue;
        float leftMax = p[i], rightMax = p[i];
        for (int j = i - 1; j >= std::max(0, i - ShoulderReach) && p[j] >= p[i]; --j)
            leftMax = std::max(leftMax, p[j]);
        for (int j = i + 1; j <= std::min(n - 1, i + ShoulderReach) && p[j] >= p[i]; ++j)
            rightMax = std::max(rightMax, p[j]);
        TRun run;
        run.Peak = i;
        run.Depth = !left ? rightMax - p[i] : !right ? leftMax - p[i] : std::min(leftMax, rightMax) - p[i];
        if (run.Depth > 0)
            v.Runs.push_back(run);
    }

    const double s = std::clamp(sensitivity, 0.0, 1.0);
    const float k = float(8 - 6 * s);
    const float f = float(0.3 * (1 - s));
    auto halfDepthExtent = [&](TRun &run) {
        const int i = run.Peak;
        // The dip's contrast against the grain right beside it, for the ring:
        // the prominence may reach past a narrow darker grain to a brighter
        // one beyond, and a ring held to that would miss the boundary.
        float leftMax = p[i], rightMax = p[i];
        for (int j = std::max(0, i - LocalReach); j < i; ++j)
            leftMax = std::max(leftMax, p[j]);
        for (int j = i + 1; j <= std::min(n - 1, i + LocalReach); ++j)
            rightMax = std::max(rightMax, p[j]);
        const float local = i == 0 ? rightMax - p[i] : i == n - 1 ? leftMax - p[i] : std::min(leftMax, rightMax) - p[i];
        run.Contrast = std::clamp(local, run.Depth / 2, run.Depth);
        const float half = p[i] + run.Depth / 2;
        run.First = i;
        while (run.First > 0 && p[run.First - 1] < half)
            --run.First;
        run.Last = i;
        while (run.Last + 1 < n && p[run.Last + 1] < half)
            ++run.Last;
    };
    {
        // Where dense edges have inflated the first estimate, a quarter of
        // the deepest dips' depth still finds the boundaries to leave out.
        std::vector<float> all;
        all.reserve(v.Runs.size());
        for (const TRun &run : v.Runs)
            all.push_back(run.Depth);
        const float level = std::min(k * smoothNoise, 0.25f * quantile(std::move(all), 0.99));
        std::vector<char> mask(n, 0);
        for (TRun run : v.Runs) {
            if (run.Depth <= level)
                continue;
            halfDepthExtent(run);
            for (int j = std::max(0, run.First - 3); j <= std::min(n - 1, run.Last + 3); ++j)
                mask[j] = 1;
        }
        const float clean = noiseOf(&mask);
        if (clean >= 0)
            smoothNoise = clean;
    }

    std::vector<float> depths;
    for (const TRun &run : v.Runs)
        if (run.Depth > k * smoothNoise)
            depths.push_back(run.Depth);
    v.Threshold = std::max({k * smoothNoise, f * quantile(std::move(depths), 0.5), 1e-4f});
    v.Noise = smoothNoise;

    std::vector<TRun> kept;
    for (TRun run : v.Runs) {
        if (run.Depth <= v.Threshold)
            continue;
        halfDepthExtent(run);
        const int i = run.Peak;
        run.At = i;
        if (i > 0 && i + 1 < n) {
            const double a = p[i - 1], b = p[i], c = p[i + 1];
            const double denom = a - 2 * b + c;
            if (denom > 0)
                run.At += std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
        }
        run.Middle = run.At;
        if (run.First > 0 && run.Last + 1 < n) {
            const float half = p[i] + run.Depth / 2;
            auto cross = [&](int inside, int outside) {
                const float a = p[inside], b = p[outside];
                return inside + (outside - inside) * (b != a ? std::clamp((half - a) / (b - a), 0.0f, 1.0f) : 0.5f);
            };
            run.Middle = 0.5 * (cross(run.First, run.First - 1) + cross(run.Last, run.Last + 1));
        }
        kept.push_back(run);
    }
    // The middle of the dip at half its depth is the better place: on a wide,
    // flat band the deepest sample wanders with the noise while the edges
    // stay put. Not where the half-depth stretch takes in another dip's
    // deepest point, though; then the two are close boundaries.
    for (size_t r = 0; r < kept.size(); ++r) {
        const bool alone = (r == 0 || kept[r - 1].Peak < kept[r].First)
                           && (r + 1 == kept.size() || kept[r + 1].Peak > kept[r].Last);
        if (alone)
            kept[r].At = kept[r].Middle;
    }
    v.Runs = kept;
    return v;
}

// A periodic profile is searched once with wrapped margins on both sides;
// only runs whose deepest point falls in the original range are kept.
TValleys findValleysPeriodic(const std::vector<float> &raw, double sensitivity)
{
    const int n = int(raw.size());
    const int pad = std::min(n, ShoulderReach + 8);
    std::vector<float> ext;
    ext.reserve(n + 2 * pad);
    ext.insert(ext.end(), raw.end() - pad, raw.end());
    ext.insert(ext.end(), raw.begin(), raw.end());
    ext.insert(ext.end(), raw.begin(), raw.begin() + pad);
    TValleys e = findValleys(ext, sensitivity);
    TValleys v;
    v.Threshold = e.Threshold;
    v.Noise = e.Noise;
    for (TRun run : e.Runs) {
        if (run.Peak < pad || run.Peak >= pad + n)
            continue;
        run.Peak -= pad;
        run.At -= pad;
        run.First -= pad;
        run.Last -= pad;
        v.Runs.push_back(run);
    }
    return v;
}

// The middle angles of the dark arcs on a ring around c. None when the ring
// is mostly dark, since then c is inside a dark patch rather than on a line.
std::vector<double> darkArcs(const TSampler &sampler, const QPointF &c, double radius, float depth, float noise)
{
    const int m = std::max(24, int(std::ceil(2 * M_PI * radius)));
    // Two radii a pixel apart: a boundary crosses the ring about radially,
    // so this quiets noise without blurring the boundary.
    std::vector<QPointF> points(2 * m);
    const double dc = std::cos(2 * M_PI / m), ds = std::sin(2 * M_PI / m);
    double cs = 1, sn = 0;
    for (int j = 0; j < m; ++j) {
        points[2 * j] = QPointF(c.x() + (radius - 0.5) * cs, c.y() + (radius - 0.5) * sn);
        points[2 * j + 1] = QPointF(c.x() + (radius + 0.5) * cs, c.y() + (radius + 0.5) * sn);
        const double nc = cs * dc - sn * ds;
        sn = sn * dc + cs * ds;
        cs = nc;
    }
    std::vector<float> read(2 * m), ring(m);
    sampler.AtMany(points.data(), 2 * m, read.data());
    for (int j = 0; j < m; ++j)
        ring[j] = 0.5f * (read[2 * j] + read[2 * j + 1]);
    std::vector<float> smooth(m);
    for (int j = 0; j < m; ++j)
        smooth[j] = 0.25f * ring[j == 0 ? m - 1 : j - 1] + 0.5f * ring[j] + 0.25f * ring[j + 1 == m ? 0 : j + 1];

    // Dark means darker than the median by 0.4 of the dip's depth, and by
    // well over the noise of the ring's samples (which average fewer pixels
    // than the profile's), so that a dip that only just passed as
    // significant cannot pass again on the noise around it.
    const float limit = quantile(smooth, 0.5) - std::max(0.4f * depth, 3.5f * noise);
    std::vector<char> dark(m);
    int darkCount = 0;
    for (int j = 0; j < m; ++j) {
        dark[j] = smooth[j] < limit;
        darkCount += dark[j];
    }
    std::vector<double> arcs;
    if (darkCount == 0 || darkCount > 0.6 * m)
        return arcs;
    // Start just after a bright sample so that no arc wraps around.
    int start = 0;
    while (dark[start])
        ++start;
    auto darkAt = [&](int j) { return dark[j < m ? j : j % m]; };
    for (int k = 1; k <= m; ++k) {
        if (!darkAt(start + k))
            continue;
        int len = 0;
        while (len < m && darkAt(start + k + len))
            ++len;
        arcs.push_back(2 * M_PI * (start + k + (len - 1) / 2.0) / m);
        k += len;
    }
    return arcs;
}

double angleApart(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 2 * M_PI);
    return std::min(d, 2 * M_PI - d);
}

// Step 5: the dark feature goes on through c like a boundary.
bool goesThrough(const std::vector<double> &arcs)
{
    const double minApart = qDegreesToRadians(100.0);
    for (size_t a = 0; a < arcs.size(); ++a)
        for (size_t b = a + 1; b < arcs.size(); ++b)
            if (angleApart(arcs[a], arcs[b]) >= minApart)
                return true;
    return false;
}

// A pattern that passes close by a triple junction crosses two boundaries
// whose bands run together into one dip. When the ring shows three
// boundaries, a second ring further out gives each its direction; the three
// lines meet at the junction, and each boundary is a ray from there. Returns
// the offsets, along the pattern's direction d from c, where the pattern
// crosses those rays inside the inner ring; empty when the geometry is not
// clear.
// Closer than this, in pixels, the side of the pattern a junction lies on
// cannot be read reliably from the rings.
constexpr double JunctionTolerance = 1.0;

struct TJunction
{
    bool Found = false;
    double Along = 0;  // the junction's offset along d from c
    double Aside = 0;  // and its distance from the pattern
    std::vector<double> Ts;
};

TJunction junctionCrossings(const TSampler &sampler, const QPointF &c, const QPointF &d, double radius, float depth,
                            float noise, const std::vector<double> &inner)
{
    TJunction ts;
    const double outerRadius = radius + 2.5;
    const std::vector<double> outer = darkArcs(sampler, c, outerRadius, depth, noise);
    if (inner.size() != 3 || outer.size() != 3)
        return ts;
    QPointF a[3], e[3];
    double m00 = 0, m01 = 0, m11 = 0, r0 = 0, r1 = 0;
    for (int k = 0; k < 3; ++k) {
        int best = 0;
        for (int j = 1; j < 3; ++j)
            if (angleApart(outer[j], inner[k]) < angleApart(outer[best], inner[k]))
                best = j;
        if (angleApart(outer[best], inner[k]) > qDegreesToRadians(40.0))
            return ts;
        a[k] = c + radius * QPointF(std::cos(inner[k]), std::sin(inner[k]));
        const QPointF b = c + outerRadius * QPointF(std::cos(outer[best]), std::sin(outer[best]));
        e[k] = (b - a[k]) / std::hypot(b.x() - a[k].x(), b.y() - a[k].y());
        // Least squares: the point nearest to all three lines.
        const double p00 = 1 - e[k].x() * e[k].x(), p01 = -e[k].x() * e[k].y(), p11 = 1 - e[k].y() * e[k].y();
        m00 += p00;
        m01 += p01;
        m11 += p11;
        r0 += p00 * a[k].x() + p01 * a[k].y();
        r1 += p01 * a[k].x() + p11 * a[k].y();
    }
    const double det = m00 * m11 - m01 * m01;
    if (std::abs(det) < 1e-9)
        return ts;
    const QPointF junction((m11 * r0 - m01 * r1) / det, (m00 * r1 - m01 * r0) / det);
    const QPointF jc = junction - c;
    if (std::hypot(jc.x(), jc.y()) > radius)
        return ts;
    ts.Found = true;
    ts.Along = QPointF::dotProduct(jc, d);
    ts.Aside = std::abs(d.x() * jc.y() - d.y() * jc.x());
    for (int k = 0; k < 3; ++k) {
        const QPointF ray = a[k] - junction;
        const double len = std::hypot(ray.x(), ray.y());
        if (len <= 0)
            return TJunction();
        const QPointF u = ray / len;
        const double den = u.x() * d.y() - d.x() * u.y();
        if (std::abs(den) < 1e-6)
            continue;
        const double t = (u.x() * jc.y() - u.y() * jc.x()) / den;
        const double sAlong = (d.x() * jc.y() - d.y() * jc.x()) / den;
        if (sAlong > 0 && std::abs(t) < radius)
            ts.Ts.push_back(t);
    }
    std::sort(ts.Ts.begin(), ts.Ts.end());
    return ts;
}

QPointF pointAt(const TTrack &t, double at)
{
    const int n = int(t.Points.size());
    if (t.Periodic) {
        double w = std::fmod(at, double(n));
        if (w < 0)
            w += n;
        const int i = int(w);
        const double a = w - i;
        return t.Points[i] * (1 - a) + t.Points[(i + 1) % n] * a;
    }
    const double c = std::clamp(at, 0.0, double(n - 1));
    const int i = std::min(int(c), n - 2);
    const double a = c - i;
    return t.Points[i] * (1 - a) + t.Points[i + 1] * a;
}

struct TTrackResult
{
    QVector<TMark> Crossings;
    bool StartOnBoundary = false;
    bool EndOnBoundary = false;
};

TTrackResult crossingsOf(const TSampler &sampler, const TTrack &track, double sensitivity)
{
    TTrackResult result;
    const TValleys v = track.Periodic ? findValleysPeriodic(track.Values, sensitivity)
                                      : findValleys(track.Values, sensitivity);
    if (v.Runs.empty())
        return result;
    const int n = int(track.Values.size());

    // The expected intercept, in pixels, from the spacing of the candidates.
    double spacing = n * track.Step;
    if (v.Runs.size() >= 2) {
        std::vector<float> gaps;
        for (size_t i = 1; i < v.Runs.size(); ++i)
            gaps.push_back(float((v.Runs[i].At - v.Runs[i - 1].At) * track.Step));
        spacing = quantile(std::move(gaps), 0.5);
    }
    const double maxRadius = std::max(4.0, std::min(12.0, 0.45 * spacing));
    const double minApart = std::max(2.5, 0.06 * spacing);

    struct TAccepted
    {
        TRun Run;
        double Radius;
        std::vector<double> Arcs;
    };
    std::vector<TAccepted> accepted;
    for (const TRun &run : v.Runs) {
        const double width = (run.Last - run.First + 1) * track.Step;
        const double radius = std::clamp(0.75 * width + 4, 5.0, maxRadius);
        std::vector<double> arcs = darkArcs(sampler, pointAt(track, run.At), radius, run.Contrast, v.Noise);
        if (!goesThrough(arcs))
            continue;
        if (!track.Periodic) {
            // An end covered by the band lies on the boundary; a band whose
            // deepest point is the end touches it without being crossed.
            const bool touchesStart = run.At <= 1.0;
            const bool touchesEnd = run.At >= n - 2.0;
            if (run.First == 0)
                result.StartOnBoundary = true;
            if (run.Last == n - 1)
                result.EndOnBoundary = true;
            if (touchesStart || touchesEnd)
                continue;
        }
        TAccepted next{run, radius, std::move(arcs)};
        if (!accepted.empty() && (run.At - accepted.back().Run.At) * track.Step < minApart) {
            if (run.Depth > accepted.back().Run.Depth)
                accepted.back() = std::move(next);
            continue;
        }
        accepted.push_back(std::move(next));
    }
    if (track.Periodic && accepted.size() >= 2
        && (accepted.front().Run.At + n - accepted.back().Run.At) * track.Step < minApart) {
        if (accepted.back().Run.Depth > accepted.front().Run.Depth)
            accepted.front() = accepted.back();
        accepted.pop_back();
    }
    auto wrap = [n](double x) { return x < 0 ? x + n : (x >= n ? x - n : x); };
    std::sort(accepted.begin(), accepted.end(),
              [&](const TAccepted &a, const TAccepted &b) { return wrap(a.Run.At) < wrap(b.Run.At); });

    for (size_t i = 0; i < accepted.size(); ++i) {
        const TAccepted &a = accepted[i];
        const double at = a.Run.At;
        if (a.Arcs.size() >= 3) {
            // Two crossings only when both fall inside this one dip, so a
            // junction whose two crossings were already found apart is not
            // counted again. The rings stay close to the dip so that fine
            // grains' other boundaries do not reach them.
            const QPointF before = pointAt(track, at - 0.5), after = pointAt(track, at + 0.5);
            const QPointF dir = (after - before) / std::max(1e-9, std::hypot(after.x() - before.x(), after.y() - before.y()));
            const QPointF centre = pointAt(track, at);
            const double width = (a.Run.Last - a.Run.First + 1) * track.Step;
            const double near = std::clamp(0.5 * width + 2, 3.0, a.Radius);
            const std::vector<double> arcs = darkArcs(sampler, centre, near, a.Run.Contrast, v.Noise);
            const TJunction j = junctionCrossings(sampler, centre, dir, near, a.Run.Contrast, v.Noise, arcs);
            const double lo = (a.Run.First - at) * track.Step - 1.5, hi = (a.Run.Last - at) * track.Step + 1.5;
            if (j.Found && j.Aside <= JunctionTolerance && j.Along >= lo && j.Along <= hi) {
                // Through the junction, as far as the image can tell: the
                // pattern crosses one boundary or two with equal odds, and
                // the intercept rules count such a triple point 1.5.
                result.Crossings.append({pointAt(track, at + j.Along / track.Step), 1.5});
                continue;
            }
            if (j.Ts.size() == 2 && j.Ts[0] >= lo && j.Ts[1] <= hi) {
                for (double t : j.Ts)
                    result.Crossings.append({pointAt(track, at + t / track.Step), 1});
                continue;
            }
        }
        result.Crossings.append({pointAt(track, at), 1});
    }
    return result;
}

} // namespace

QVector<TMark> SuggestIntercepts(const QImage &image, const TTestPattern &pattern, const TSuggestOptions &options)
{
    QVector<TMark> marks;
    const TSampler sampler(image, options.BrightBoundaries);
    if (sampler.IsNull())
        return marks;

    if (pattern.Kind == TPatternKind::Circles) {
        for (const TPatternCircle &circle : pattern.Circles) {
            if (!(circle.Radius > 0) || !std::isfinite(circle.Radius) || !std::isfinite(circle.Centre.x())
                || !std::isfinite(circle.Centre.y()))
                continue;
            marks += crossingsOf(sampler, sampleCircle(sampler, circle), options.Sensitivity).Crossings;
        }
        return marks;
    }
    for (const QLineF &line : pattern.Lines) {
        if (!std::isfinite(line.x1()) || !std::isfinite(line.y1()) || !std::isfinite(line.x2())
            || !std::isfinite(line.y2()))
            continue;
        const TTrackResult r = crossingsOf(sampler, sampleLine(sampler, line), options.Sensitivity);
        if (!r.StartOnBoundary)
            marks.append({line.p1(), 0.5});
        marks += r.Crossings;
        if (!r.EndOnBoundary)
            marks.append({line.p2(), 0.5});
    }
    return marks;
}
