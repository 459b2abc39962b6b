// How the crossings are found
// ----------------------------
// The image's boundary map (boundarymap.cpp) says which pixels lie on a
// boundary. A field's pattern is walked every half pixel; each stretch of the
// walk that lies on the map is one boundary crossed, marked in its middle.
// Gaps shorter than MergeGap between two stretches are one boundary whose
// band the walk left for a moment, not two.
//
// A stretch must belong to a boundary that goes on: a ring around its middle,
// a little wider than the stretch, must meet the map at least twice, at two
// places at least 100 degrees apart (straight through is 180, a triple point
// 120). An isolated speck of the map meets the ring nowhere, and the end of a
// short fragment meets it once; neither is a crossing - unless wider rings
// meet the boundary again on both sides of the pattern: then the map of a
// faint boundary broke off close beside the crossing, and it goes on.
//
// A long stretch may be the pattern running along a boundary's band rather
// than across it. When the pattern comes out of it on the side it went in,
// the two sides joined by grain close beside the stretch, it crossed the
// boundary an even number of times: a line skimming the edge of a boundary
// it runs nearly along would otherwise count once for every time it dips
// into the band. A line crossed nothing. A circle can cut a boundary twice
// within one stretch; it did when it passed the boundary's middle, which is
// read from the grains on either side: every point of the walk takes the
// grain nearest to it, and each change of that grain is a crossing.
//
// Where three boundaries meet close beside the pattern, the pattern crosses
// the one or two that leave on the side away from the junction. The junction
// is placed where the three boundaries' lines, each read between the ring
// and a wider one, come closest; only when it lies on the pattern itself, as
// far as the map can tell, does the stretch keep the triple point's 1.5 -
// unless the walk is seen to pass through the grain between two of the
// boundaries, nearer to it than to the others by a pixel: then it crossed
// both; or to pass from one grain straight into another with the third
// never within a pixel of being the nearer: then it crossed one. A dark
// etch blob over a junction may meet the ring with its lobes as well; arcs
// that are gone on wider rings are not boundaries, and the three that go on
// are read there.
//
// A stretch too long for a ring that keeps off the neighbouring grains is
// the pattern running along a boundary from one junction towards the next.
// The grains it passes through on the way say how many boundaries it
// crossed, those at both of its ends and the one it runs along if it passes
// that one's middle. Where the grains cannot be read, the boundaries that
// meet it are counted where they leave a narrow band around the stretch.
//
// A straight line's end that lies on a boundary (a stretch reaching the end)
// gets half a mark: it meets that boundary without crossing it. An end
// inside a grain crosses nothing and gets none. Circles have no ends; their
// walk wraps around.

#include "imaging/suggest.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Step = 0.5;
constexpr double MergeGap = 2.0;
// A stretch of a line may be the line running along a boundary rather than
// across it when it is at least GrazeLength long, when the boundary leaves
// its ring on both sides within AlongAngle of the line, or when it leaves on
// one side of the line only. Whether the line came out on the side it went
// in is judged within SideReach of the stretch. A short stretch with the
// boundary going on at both sides of the line is left alone: a faint
// boundary's map has gaps, and a gap beside it would join the two sides of a
// boundary the line does cross.
constexpr double GrazeLength = 8.0;
constexpr double SideReach = 2.0;
constexpr double AlongAngle = 30.0;
// Where three boundaries meet beside the pattern, their directions are read
// between the ring and one JunctionRingStep wider, a boundary bending by at
// most MaxBend between the two; a junction nearer the pattern than
// JunctionMargin lies on it as far as the map can tell.
constexpr double JunctionRingStep = 3.0;
constexpr double MaxBend = 35.0;
constexpr double JunctionMargin = 0.75;
// How many rings, each JunctionRingStep wider, are tried to see past the
// edge of an etch blob at a junction.
constexpr int WiderRings = 2;
// How many rings, each JunctionRingStep wider, are tried to find a faint
// boundary again beyond a gap in its map.
constexpr int GapRings = 2;
// How far beside a long stretch the boundaries that meet it are looked for.
constexpr double BandReach = 4.0;
// A pattern far larger than any image is walked more coarsely rather than
// allowed to take unbounded memory.
constexpr int MaxSamples = 1 << 21;
// Which grain each point of a stretch lies nearest is read within
// GrainReach of the walk, in a box of at most MaxGrainBox pixels; a patch of
// grain smaller than MinGrainPixels is a hole in a band.
constexpr double GrainReach = 6.0;
constexpr double MaxGrainBox = 1 << 18;
constexpr int MinGrainPixels = 6;
constexpr double GrainMargin = 1.0;

struct TWalk
{
    std::vector<QPointF> Points;
    std::vector<char> On;
    double Step = Step;
    bool Periodic = false;
};

bool onMap(const TBoundaryMap &map, const QPointF &p)
{
    return map.At(int(std::floor(p.x())), int(std::floor(p.y())));
}

TWalk walkLine(const TBoundaryMap &map, const QLineF &line)
{
    TWalk w;
    const double length = line.length();
    const int n = std::clamp(int(std::ceil(length / Step)) + 1, 2, MaxSamples);
    w.Step = length / (n - 1);
    w.Points.resize(n);
    w.On.resize(n);
    for (int i = 0; i < n; ++i) {
        w.Points[i] = line.pointAt(double(i) / (n - 1));
        w.On[i] = onMap(map, w.Points[i]);
    }
    return w;
}

TWalk walkCircle(const TBoundaryMap &map, const TPatternCircle &circle)
{
    TWalk w;
    w.Periodic = true;
    const double length = 2 * M_PI * circle.Radius;
    const int n = std::clamp(int(std::ceil(length / Step)), 8, MaxSamples);
    w.Step = length / n;
    w.Points.resize(n);
    w.On.resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        w.Points[i] = circle.Centre + circle.Radius * QPointF(std::cos(a), std::sin(a));
        w.On[i] = onMap(map, w.Points[i]);
    }
    return w;
}

QPointF pointAt(const TWalk &w, double at)
{
    const int n = int(w.Points.size());
    if (w.Periodic) {
        double x = std::fmod(at, double(n));
        if (x < 0)
            x += n;
        const int i = int(x);
        const double a = x - i;
        return w.Points[i] * (1 - a) + w.Points[(i + 1) % n] * a;
    }
    const double x = std::clamp(at, 0.0, double(n - 1));
    const int i = std::min(int(x), n - 2);
    const double a = x - i;
    return w.Points[i] * (1 - a) + w.Points[i + 1] * a;
}

// The angles at which a ring around c meets the map, one per stretch of the
// ring that lies on it.
std::vector<double> ringArcs(const TBoundaryMap &map, const QPointF &c, double radius)
{
    const int m = std::max(24, int(std::ceil(2 * M_PI * radius / Step)));
    std::vector<char> on(m);
    int count = 0;
    for (int j = 0; j < m; ++j) {
        const double a = 2 * M_PI * j / m;
        on[j] = onMap(map, c + radius * QPointF(std::cos(a), std::sin(a)));
        count += on[j];
    }
    std::vector<double> arcs;
    if (count == 0 || count == m)
        return arcs;
    int start = 0;
    while (on[start])
        ++start;
    for (int k = 1; k <= m; ++k) {
        if (!on[(start + k) % m])
            continue;
        int len = 0;
        while (len < m && on[(start + k + len) % m])
            ++len;
        arcs.push_back(2 * M_PI * (start + k + (len - 1) / 2.0) / m);
        k += len;
    }
    return arcs;
}

// Whether a and b, both off the map, lie in the same grain as far as the
// neighbourhood of the segment between them shows: joined by off-map pixels
// (edge to edge, so that a diagonal boundary line still parts them) no
// further than `reach` from the segment.
bool sameGrain(const TBoundaryMap &map, const QPointF &a, const QPointF &b, double reach)
{
    const int ax = int(std::floor(a.x())), ay = int(std::floor(a.y()));
    const int bx = int(std::floor(b.x())), by = int(std::floor(b.y()));
    if (map.At(ax, ay) || map.At(bx, by))
        return false;
    const int r = int(std::ceil(reach));
    const int x0 = std::min(ax, bx) - r, y0 = std::min(ay, by) - r;
    const int w = std::max(ax, bx) + r - x0 + 1, h = std::max(ay, by) + r - y0 + 1;
    // A stretch along a boundary hundreds of pixels long, at a slant, is
    // not worth a box of that size: it is counted as before.
    if (double(w) * h > 1 << 22)
        return false;
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    auto inside = [&](int x, int y) {
        const QPointF p(x + 0.5, y + 0.5);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * d - p;
        return QPointF::dotProduct(q, q) <= reach * reach;
    };
    const int target = (by - y0) * w + (bx - x0);
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<int> todo{(ay - y0) * w + (ax - x0)};
    seen[todo[0]] = 1;
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        if (i == target)
            return true;
        const int x = i % w, y = i / w;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                continue;
            const int j = n[1] * w + n[0];
            if (seen[j])
                continue;
            seen[j] = 1;
            if (inside(x0 + n[0], y0 + n[1]) && !map.At(x0 + n[0], y0 + n[1]))
                todo.push_back(j);
        }
    }
    return false;
}

// Which side of the pattern (heading `heading` at c) three boundaries that
// leave a ring of `radius` around c at `arcs` meet on: +1 left, -1 right, 0
// too close to the pattern to tell. Each boundary's direction comes from a
// second, wider ring; where the three lines come closest is the junction.
int junctionSide(const TBoundaryMap &map, const QPointF &c, double heading, double radius,
                 const std::vector<double> &arcs)
{
    const double wider = radius + JunctionRingStep;
    const std::vector<double> outer = ringArcs(map, c, wider);
    // Sums for the point nearest, in least squares, to every line.
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (double a : arcs) {
        const QPointF inner = c + radius * QPointF(std::cos(a), std::sin(a));
        double best = qDegreesToRadians(MaxBend);
        QPointF direction(std::cos(a), std::sin(a));
        for (double o : outer) {
            const double bend = std::abs(std::remainder(o - a, 2 * M_PI));
            if (bend < best) {
                best = bend;
                const QPointF d = c + wider * QPointF(std::cos(o), std::sin(o)) - inner;
                direction = d / std::hypot(d.x(), d.y());
            }
        }
        // The projection away from this line's direction.
        const double p11 = 1 - direction.x() * direction.x(), p12 = -direction.x() * direction.y(),
                     p22 = 1 - direction.y() * direction.y();
        a11 += p11;
        a12 += p12;
        a22 += p22;
        b1 += p11 * inner.x() + p12 * inner.y();
        b2 += p12 * inner.x() + p22 * inner.y();
    }
    const double det = a11 * a22 - a12 * a12;
    if (!(std::abs(det) > 1e-6))
        return 0;
    const QPointF junction((a22 * b1 - a12 * b2) / det, (a11 * b2 - a12 * b1) / det);
    const QPointF off = junction - c;
    if (!(QPointF::dotProduct(off, off) <= radius * radius))
        return 0;
    const double across = std::cos(heading) * off.y() - std::sin(heading) * off.x();
    if (std::abs(across) < JunctionMargin)
        return 0;
    return across > 0 ? 1 : -1;
}

// The buffers grainsCrossed works in, kept by the walk's reader so that a
// walk with many stretches does not allocate them for each.
struct TGrainScratch
{
    std::vector<QPointF> Points;
    std::vector<char> Tube;
    std::vector<int> Label, Patch;
    std::vector<double> Dist;
    std::vector<char> Near;
};

// How many boundaries the walk crosses from sample `first` - 1 to `last` + 1
// (both off the map), read as the boundaries are drawn: a boundary is the
// middle of its band, where the grains on either side are equally near. Each
// point of the walk takes the grain nearest to it among the grains within
// `reach` of the walk; every change of that grain along the walk is one
// boundary crossed, and the samples (in the walk's own numbering) where
// each change falls are returned. A patch of grain smaller than
// MinGrainPixels is a hole in a band, not a grain. `touched` counts the
// places where the walk reached a boundary's middle and turned back without
// passing it. `closeBy`, when asked for, tells whether a grain the walk did
// not pass through still came within GrainMargin of being the nearest: a
// junction with that grain lies on the walk as far as the grains can tell.
// False when the neighbourhood is too large to read this way.
bool grainsCrossed(const TBoundaryMap &map, const TWalk &w, int first, int last, double reach,
                   TGrainScratch &scratch, std::vector<double> &crossed, int *touched = nullptr,
                   bool *closeBy = nullptr)
{
    crossed.clear();
    if (touched)
        *touched = 0;
    if (closeBy)
        *closeBy = false;
    std::vector<QPointF> &points = scratch.Points;
    points.clear();
    for (int i = first - 1; i <= last + 1; ++i)
        points.push_back(pointAt(w, i));
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const int r = int(std::ceil(reach)) + 1;
    const int x0 = int(std::floor(minX)) - r, y0 = int(std::floor(minY)) - r;
    const int bw = int(std::floor(maxX)) + r - x0 + 1, bh = int(std::floor(maxY)) + r - y0 + 1;
    if (double(bw) * bh > MaxGrainBox)
        return false;
    // The tube the walk's neighbourhood is read in: 0 outside, 1 on the map,
    // 2 off it (grain).
    std::vector<char> &tube = scratch.Tube;
    tube.assign(size_t(bw) * bh, 0);
    const int rr = int(std::ceil(reach));
    // Squared offsets of a point's square of pixels, by column and by row:
    // the same sums as working out each pixel's afresh, at a fraction of
    // the cost.
    const int side = 2 * rr + 1;
    std::vector<double> ex2(static_cast<size_t>(side)), ey2(static_cast<size_t>(side));
    auto offsets = [&](const QPointF &p, int px, int py) {
        for (int d = -rr; d <= rr; ++d) {
            const double ex = px + d + 0.5 - p.x(), ey = py + d + 0.5 - p.y();
            ex2[size_t(d + rr)] = ex * ex;
            ey2[size_t(d + rr)] = ey * ey;
        }
    };
    const double reach2 = reach * reach;
    for (const QPointF &p : points) {
        const int px = int(std::floor(p.x())), py = int(std::floor(p.y()));
        offsets(p, px, py);
        for (int dy = -rr; dy <= rr; ++dy) {
            const double ey = ey2[size_t(dy + rr)];
            char *row = &tube[size_t(py + dy - y0) * bw + (px - x0)];
            for (int dx = -rr; dx <= rr; ++dx)
                if (!row[dx] && !(ex2[size_t(dx + rr)] + ey > reach2))
                    row[dx] = map.At(px + dx, py + dy) ? 1 : 2;
        }
    }
    // Grains: patches of off-map pixels joined edge to edge, so that a
    // diagonal boundary line still parts them.
    std::vector<int> &label = scratch.Label;
    label.assign(tube.size(), -1);
    std::vector<int> &patch = scratch.Patch;
    int grains = 0;
    for (size_t start = 0; start < tube.size(); ++start) {
        if (tube[start] != 2 || label[start] != -1)
            continue;
        patch.assign(1, int(start));
        label[start] = grains;
        for (size_t k = 0; k < patch.size(); ++k) {
            const int i = patch[k], x = i % bw, y = i / bw;
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < bw ? i + 1 : -1, y > 0 ? i - bw : -1,
                                 y + 1 < bh ? i + bw : -1};
            for (int j : next)
                if (j >= 0 && tube[j] == 2 && label[j] == -1) {
                    label[j] = grains;
                    patch.push_back(j);
                }
        }
        if (int(patch.size()) < MinGrainPixels) {
            for (int i : patch)
                label[i] = -2; // a hole in a band, no grain of its own
        } else {
            ++grains;
        }
    }
    // Each point of the walk takes its nearest grain. Where the walk runs
    // along a boundary's middle it flickers between the grains on either
    // side, and close beside a junction it may touch a third grain's tip: a
    // visit to a grain that never came nearer than every other by
    // GrainMargin is not a grain the walk passed through - unless the walk
    // kept to that grain's side for GrazeLength, running along its edge of
    // the band rather than flickering across the middle.
    struct TRun
    {
        int Grain, First, Last;
        double Lead; // how much nearer this grain came than any other
    };
    std::vector<TRun> runs;
    const double none = 1e9;
    // With one grain or none, no point of the walk can change grain.
    if (grains < 2)
        return true;
    std::vector<double> &dist = scratch.Dist;
    dist.resize(static_cast<size_t>(grains));
    // The grains that came within GrainMargin of being the nearest.
    std::vector<char> &near = scratch.Near;
    near.assign(static_cast<size_t>(grains), 0);
    for (size_t k = 0; k < points.size(); ++k) {
        const QPointF &p = points[k];
        std::fill(dist.begin(), dist.end(), none);
        const int px = int(std::floor(p.x())), py = int(std::floor(p.y()));
        offsets(p, px, py);
        // The point's square, cut to the box.
        const int dxLo = std::max(-rr, x0 - px), dxHi = std::min(rr, x0 + bw - 1 - px);
        const int dyLo = std::max(-rr, y0 - py), dyHi = std::min(rr, y0 + bh - 1 - py);
        for (int dy = dyLo; dy <= dyHi; ++dy) {
            const double ey = ey2[size_t(dy + rr)];
            const int *row = &label[size_t(py + dy - y0) * bw + (px - x0)];
            // A row holds each grain as a run of pixels: its nearest pixel
            // is found along the run and stored once.
            for (int dx = dxLo; dx <= dxHi;) {
                const int l = row[dx];
                if (l < 0) {
                    ++dx;
                    continue;
                }
                double nearest = ex2[size_t(dx + rr)];
                for (++dx; dx <= dxHi && row[dx] == l; ++dx)
                    nearest = std::min(nearest, ex2[size_t(dx + rr)]);
                dist[l] = std::min(dist[l], nearest + ey);
            }
        }
        int best = -1;
        double second = none;
        for (int g = 0; g < grains; ++g) {
            if (!(dist[g] < none))
                continue;
            if (best < 0 || dist[g] < dist[best]) {
                if (best >= 0)
                    second = dist[best];
                best = g;
            } else {
                second = std::min(second, dist[g]);
            }
        }
        if (best < 0)
            continue;
        if (closeBy) {
            const double within = std::sqrt(dist[best]) + GrainMargin;
            for (int g = 0; g < grains; ++g)
                near[g] = near[g] || dist[g] < within * within;
        }
        const double lead = second < none ? std::sqrt(second) - std::sqrt(dist[best]) : reach;
        if (!runs.empty() && runs.back().Grain == best) {
            runs.back().Last = int(k);
            runs.back().Lead = std::max(runs.back().Lead, lead);
        } else {
            runs.push_back({best, int(k), int(k), lead});
        }
    }
    for (size_t i = 1; i + 1 < runs.size();) {
        if (runs[i].Lead >= GrainMargin || (runs[i].Last - runs[i].First) * w.Step >= GrazeLength) {
            ++i;
            continue;
        }
        if (runs[i - 1].Grain == runs[i + 1].Grain) {
            if (touched)
                ++*touched;
            runs[i - 1].Last = runs[i + 1].Last;
            runs[i - 1].Lead = std::max(runs[i - 1].Lead, runs[i + 1].Lead);
            runs.erase(runs.begin() + long(i), runs.begin() + long(i) + 2);
            i = std::max<size_t>(1, i - 1);
        } else {
            runs.erase(runs.begin() + long(i));
        }
    }
    for (size_t i = 1; i < runs.size(); ++i)
        crossed.push_back(first - 1 + 0.5 * (runs[i - 1].Last + runs[i].First));
    if (closeBy)
        for (int g = 0; g < grains && !*closeBy; ++g)
            *closeBy = near[g]
                       && std::none_of(runs.begin(), runs.end(), [g](const TRun &r) { return r.Grain == g; });
    return true;
}

// The boundaries that leave a band `reach` wide on each side of the
// segment a-b, rounded at its ends: per boundary, +1 when it leaves on the
// left of a->b, -1 on the right, 0 beyond an end along the segment.
std::vector<int> bandArms(const TBoundaryMap &map, const QPointF &a, const QPointF &b, double reach)
{
    const double length = QLineF(a, b).length();
    const QPointF d = length > 0 ? (b - a) / length : QPointF(1, 0);
    const QPointF left(-d.y(), d.x());
    struct TSample
    {
        bool On;
        int Side;
    };
    std::vector<TSample> outline;
    const int along = std::max(1, int(std::ceil(length / Step)));
    const int around = std::max(12, int(std::ceil(M_PI * reach / Step)));
    const double alongEnd = qDegreesToRadians(20.0);
    auto cap = [&](const QPointF &centre, const QPointF &from, const QPointF &out, int fromSide) {
        for (int i = 1; i < around; ++i) {
            const double phi = M_PI * i / around;
            const QPointF p = centre + reach * (std::cos(phi) * from + std::sin(phi) * out);
            const int side = std::abs(phi - M_PI / 2) < alongEnd ? 0 : (phi < M_PI / 2 ? fromSide : -fromSide);
            outline.push_back({onMap(map, p), side});
        }
    };
    for (int i = 0; i <= along; ++i)
        outline.push_back({onMap(map, a + reach * left + d * (length * i / along)), 1});
    cap(b, left, d, 1);
    for (int i = 0; i <= along; ++i)
        outline.push_back({onMap(map, b - reach * left - d * (length * i / along)), -1});
    cap(a, -left, -d, -1);
    std::vector<int> arms;
    const int m = int(outline.size());
    int start = 0;
    while (start < m && outline[start].On)
        ++start;
    if (start == m)
        return arms;
    for (int k = 1; k <= m; ++k) {
        if (!outline[(start + k) % m].On)
            continue;
        int len = 0;
        while (len < m && outline[(start + k + len) % m].On)
            ++len;
        arms.push_back(outline[(start + k + len / 2) % m].Side);
        k += len;
    }
    return arms;
}

struct TStretch
{
    int First, Last; // samples, Last may pass the end of a periodic walk
};

// Whether no stretch but stretch k has its middle within `radius` + 1 of
// stretch k's middle, along a walk of n samples `step` apart.
bool clearOfOthers(const std::vector<TStretch> &stretches, const std::vector<double> &centres, size_t k, int n,
                   bool periodic, double step, double radius)
{
    for (size_t j = 0; j < stretches.size(); ++j) {
        double apart = std::abs(centres[j] - centres[k]);
        if (periodic)
            apart = std::min(apart, n - apart);
        if (j != k && apart * step < radius + 1)
            return false;
    }
    return true;
}

// Whether a boundary that meets the ring of `radius` around c on one side
// of the pattern (heading `heading`) only is met again on both sides by one
// of GapRings wider rings, each JunctionRingStep beyond the last, as a
// boundary going on is, and no more than three times, as a crowd of
// boundaries is not. `clear(r)` says whether a ring of radius r keeps off
// the pattern's other stretches; the rings stop where it does not.
template <typename TClear>
bool goesOnBeyondGap(const TBoundaryMap &map, const QPointF &c, double heading, double radius, TClear clear)
{
    for (int step = 1; step <= GapRings; ++step) {
        const double wider = radius + step * JunctionRingStep;
        if (!clear(wider))
            return false;
        double left = 0, right = 0;
        for (double a : ringArcs(map, c, wider)) {
            const double rel = std::remainder(a - heading, 2 * M_PI);
            if (std::min(std::abs(rel), M_PI - std::abs(rel)) < qDegreesToRadians(20.0)) {
                left += 0.5;
                right += 0.5;
            } else {
                (rel > 0 ? left : right) += 1;
            }
        }
        if (left >= 1 && right >= 1 && left + right <= 3)
            return true;
    }
    return false;
}

struct TWalkResult
{
    QVector<TMark> Crossings;
    bool StartOnBoundary = false;
    bool EndOnBoundary = false;
};

TWalkResult crossingsOf(const TBoundaryMap &map, const TWalk &w)
{
    TWalkResult result;
    const int n = int(w.On.size());
    int start = 0;
    if (w.Periodic) {
        while (start < n && w.On[start])
            ++start;
        if (start == n)
            return result; // the whole circle on one boundary
    }
    // A line of no length walks with no step; its gap is one sample, and a
    // step tiny beside MergeGap must not overflow the count.
    const double gapSamples = w.Step > 0 ? std::ceil(MergeGap / w.Step) : 1;
    const int gap = int(std::clamp(gapSamples, 1.0, double(std::max(1, n))));
    std::vector<TStretch> stretches;
    for (int k = 0; k < n; ++k) {
        const int i = start + k;
        if (!w.On[i % n])
            continue;
        int last = i;
        for (;;) {
            int e = last + 1;
            while (e < start + n && w.On[e % n])
                ++e;
            last = e - 1;
            int g = e;
            while (g < start + n && g - e < gap && !w.On[g % n])
                ++g;
            if (g < start + n && g - e < gap && w.On[g % n])
                last = g;
            else
                break;
        }
        stretches.push_back({i, last});
        k = last - start;
    }
    // The expected intercept, from the spacing of the stretches, keeps the
    // rings off the neighbouring grains' boundaries.
    std::vector<double> centres;
    for (const TStretch &s : stretches)
        centres.push_back(0.5 * (s.First + s.Last));
    double spacing = n * w.Step;
    if (centres.size() >= 2) {
        std::vector<double> gaps;
        for (size_t i = 1; i < centres.size(); ++i)
            gaps.push_back((centres[i] - centres[i - 1]) * w.Step);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        spacing = gaps[gaps.size() / 2];
    }
    const double maxRadius = std::clamp(0.45 * spacing, 4.0, 12.0);
    TGrainScratch scratch;

    for (size_t k = 0; k < stretches.size(); ++k) {
        const TStretch &s = stretches[k];
        if (!w.Periodic && (s.First == 0 || s.Last == n - 1)) {
            result.StartOnBoundary = result.StartOnBoundary || s.First == 0;
            result.EndOnBoundary = result.EndOnBoundary || s.Last == n - 1;
            continue;
        }
        const double mid = centres[k];
        const QPointF c = pointAt(w, mid);
        const double width = (s.Last - s.First + 1) * w.Step;
        double radius = std::clamp(0.5 * width + 3, 4.0, maxRadius);
        const bool banded = 0.5 * width + 3 > maxRadius;
        // Another stretch within the ring (or the band): its boundary's arcs
        // are on the ring too, and each stretch is simply one crossing.
        bool crowded = false;
        for (size_t j = 0; j < stretches.size(); ++j) {
            if (j == k)
                continue;
            double apart = std::abs(centres[j] - mid);
            if (w.Periodic)
                apart = std::min(apart, n - apart);
            crowded = crowded || apart * w.Step < radius + 1;
            if (banded) {
                // The gap between the two stretches, either way round.
                int gap = std::min(std::abs(stretches[j].First - s.Last), std::abs(s.First - stretches[j].Last));
                if (w.Periodic)
                    gap = std::min({gap, std::abs(stretches[j].First + n - s.Last),
                                    std::abs(s.First + n - stretches[j].Last)});
                crowded = crowded || gap * w.Step < BandReach + 1;
            }
        }
        const QPointF before = pointAt(w, mid - 1), after = pointAt(w, mid + 1);
        const double heading = std::atan2(after.y() - before.y(), after.x() - before.x());
        // A stretch too long for a ring that keeps off the neighbouring
        // grains: the pattern ran along a boundary, and the boundaries that
        // meet it at both ends are found around a band along the stretch.
        std::vector<double> arcs = banded ? std::vector<double>() : ringArcs(map, c, radius);
        // A boundary that goes on crosses the wider rings too. Where the ring
        // meets the map more than three times but two wider rings, one
        // beyond the other, only three times each, the rest were no
        // boundaries going on - the ragged edge of an etch blob over a
        // junction, a fragment - and three boundaries meet there, read on
        // the nearer of the two.
        for (int step = 1; step <= WiderRings && arcs.size() > 3 && !crowded; ++step) {
            const double wider = radius + step * JunctionRingStep, beyond = wider + JunctionRingStep;
            bool clear = true;
            for (size_t j = 0; j < stretches.size() && clear; ++j) {
                double apart = std::abs(centres[j] - mid);
                if (w.Periodic)
                    apart = std::min(apart, n - apart);
                clear = j == k || apart * w.Step >= beyond + 1;
            }
            if (!clear)
                break;
            std::vector<double> outer = ringArcs(map, c, wider);
            if (outer.size() == 3 && ringArcs(map, c, beyond).size() == 3) {
                arcs = std::move(outer);
                radius = wider;
            }
        }
        // Which side of the pattern each boundary leaves the ring on; one
        // that leaves along the pattern counts half to each.
        double left = 0, right = 0;
        int along = 0;
        if (banded) {
            for (int side : bandArms(map, pointAt(w, s.First), pointAt(w, s.Last), BandReach)) {
                along += side == 0;
                left += side > 0 ? 1 : side == 0 ? 0.5 : 0;
                right += side < 0 ? 1 : side == 0 ? 0.5 : 0;
            }
        }
        for (double a : arcs) {
            const double rel = std::remainder(a - heading, 2 * M_PI);
            const double off = std::min(std::abs(rel), M_PI - std::abs(rel));
            along += off < qDegreesToRadians(AlongAngle);
            if (off < qDegreesToRadians(20.0)) {
                left += 0.5;
                right += 0.5;
            } else if (rel > 0) {
                left += 1;
            } else {
                right += 1;
            }
        }
        // A faint boundary's map often breaks off a few pixels from the
        // pattern, and the ring meets it on one side only. Where wider rings
        // meet it again on both sides of the pattern, it goes on through the
        // stretch; the end of a scratch or a speck's tail does not.
        if (left + right < 2 && arcs.size() == 1 && !crowded && !banded
            && goesOnBeyondGap(map, c, heading, radius, [&](double wider) {
                   return clearOfOthers(stretches, centres, k, n, w.Periodic, w.Step, wider);
               })) {
            result.Crossings.append({c, 1});
            continue;
        }
        if (left + right < 2)
            continue; // a speck, or a fragment's end: no boundary goes on
        // A pattern that runs into a boundary's band and out again on the
        // side it came from crossed the boundary an even number of times. A
        // line has not crossed it. A circle may have cut it twice, as close
        // together as the band is wide: it did where it passed the band's
        // middle and came back, read from the grains on either side.
        std::vector<double> crossed;
        // The grains along this stretch are read at most once, however many
        // of the rules below ask.
        bool grainsRead = false, grainsOk = false, grainsCloseBy = false;
        int grainsTouched = 0;
        std::vector<double> grainsCrossings;
        auto readGrains = [&](std::vector<double> &out, int *touched, bool *closeBy) {
            if (!grainsRead) {
                grainsOk = grainsCrossed(map, w, s.First, s.Last, GrainReach, scratch, grainsCrossings,
                                         &grainsTouched, &grainsCloseBy);
                grainsRead = true;
            }
            out = grainsCrossings;
            if (touched)
                *touched = grainsTouched;
            if (closeBy)
                *closeBy = grainsCloseBy;
            return grainsOk;
        };
        if ((width >= GrazeLength || along >= 2 || left == 0 || right == 0)
            && sameGrain(map, pointAt(w, s.First - 1), pointAt(w, s.Last + 1), SideReach)) {
            if (!w.Periodic)
                continue;
            int touched = 0;
            if (!crowded && readGrains(crossed, &touched, nullptr)) {
                for (double at : crossed)
                    result.Crossings.append({pointAt(w, at), 1});
                // Reaching the middle without passing it is touching the
                // boundary: a tangent, 1.
                if (crossed.empty() && touched > 0)
                    result.Crossings.append({c, 1});
                continue;
            }
        }

        // Boundaries that meet inside the ring: the pattern crosses those
        // that leave on the side away from where they meet. Where they meet
        // is found from the boundaries' own directions; when it lies on the
        // pattern itself, either side is as likely, which for three
        // boundaries is the rule for a triple point, 1.5. Two at most on a
        // ring: more arcs than four are a crowd. Along a band, the pattern
        // may pass two junctions and cross a boundary at each.
        double weight = 1;
        if (!crowded && left > 0 && right > 0)
            weight = std::clamp(std::round(left + right) / 2, 1.0, banded ? 3.0 : 2.0);
        if (weight == 1.5 && arcs.size() == 3 && std::abs(left - right) == 1) {
            const int side = junctionSide(map, c, heading, radius, arcs);
            if (side != 0)
                weight = (side > 0) == (left == 1) ? 2 : 1;
        }
        // Along a band the arms around it are many and close together; the
        // grains the walk passes through say how many boundaries it crossed.
        // One crossing with a third grain close by is a triple point, 1.5.
        bool closeBy = true;
        if (banded && readGrains(crossed, nullptr, &closeBy) && !crossed.empty()) {
            const double each = crossed.size() == 1 && closeBy ? 1.5 : 1.0;
            for (double at : crossed)
                result.Crossings.append({pointAt(w, at), each});
            continue;
        }
        // A junction too close to the pattern to place keeps the triple
        // point's 1.5, unless the walk is seen to pass through the grain
        // between the two boundaries on one side: then it crossed both.
        if (weight == 1.5 && readGrains(crossed, nullptr, &closeBy) && crossed.size() == 2) {
            for (double at : crossed)
                result.Crossings.append({pointAt(w, at), 1});
            continue;
        }
        // The walk passed from one grain straight into another, and the
        // third grain never came within GrainMargin of being the nearer: the
        // junction lies off the walk on the far side, one boundary crossed.
        if (weight == 1.5 && crossed.size() == 1 && !closeBy) {
            result.Crossings.append({pointAt(w, crossed[0]), 1});
            continue;
        }
        if (weight == 1.5 || weight == 2.5) {
            for (int i = 0; i + 1.5 < weight; ++i)
                result.Crossings.append({c, 1});
            result.Crossings.append({c, 1.5});
        } else {
            // Two crossings where two boundaries nearly meet: the map holds
            // them as one stretch, so both are marked in its middle.
            for (int i = 0; i < int(weight); ++i)
                result.Crossings.append({c, 1});
        }
    }
    return result;
}

} // namespace

QVector<TMark> SuggestIntercepts(const TBoundaryMap &map, const TTestPattern &pattern)
{
    QVector<TMark> marks;
    if (map.IsNull())
        return marks;
    if (pattern.Kind == TPatternKind::Circles) {
        for (const TPatternCircle &circle : pattern.Circles) {
            if (!(circle.Radius > 0) || !std::isfinite(circle.Radius) || !std::isfinite(circle.Centre.x())
                || !std::isfinite(circle.Centre.y()))
                continue;
            marks += crossingsOf(map, walkCircle(map, circle)).Crossings;
        }
        return marks;
    }
    for (const QLineF &line : pattern.Lines) {
        if (!std::isfinite(line.x1()) || !std::isfinite(line.y1()) || !std::isfinite(line.x2())
            || !std::isfinite(line.y2()))
            continue;
        const TWalkResult r = crossingsOf(map, walkLine(map, line));
        if (r.StartOnBoundary)
            marks.append({line.p1(), 0.5});
        marks += r.Crossings;
        if (r.EndOnBoundary)
            marks.append({line.p2(), 0.5});
    }
    return marks;
}

QVector<TMark> SuggestIntercepts(const QImage &image, const TTestPattern &pattern, const TSuggestOptions &options)
{
    if (image.isNull())
        return {};
    // Only the pattern's neighbourhood: the rings reach 12 pixels beyond it,
    // the filters a few more. Parts that are not numbers are left out here
    // as they are in the walk.
    const double big = 1e9;
    double x0 = big, y0 = big, x1 = -big, y1 = -big;
    auto take = [&](double xa, double ya, double xb, double yb) {
        if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(xb) || !std::isfinite(yb))
            return;
        x0 = std::min(x0, std::min(xa, xb));
        y0 = std::min(y0, std::min(ya, yb));
        x1 = std::max(x1, std::max(xa, xb));
        y1 = std::max(y1, std::max(ya, yb));
    };
    if (pattern.Kind == TPatternKind::Circles) {
        for (const TPatternCircle &c : pattern.Circles)
            if (c.Radius > 0)
                take(c.Centre.x() - c.Radius, c.Centre.y() - c.Radius, c.Centre.x() + c.Radius,
                     c.Centre.y() + c.Radius);
    } else {
        for (const QLineF &l : pattern.Lines)
            take(l.x1(), l.y1(), l.x2(), l.y2());
    }
    if (x0 > x1 || y0 > y1)
        return {};
    const int margin = 24;
    auto held = [&](double v, int limit) { return int(std::clamp(v, -1.0 * margin, double(limit + margin))); };
    const QRect area = QRect(QPoint(held(std::floor(x0), image.width()) - margin,
                                    held(std::floor(y0), image.height()) - margin),
                             QPoint(held(std::ceil(x1), image.width()) + margin,
                                    held(std::ceil(y1), image.height()) + margin))
                           .intersected(image.rect());
    if (area.isEmpty())
        return {};
    return SuggestIntercepts(TBoundaryMap(image, options, area), pattern);
}
