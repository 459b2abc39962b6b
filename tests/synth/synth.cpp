/*
 * Builds a synthetic grain micrograph whose grain boundaries are known exactly, so measurements
 * taken from the image can be checked against ground truth. Grain centres, either thrown at random
 * with a minimum spacing or supplied by the caller, define a Voronoi tessellation. build() indexes
 * the centres in a bucket grid, then renders the grains and their boundary bands, pits, etch
 * clusters, scratches, blur, uneven lighting, noise and burned-in annotations before writing the
 * QImage. The query methods (GrainAt, OnBoundary, DistanceToBoundary, Crossings, ExpectedMarks,
 * CrossingCount) read the same centres, bucket grid and annotation rectangles. Because build()
 * fills those, every query depends on it having run.
 */
#include "synth.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The standard fixes mt19937's output but not what its distributions make of
// it, so the conversions are ours and the images are the same everywhere.
class TRandom
{
public:
    // The same seed always yields the same sequence, which is what makes a given TSynthParams
    // reproduce its image.
    explicit TRandom(quint32 seed) : m_engine(seed) {}
    // Keeps the top 24 bits of each 32-bit draw and scales them by 2^-24, so values are multiples
    // of 1/16777216 up to 1 - 2^-24 and never reach 1.
    double Uniform() { return (m_engine() >> 8) * (1.0 / 16777216.0); } // [0, 1)
    // Box-Muller transform: each pair of uniforms gives two independent normals. The sine one is
    // cached and returned by the next call, so only every other call consumes draws.
    double Normal()
    {
        if (m_haveSpare) {
            m_haveSpare = false;
            return m_spare;
        }
        double u = 0;
        // Uniform() returns exactly 0 whenever the engine's output is below 256, and log(0) is
        // infinite, so such draws are redrawn.
        while (u <= 0)
            u = Uniform();
        const double v = Uniform();
        const double r = std::sqrt(-2 * std::log(u));
        m_spare = r * std::sin(2 * M_PI * v);
        m_haveSpare = true;
        return r * std::cos(2 * M_PI * v);
    }

private:
    std::mt19937 m_engine;
    bool m_haveSpare = false;
    double m_spare = 0;
};

// Squared distance is enough for every nearest-centre comparison and avoids a square root per
// candidate.
double dist2(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Distance from p to the bisector of s (p's grain) and q.
double bisectorDistance(const QPointF &p, const QPointF &s, const QPointF &q)
{
    // Positive on s's side of the bisector. Example: s=(0,0), q=(10,0), p=(2,0) gives (64-4)/20 =
    // 3, and the bisector x=5 is indeed 3 away.
    const double qs = std::sqrt(dist2(q, s));
    // Coincident centres have no bisector. Infinity keeps such a pair from ever being picked as
    // the nearest boundary.
    if (qs <= 0)
        return std::numeric_limits<double>::infinity();
    return (dist2(p, q) - dist2(p, s)) / (2 * qs);
}

// Separable Gaussian: a horizontal pass then a vertical pass, with edge pixels repeated through
// the clamp. Example: sigma 1.2 gives radius ceil(3.6) = 4, so 9 taps. A sigma of zero or less
// leaves the image untouched.
void gaussianBlur(std::vector<float> &img, int w, int h, double sigma)
{
    if (sigma <= 0)
        return;
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[i + radius] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    // Normalising the kernel to sum 1 keeps flat regions at their grey level.
    for (float &v : k)
        v = float(v / sum);

    // One scratch buffer sized for the longer side serves both the rows and the columns.
    std::vector<float> line(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        float *row = &img[size_t(y) * w];
        // Each row is copied out first because results are written back in place, and later taps
        // must still see the unblurred values.
        std::copy(row, row + w, line.begin());
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[i + radius] * line[std::clamp(x + i, 0, w - 1)];
            row[x] = acc;
        }
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[y] = img[size_t(y) * w + x];
        for (int y = 0; y < h; ++y) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[i + radius] * line[std::clamp(y + i, 0, h - 1)];
            img[size_t(y) * w + x] = acc;
        }
    }
}

// A 5 x 7 pixel font for the few characters burned-in labels use; each row
// is five bits, the leftmost the highest.
struct TGlyph
{
    char C;
    quint8 Rows[7];
};
// drawText looks glyphs up by a linear scan of this table. A character missing from it draws
// nothing but still takes up its advance.
const TGlyph Glyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},   {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {30, 1, 1, 14, 1, 1, 30}},     {'4', {2, 6, 10, 18, 31, 2, 2}},  {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},    {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'u', {0, 0, 17, 17, 17, 19, 13}}, {'m', {0, 0, 26, 21, 21, 21, 21}},
    {'k', {16, 16, 18, 20, 24, 20, 18}}, {'V', {17, 17, 17, 17, 17, 10, 4}}, {'x', {0, 0, 17, 10, 4, 10, 17}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'D', {28, 18, 17, 17, 17, 18, 28}}, {'.', {0, 0, 0, 0, 0, 12, 12}},
};

// Draws text with the font above, scale image pixels to a font pixel, its
// top-left corner at (x, y); returns the rectangle it covers.
QRect drawText(std::vector<float> &img, int w, int h, int x, int y, int scale, const char *text, float value)
{
    int cx = x;
    // Each character advances 6 * scale: five font columns plus one blank column.
    for (const char *t = text; *t; ++t, cx += 6 * scale) {
        const TGlyph *glyph = nullptr;
        // The scan has no break, so if a character were listed twice its last entry would be used.
        for (const TGlyph &g : Glyphs)
            if (g.C == *t)
                glyph = &g;
        if (!glyph)
            continue;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (glyph->Rows[r] & (16 >> c))
                    for (int yy = 0; yy < scale; ++yy)
                        for (int xx = 0; xx < scale; ++xx) {
                            const int px = cx + c * scale + xx, py = y + r * scale + yy;
                            // Clipped per pixel, so text may run past the image edges.
                            if (px >= 0 && px < w && py >= 0 && py < h)
                                img[size_t(py) * w + px] = value;
                        }
    }
    // The width drops the trailing blank column. Example: "50 um" at scale 1 advances 30, so the
    // width is 29 and the height 7. The rectangle itself is not clipped to the image.
    return QRect(x, y, cx - x - scale, 7 * scale);
}

void fillRect(std::vector<float> &img, int w, int h, const QRect &r, float value)
{
    // QRect's right() and bottom() are inclusive, and both ends are clamped to the image.
    for (int y = std::max(0, r.top()); y <= std::min(h - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(w - 1, r.right()); ++x)
            img[size_t(y) * w + x] = value;
}

} // namespace

TSynthMicrograph::TSynthMicrograph(const TSynthParams &params) : m_params(params)
{
    TRandom random(params.Seed);
    const int w = std::max(1, params.Width), h = std::max(1, params.Height);
    const double area = double(w) * h;
    // Example: 640x480 with GrainCount 300 gives side = sqrt(307200/300) = 32. With no grain
    // count, the mean diameter is used, floored at 2.
    const double side = params.GrainCount > 0 ? std::sqrt(area / params.GrainCount)
                                              : std::max(2.0, params.MeanGrainDiameter);
    // Centres thrown at random but never closer than 0.7 of the grain
    // diameter (a hard-core process): the cells then have the narrow spread of
    // sizes and the few very short edges of an annealed, equiaxed structure,
    // where independent points would give slivers and a jittered grid
    // near-fourfold corners.
    const int target = std::max(1, int(std::lround(area / (side * side))));
    const double minGap = 0.7 * side;
    // The cell's diagonal equals minGap, so two accepted centres can never share a cell, and one
    // index per cell is enough. Example: side 32 gives minGap 22.4 and cell of about 15.84.
    const double cell = minGap / M_SQRT2; // at most one centre per cell
    const int gw = int(w / cell) + 1, gh = int(h / cell) + 1;
    std::vector<int> grid(size_t(gw) * gh, -1);
    // Dart throwing with at most 50 tries per wanted centre. Once the space is crowded the loop
    // can end with fewer than target centres.
    for (long attempt = 0; attempt < 50L * target && m_centres.size() < target; ++attempt) {
        const QPointF c(random.Uniform() * w, random.Uniform() * h);
        const int cx = int(c.x() / cell), cy = int(c.y() / cell);
        bool free = true;
        // A conflicting centre lies within minGap, which is at most ceil(sqrt 2) = 2 cells away,
        // so checking the 5x5 block of cells suffices.
        for (int y = std::max(0, cy - 2); free && y <= std::min(gh - 1, cy + 2); ++y)
            for (int x = std::max(0, cx - 2); free && x <= std::min(gw - 1, cx + 2); ++x) {
                const int i = grid[size_t(y) * gw + x];
                free = i < 0 || dist2(c, m_centres[i]) >= minGap * minGap;
            }
        if (free) {
            grid[size_t(cy) * gw + cx] = int(m_centres.size());
            m_centres.append(c);
        }
    }
    build();
}

// Supplied centres are taken as they are: there is no spacing check, and they may lie outside the
// image, which buildIndex allows for.
TSynthMicrograph::TSynthMicrograph(const TSynthParams &params, const QVector<QPointF> &grainCentres)
    : m_params(params), m_centres(grainCentres)
{
    build();
}

void TSynthMicrograph::buildIndex()
{
    // The indexed region starts as the image rectangle and grows to include any centre outside it,
    // so every centre falls in some bucket.
    double x0 = 0, y0 = 0, x1 = std::max(1, m_params.Width), y1 = std::max(1, m_params.Height);
    for (const QPointF &c : m_centres) {
        x0 = std::min(x0, c.x());
        y0 = std::min(y0, c.y());
        x1 = std::max(x1, c.x());
        y1 = std::max(y1, c.y());
    }
    const int n = std::max(1, int(m_centres.size()));
    // Buckets are sized for about one centre each. Example: 640x480 with 300 centres gives m_cell
    // 32, 21 columns and 16 rows. The cell never goes below 1.
    m_cell = std::max(1.0, std::sqrt((x1 - x0) * (y1 - y0) / n));
    m_cols = int((x1 - x0) / m_cell) + 1;
    m_rows = int((y1 - y0) / m_cell) + 1;
    m_buckets.assign(size_t(m_cols) * m_rows, {});
    m_gridOrigin = QPointF(x0, y0);
    for (int i = 0; i < m_centres.size(); ++i) {
        // The clamp keeps a centre sitting exactly on the far bound inside the last column or row.
        const int cx = std::clamp(int((m_centres[i].x() - x0) / m_cell), 0, m_cols - 1);
        const int cy = std::clamp(int((m_centres[i].y() - y0) / m_cell), 0, m_rows - 1);
        m_buckets[size_t(cy) * m_cols + cx].push_back(i);
    }
}

// Returns the index of the nearest centre, or -1 when there are none. Points outside the bucket
// grid are compared against every centre directly.
int TSynthMicrograph::nearest(const QPointF &p) const
{
    if (m_centres.isEmpty())
        return -1;
    const double fx = (p.x() - m_gridOrigin.x()) / m_cell, fy = (p.y() - m_gridOrigin.y()) / m_cell;
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    if (fx < 0 || fy < 0 || fx >= m_cols || fy >= m_rows) {
        for (int i = 0; i < m_centres.size(); ++i) {
            const double d = dist2(p, m_centres[i]);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }
    const int px = int(fx), py = int(fy);
    // Enough rings to cover the whole grid, so the search always reaches every bucket if it has
    // to.
    const int maxRing = std::max(m_cols, m_rows);
    for (int ring = 0; ring <= maxRing; ++ring) {
        for (int y = std::max(0, py - ring); y <= std::min(m_rows - 1, py + ring); ++y) {
            for (int x = std::max(0, px - ring); x <= std::min(m_cols - 1, px + ring); ++x) {
                // Only the cells on the ring's border are visited, since the inner cells were
                // searched on earlier rings.
                if (std::max(std::abs(x - px), std::abs(y - py)) != ring)
                    continue;
                for (int i : m_buckets[size_t(y) * m_cols + x]) {
                    const double d = dist2(p, m_centres[i]);
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
            }
        }
        // Every centre beyond this ring is at least ring * cell away.
        const double reach = ring * m_cell;
        // A centre in ring ring+1 or beyond is at least ring * m_cell away, because p lies inside
        // its own cell. Once the best distance is within that bound, nothing further out can win.
        // On a tie, the first centre found is kept.
        if (best >= 0 && bestD <= reach * reach)
            break;
    }
    return best;
}

// Clears out, then collects every centre within radius (inclusive) from the buckets overlapping
// the square around p. Passing the same vector in again reuses its storage.
void TSynthMicrograph::within(const QPointF &p, double radius, std::vector<int> &out) const
{
    out.clear();
    const double r2 = radius * radius;
    const int xa = std::max(0, int(std::floor((p.x() - radius - m_gridOrigin.x()) / m_cell)));
    const int xb = std::min(m_cols - 1, int(std::floor((p.x() + radius - m_gridOrigin.x()) / m_cell)));
    const int ya = std::max(0, int(std::floor((p.y() - radius - m_gridOrigin.y()) / m_cell)));
    const int yb = std::min(m_rows - 1, int(std::floor((p.y() + radius - m_gridOrigin.y()) / m_cell)));
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x)
            for (int i : m_buckets[size_t(y) * m_cols + x])
                if (dist2(p, m_centres[i]) <= r2)
                    out.push_back(i);
}

double TSynthMicrograph::DistanceToBoundary(const QPointF &p) const { return nearestBoundary(p, nullptr); }

// Returns the distance from p to the nearest bisector between p's own grain and any other grain,
// and reports that grain through across when it is given. Returns infinity when there are fewer
// than two centres.
double TSynthMicrograph::nearestBoundary(const QPointF &p, int *across) const
{
    const int s = nearest(p);
    if (s < 0 || m_centres.size() < 2)
        return std::numeric_limits<double>::infinity();
    const double ds = std::sqrt(dist2(p, m_centres[s]));
    // A centre q can only be nearer than `best` if |pq| - |ps| < 2 best, so
    // widen the search until the bound covers what was found.
    double reach = 2 * m_cell;
    std::vector<int> near;
    for (;;) {
        within(p, ds + reach, near);
        double best = std::numeric_limits<double>::infinity();
        for (int q : near) {
            // For the grain itself d equals best, which is never less than best, so s cannot be
            // chosen.
            const double d = q != s ? bisectorDistance(p, m_centres[s], m_centres[q]) : best;
            if (d < best) {
                best = d;
                if (across)
                    *across = q;
            }
        }
        // Ends either when the bound shows nothing outside the searched radius can be nearer, or
        // when every centre has been examined.
        if (best <= reach / 2 || int(near.size()) >= m_centres.size())
            return best;
        // The next pass widens the search just enough to cover the best found so far.
        reach = 2 * best;
    }
}

int TSynthMicrograph::GrainAt(const QPointF &p) const { return nearest(p); }

// Uses the same per-pair width that build() draws, so a point reported as on the boundary lies
// inside that pair's band. Contrast and fade are ignored here.
bool TSynthMicrograph::OnBoundary(const QPointF &p) const
{
    int q = -1;
    const double d = nearestBoundary(p, &q);
    return q >= 0 && d <= BoundaryWidthOf(nearest(p), q) / 2;
}

// A uniform number in [0, 1) for the boundary between grains a and b,
// whichever way round they are named.
double TSynthMicrograph::pairUniform(int a, int b, quint32 salt) const
{
    // The smaller index goes in the high half, so (a, b) and (b, a) build the same key. The seed
    // and salt are then mixed in, and the shift-multiply rounds scatter the bits so neighbouring
    // pairs get unrelated values.
    quint64 k = (quint64(quint32(std::min(a, b))) << 32) | quint32(std::max(a, b));
    k ^= quint64(m_params.Seed) * 0x9E3779B97F4A7C15ull + salt;
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    // The top 53 bits scaled by 2^-53 give a double in [0, 1).
    return (k >> 11) * (1.0 / 9007199254740992.0);
}

double TSynthMicrograph::BoundaryWidthOf(int a, int b) const
{
    // hi is never below lo, so when the maximum does not exceed the minimum every boundary gets
    // exactly BoundaryWidth. Example: 2 and 4 with a uniform of 0.25 gives 2.5.
    const double lo = m_params.BoundaryWidth, hi = std::max(lo, m_params.BoundaryWidthMax);
    return lo + (hi - lo) * pairUniform(a, b, 1);
}

double TSynthMicrograph::BoundaryContrastOf(int a, int b) const
{
    // Contrast runs from the clamped minimum up to, but not including, 1. A different salt from
    // the width's keeps the two values unrelated.
    const double lo = std::clamp(m_params.BoundaryContrastMin, 0.0, 1.0);
    return lo + (1 - lo) * pairUniform(a, b, 2);
}

// Returns 1 when no waves were set up, which build() only does when FadeFloor is below 1. Example:
// a wave sum of 0 gives t = 0.5, so with a floor of 0.3 the fade is 0.65.
double TSynthMicrograph::FadeAt(const QPointF &p) const
{
    if (m_fade.empty())
        return 1;
    double s = 0;
    for (const auto &wave : m_fade)
        s += std::sin(wave[0] * p.x() + wave[1] * p.y() + wave[2]);
    // The sum of three waves lies mostly within +-1.5; stretched so that a
    // boundary spends a share of its length at the floor.
    const double t = std::clamp(0.5 + s / 2, 0.0, 1.0);
    const double floor = std::clamp(m_params.FadeFloor, 0.0, 1.0);
    return floor + (1 - floor) * t;
}

// m_annotations is only filled at the end of build(), after rendering, so annotations never affect
// the grain image beneath them.
bool TSynthMicrograph::InAnnotation(const QPointF &p) const
{
    for (const QRectF &r : m_annotations)
        if (r.contains(p))
            return true;
    return false;
}

// The triple points are the circumcentres of three grain centres that no
// other centre is nearer to; a share of them gets an etch cluster.
void TSynthMicrograph::findClusters(quint32 seed)
{
    // Needs a positive percentage and at least three centres to form a triangle.
    if (m_params.ClusterPercent <= 0 || m_centres.size() < 3)
        return;
    TRandom random(seed);
    std::vector<int> near;
    for (int s = 0; s < m_centres.size(); ++s) {
        // Candidate triangles are formed only from centres within 2.5 bucket cells of s.
        within(m_centres[s], 2.5 * m_cell, near);
        for (size_t i = 0; i < near.size(); ++i) {
            for (size_t j = i + 1; j < near.size(); ++j) {
                const int q = near[i], r = near[j];
                // Requiring s to be the lowest index means each triangle is examined once, from
                // its first member.
                if (!(s < q && s < r))
                    continue;
                const QPointF a = m_centres[s], b = m_centres[q], c = m_centres[r];
                const double d = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
                // d is zero for three collinear centres, which have no circumcentre.
                if (std::abs(d) < 1e-9)
                    continue;
                const double a2 = dist2(a, QPointF()), b2 = dist2(b, QPointF()), c2 = dist2(c, QPointF());
                const QPointF o((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                                (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
                // Junctions outside the image are dropped.
                if (o.x() < 0 || o.y() < 0 || o.x() > m_params.Width || o.y() > m_params.Height)
                    continue;
                const double radius = std::sqrt(dist2(o, a));
                const int n = nearest(o);
                // If another centre lies strictly inside the circumcircle, the point is not a
                // vertex of the tessellation.
                if (std::sqrt(dist2(o, m_centres[n])) < radius - 1e-6)
                    continue;
                // Each junction that qualifies is kept with probability ClusterPercent / 100.
                if (random.Uniform() * 100 < m_params.ClusterPercent)
                    m_clusters.append(o);
            }
        }
    }
}

void TSynthMicrograph::drawPolishingScratches(std::vector<float> &img, int w, int h) const
{
    const TSynthParams &P = m_params;
    // This stream is separate from build()'s, so the scratch draws do not shift the noise and the
    // other stages.
    TRandom random(P.Seed * 3266489917u + 11);
    auto draw = [&](QPointF a, QPointF b, double contrast, double width, double bow) {
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        const QPointF d = (b - a) / length, n(-d.y(), d.x());
        // The pixel box is grown by the bow, half the width and 2 pixels, so the whole arc and its
        // soft edge fit inside.
        const double reach = std::abs(bow) + width / 2 + 2;
        const int x0 = std::max(0, int(std::min(a.x(), b.x()) - reach)),
                  x1 = std::min(w - 1, int(std::max(a.x(), b.x()) + reach));
        const int y0 = std::max(0, int(std::min(a.y(), b.y()) - reach)),
                  y1 = std::min(h - 1, int(std::max(a.y(), b.y()) + reach));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const QPointF p(x + 0.5 - a.x(), y + 0.5 - a.y());
                // t runs from 0 to 1 along the chord. Pixels beyond either end are skipped.
                const double t = QPointF::dotProduct(p, d) / length;
                if (t < 0 || t > 1)
                    continue;
                // A shallow arc: its sideways offset from the chord.
                const double across = QPointF::dotProduct(p, n) - 4 * bow * t * (1 - t);
                // Example: width 3 gives full cover at the centre line, 0.5 at 1.5 pixels off it,
                // and none from 2 pixels out.
                const double cover = contrast * std::clamp(width / 2 - std::abs(across) + 0.5, 0.0, 1.0);
                float &v = img[size_t(y) * w + x];
                // Pulls the pixel toward BoundaryGrey by cover. Full cover with contrast 1 sets it
                // exactly to that grey.
                v = float(v - (v - P.BoundaryGrey) * cover);
            }
    };
    for (int i = 0; i < P.ScratchCount; ++i) {
        const QPointF a(random.Uniform() * w, random.Uniform() * h);
        const double angle = random.Uniform() * M_PI;
        // Scratches are 20% to 60% of the longer image side.
        const double length = (0.2 + 0.4 * random.Uniform()) * std::max(w, h);
        const QPointF d(std::cos(angle), std::sin(angle)), n(-d.y(), d.x());
        const double contrast = P.ScratchContrastMin + (P.ScratchContrast - P.ScratchContrastMin) * random.Uniform();
        const double width = 1 + (std::max(1.0, P.ScratchWidthMax) - 1) * random.Uniform();
        // The bow is signed, bending either way by up to ScratchBow times the length.
        const double bow = P.ScratchBow * length * (2 * random.Uniform() - 1);
        draw(a, a + length * d, contrast, width, bow);
        // Draws between 0 and ScratchGroup - 1 companions.
        const int companions = int(random.Uniform() * std::max(1, P.ScratchGroup));
        double offset = 0;
        for (int k = 0; k < companions; ++k) {
            // Offsets accumulate by 4 to 10 pixels each, so companions stack outward on one side
            // of the main scratch.
            offset += 4 + 6 * random.Uniform();
            const QPointF shift = offset * n + (random.Uniform() - 0.5) * 0.2 * length * d;
            draw(a + shift, a + shift + length * (0.7 + 0.3 * random.Uniform()) * d,
                 contrast * (0.5 + 0.5 * random.Uniform()), 1, bow);
        }
    }
}

// The order of stages matters. The index must exist before any distance query, the rendering must
// come before blur and lighting, and annotations must come after noise so their values stay exact.
void TSynthMicrograph::build()
{
    const TSynthParams &P = m_params;
    const int w = std::max(1, P.Width), h = std::max(1, P.Height);
    buildIndex();
    // One stream serves grain greys, pits, clusters, the plain scratches and the noise, in that
    // order. Changing how many draws one stage uses alters everything drawn after it.
    TRandom random(P.Seed * 2654435761u + 1);

    std::vector<float> grainGrey(m_centres.size());
    for (float &g : grainGrey)
        g = float(P.GrainGrey + P.GrainGreySpread * (2 * random.Uniform() - 1));

    // Pits go where the band and the pit stay two pixels apart.
    const double pitR = P.PitDiameter / 2;
    const double widest = std::max(P.BoundaryWidth, P.BoundaryWidthMax);
    for (int i = 0; i < P.PitCount; ++i) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QPointF c(random.Uniform() * w, random.Uniform() * h);
            // A pit is placed only where its edge stays 2 pixels clear of the widest band. After
            // 100 failed tries that pit is skipped.
            if (DistanceToBoundary(c) > pitR + widest / 2 + 2) {
                m_pits.append(c);
                break;
            }
        }
    }

    // Render tile by tile: the centres that can matter to any pixel of a tile
    // lie within d0 + 2h + width + 2 of its middle, where d0 is the middle's
    // distance to its own centre and h the tile's half-diagonal.
    std::vector<float> img(size_t(w) * h);
    const int tile = 16;
    const bool fading = P.FadeFloor < 1;
    if (fading) {
        // Three plane waves at random angles: their mean wanders smoothly
        // without repeating along any one boundary.
        TRandom waves(P.Seed * 2246822519u + 3);
        for (int k = 0; k < 3; ++k) {
            // Waves twice the mean grain diameter long change over about one grain, so the fade
            // varies along a single boundary.
            const double angle = waves.Uniform() * M_PI, wavelength = 2 * P.MeanGrainDiameter;
            m_fade.push_back({std::cos(angle) * 2 * M_PI / wavelength, std::sin(angle) * 2 * M_PI / wavelength,
                              waves.Uniform() * 2 * M_PI});
        }
    }
    // Per-pair widths and contrasts are hashed only when something varies. Otherwise every band
    // has width BoundaryWidth and full contrast.
    const bool varied = P.BoundaryWidthMax > P.BoundaryWidth || P.BoundaryContrastMin < 1 || fading;
    std::vector<int> cand;
    for (int ty = 0; ty < h; ty += tile) {
        for (int tx = 0; tx < w; tx += tile) {
            const int tw = std::min(tile, w - tx), th = std::min(tile, h - ty);
            const QPointF mid(tx + tw / 2.0, ty + th / 2.0);
            const int s0 = nearest(mid);
            const double hd = std::hypot(tw, th) / 2;
            // The radius exceeds s0's own distance, so cand always contains s0, and cand.front()
            // below has something to return.
            within(mid, std::sqrt(dist2(mid, m_centres[s0])) + 2 * hd + widest + 2, cand);
            for (int y = ty; y < ty + th; ++y) {
                for (int x = tx; x < tx + tw; ++x) {
                    const QPointF p(x + 0.5, y + 0.5);
                    int s = cand.front();
                    double sd = dist2(p, m_centres[s]);
                    // Picks the pixel's own grain from the candidates.
                    for (int q : cand) {
                        const double d = dist2(p, m_centres[q]);
                        if (d < sd) {
                            sd = d;
                            s = q;
                        }
                    }
                    // Area coverage of the band over the pixel, to first
                    // order, times the band's contrast; where bands meet the
                    // darkest holds.
                    double cover = 0;
                    const double fade = fading ? FadeAt(p) : 1;
                    for (int q : cand) {
                        if (q == s)
                            continue;
                        const double d = bisectorDistance(p, m_centres[s], m_centres[q]);
                        // A bisector farther away than half the widest band plus half a pixel
                        // cannot cover this pixel.
                        if (d > widest / 2 + 0.5)
                            continue;
                        const double half = varied ? BoundaryWidthOf(s, q) / 2 : P.BoundaryWidth / 2;
                        const double c = varied ? BoundaryContrastOf(s, q) * fade : 1;
                        // Example: half width 1.5 with the pixel centre 1.2 from the bisector
                        // gives 0.8 coverage, and a pixel on the bisector gives full coverage.
                        cover = std::max(cover, c * std::clamp(half - d + 0.5, 0.0, 1.0));
                    }
                    img[size_t(y) * w + x] = float(grainGrey[s] * (1 - cover) + P.BoundaryGrey * cover);
                }
            }
        }
    }

    for (const QPointF &c : m_pits) {
        // The bounding box of the disc plus one pixel for its antialiased edge.
        const int x0 = std::max(0, int(c.x() - pitR - 1)), x1 = std::min(w - 1, int(c.x() + pitR + 1));
        const int y0 = std::max(0, int(c.y() - pitR - 1)), y1 = std::min(h - 1, int(c.y() + pitR + 1));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y());
                const double cover = std::clamp(pitR - d + 0.5, 0.0, 1.0);
                float &v = img[size_t(y) * w + x];
                v = float(v * (1 - cover) + P.BoundaryGrey * cover);
            }
        }
    }

    // Etch clusters: a few overlapping discs around the junction.
    findClusters(P.Seed * 40503u + 7);
    for (const QPointF &c : m_clusters) {
        for (int k = 0; k < 3; ++k) {
            // Each of the three discs has a radius of 0.6 to 1.1 times half the cluster diameter
            // and is jittered by up to 0.2 diameters around the junction.
            const double r = P.ClusterDiameter / 2 * (0.6 + 0.5 * random.Uniform());
            const QPointF o = c + QPointF(random.Uniform() - 0.5, random.Uniform() - 0.5) * P.ClusterDiameter * 0.4;
            const int x0 = std::max(0, int(o.x() - r - 1)), x1 = std::min(w - 1, int(o.x() + r + 1));
            const int y0 = std::max(0, int(o.y() - r - 1)), y1 = std::min(h - 1, int(o.y() + r + 1));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double cover = std::clamp(r - std::hypot(x + 0.5 - o.x(), y + 0.5 - o.y()) + 0.5, 0.0, 1.0);
                    float &v = img[size_t(y) * w + x];
                    // Clusters are 15 levels darker than the boundary grey. The min means they
                    // only ever darken a pixel.
                    v = float(std::min<double>(v, v * (1 - cover) + (P.BoundaryGrey - 15) * cover));
                }
        }
    }

    // Scratches: long straight lines, their ends anywhere.
    if (P.ScratchContrastMin >= 0)
        drawPolishingScratches(img, w, h);
    // The loop runs zero times when the bowed scratches were drawn.
    for (int i = 0; i < (P.ScratchContrastMin >= 0 ? 0 : P.ScratchCount); ++i) {
        const QPointF a(random.Uniform() * w, random.Uniform() * h);
        const double angle = random.Uniform() * M_PI;
        const double length = (0.2 + 0.4 * random.Uniform()) * std::max(w, h);
        const QPointF b = a + length * QPointF(std::cos(angle), std::sin(angle));
        const QPointF d = (b - a) / length;
        const int x0 = std::max(0, int(std::min(a.x(), b.x())) - 2), x1 = std::min(w - 1, int(std::max(a.x(), b.x())) + 2);
        const int y0 = std::max(0, int(std::min(a.y(), b.y())) - 2), y1 = std::min(h - 1, int(std::max(a.y(), b.y())) + 2);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const QPointF p(x + 0.5 - a.x(), y + 0.5 - a.y());
                const double along = QPointF::dotProduct(p, d);
                if (along < 0 || along > length)
                    continue;
                // The cross product gives the perpendicular distance from the line. Cover falls
                // linearly to nothing 1 pixel away.
                const double across = std::abs(p.x() * d.y() - p.y() * d.x());
                const double cover = P.ScratchContrast * std::clamp(1.0 - across, 0.0, 1.0);
                float &v = img[size_t(y) * w + x];
                v = float(v - (v - P.BoundaryGrey) * cover);
            }
    }

    // Blur comes before lighting and noise, so the noise stays per pixel.
    gaussianBlur(img, w, h, P.Blur);

    const double maxGrey = P.Format == TSynthFormat::Grey16 ? 65535 : 255;
    m_image = QImage(w, h, P.Format == TSynthFormat::Grey16 ? QImage::Format_Grayscale16
                                                             : QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        // u and v run from -0.5 to 0.5 across the image.
        const double v = double(y) / h - 0.5;
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w - 0.5;
            double g = img[size_t(y) * w + x];
            if (P.BrightBoundaries)
                g = 255 - g;
            // A tilt plus a darker rim, scaled so the whole change is about
            // UnevenLight of the mean.
            const double light = 1 + P.UnevenLight * (0.6 * u + 0.4 * v + 0.25 - 1.0 * (u * u + v * v));
            g = g * std::max(0.05, light) + P.NoiseSigma * random.Normal();
            // Noise is added on the 0..255 working scale, then the result is scaled to the output
            // depth and clamped.
            const double out = std::clamp(g * maxGrey / 255, 0.0, maxGrey);
            img[size_t(y) * w + x] = float(out);
        }
    }

    // Annotations are burned in after light and noise, in exact values.
    const float white = float(maxGrey), black = 0;
    if (P.DataStrip) {
        // Example: h=480 gives a 40-pixel strip and scale 3, so the 21-pixel-high text starts at
        // row 449.
        const int sh = std::max(12, h / 12);
        const QRect strip(0, h - sh, w, sh);
        fillRect(img, w, h, strip, float(0.9 * maxGrey));
        const int scale = std::max(1, sh / 12);
        drawText(img, w, h, scale * 4, h - sh + (sh - 7 * scale) / 2, scale, "15kV x500 WD10", black);
        // Each annotation's rectangle is recorded so crossings under it are left out of
        // ExpectedMarks and CrossingCount.
        m_annotations.append(QRectF(strip));
    }
    if (P.ScaleBar) {
        const int bh = std::max(3, h / 100);
        const int bw = std::max(20, w / 6);
        // The bar sits above the data strip when there is one, with a margin of at least 6 pixels.
        const int bottom = h - (P.DataStrip ? std::max(12, h / 12) : 0) - std::max(6, h / 40);
        const QRect bar(w - bw - std::max(6, w / 40), bottom - bh, bw, bh);
        fillRect(img, w, h, bar, white);
        const int scale = std::max(1, bh / 2);
        // 15 * scale is half the 30-column advance of the five characters, which centres the text
        // over the bar.
        const QRect text = drawText(img, w, h, bar.left() + bw / 2 - 15 * scale, bar.top() - 10 * scale, scale, "50 um",
                                    white);
        // The bar and its label together, grown by one pixel on each side.
        m_annotations.append(QRectF(bar.united(text)).adjusted(-1, -1, 1, 1));
    }

    for (int y = 0; y < h; ++y) {
        // Writing through scanLine respects the image's row stride.
        uchar *line = m_image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float out = img[size_t(y) * w + x];
            if (P.Format == TSynthFormat::Grey16)
                reinterpret_cast<quint16 *>(line)[x] = quint16(std::lround(out));
            else
                line[x] = uchar(std::lround(out));
        }
    }
}

// Returns each boundary crossing strictly inside the segment, with its distance from p1 and its
// position. Each step checks every centre, so a walk costs about crossings times centres.
QVector<TSynthCrossing> TSynthMicrograph::Crossings(const QLineF &segment) const
{
    QVector<TSynthCrossing> out;
    const double length = segment.length();
    if (m_centres.size() < 2 || length <= 0)
        return out;
    const QPointF a = segment.p1();
    const QPointF d = (segment.p2() - a) / length;
    const double eps = 1e-7;

    // Walk from grain to grain. Along the segment, |P(t)-s|^2 - |P(t)-q|^2 is
    // linear in t; the next boundary is the first root where some q gets
    // nearer than the present grain s.
    double t = 0;
    int s = nearest(a + d * eps);
    for (;;) {
        const QPointF S = m_centres[s];
        double next = std::numeric_limits<double>::infinity();
        for (int q = 0; q < m_centres.size(); ++q) {
            if (q == s)
                continue;
            const QPointF Q = m_centres[q];
            const QPointF qs = Q - S;
            const double slope = 2 * QPointF::dotProduct(d, qs);
            // A slope of zero or less means q is not gaining on s along the direction of travel,
            // so q cannot take over.
            if (slope <= 0)
                continue;
            // f(t) = |P-S|^2 - |P-Q|^2 equals c + slope * t. Here c is its value at p1, and its
            // root is where q becomes as near as s.
            const double c = 2 * QPointF::dotProduct(a, qs) + QPointF::dotProduct(S, S) - QPointF::dotProduct(Q, Q);
            const double root = -c / slope;
            if (root > t + eps && root < next)
                next = root;
        }
        // A boundary within eps of the end is not reported.
        if (!(next < length - eps))
            break;
        t = next;
        out.append({t, a + d * t});
        // The grain is looked up again just past the crossing, which handles junctions where some
        // grain other than the first root's q wins.
        s = nearest(a + d * (t + eps));
    }
    return out;
}

// Walks once around the circle from angle 0 and reports each crossing with its arc length r *
// theta as the distance.
QVector<TSynthCrossing> TSynthMicrograph::Crossings(const TPatternCircle &circle) const
{
    QVector<TSynthCrossing> out;
    const double r = circle.Radius;
    if (m_centres.size() < 2 || r <= 0)
        return out;
    const QPointF C = circle.Centre;
    auto at = [&](double th) { return C + QPointF(r * std::cos(th), r * std::sin(th)); };
    const double eps = 1e-9;

    // f(th) = |P-s|^2 - |P-q|^2 = alpha + A cos th + B sin th; q becomes
    // nearer where f rises through zero, at th = phi - acos(-alpha / rho).
    double th = 0;
    int s = nearest(at(eps));
    for (;;) {
        const QPointF S = m_centres[s];
        double next = std::numeric_limits<double>::infinity();
        for (int q = 0; q < m_centres.size(); ++q) {
            if (q == s)
                continue;
            const QPointF Q = m_centres[q];
            const QPointF qs = Q - S;
            const double A = 2 * r * qs.x(), B = 2 * r * qs.y();
            const double alpha = 2 * QPointF::dotProduct(C, qs) + QPointF::dotProduct(S, S) - QPointF::dotProduct(Q, Q);
            const double rho = std::hypot(A, B);
            // When |alpha| >= rho, f never changes sign around the circle, or only touches zero,
            // so q never takes over.
            if (rho <= 0 || std::abs(alpha) >= rho)
                continue;
            // A cos th + B sin th equals rho cos(th - phi), with phi = atan2(B, A). f is rising at
            // the root with the minus sign.
            double root = std::atan2(B, A) - std::acos(-alpha / rho);
            // Moves the root forward by whole turns until it lies past the current angle.
            while (root <= th + eps)
                root += 2 * M_PI;
            if (root < next)
                next = root;
        }
        if (!(next < 2 * M_PI - eps))
            break;
        th = next;
        out.append({r * th, at(th)});
        s = nearest(at(th + eps));
    }
    return out;
}

// For circles every crossing counts 1. For lines an endpoint lying on a boundary counts 0.5 and
// each interior crossing counts 1. Anything under an annotation is left out.
QVector<TMark> TSynthMicrograph::ExpectedMarks(const TTestPattern &pattern) const
{
    QVector<TMark> marks;
    if (pattern.Kind == TPatternKind::Circles) {
        for (const TPatternCircle &c : pattern.Circles)
            for (const TSynthCrossing &x : Crossings(c))
                if (!InAnnotation(x.Pos))
                    marks.append({x.Pos, 1});
        return marks;
    }
    for (const QLineF &line : pattern.Lines) {
        if (OnBoundary(line.p1()) && !InAnnotation(line.p1()))
            marks.append({line.p1(), 0.5});
        for (const TSynthCrossing &x : Crossings(line))
            if (!InAnnotation(x.Pos))
                marks.append({x.Pos, 1});
        if (OnBoundary(line.p2()) && !InAnnotation(line.p2()))
            marks.append({line.p2(), 0.5});
    }
    return marks;
}

// Counts only interior crossings outside annotations. The half marks that ExpectedMarks gives line
// endpoints are not included.
int TSynthMicrograph::CrossingCount(const TTestPattern &pattern) const
{
    int n = 0;
    if (pattern.Kind == TPatternKind::Circles) {
        for (const TPatternCircle &c : pattern.Circles)
            for (const TSynthCrossing &x : Crossings(c))
                n += !InAnnotation(x.Pos);
    } else {
        for (const QLineF &line : pattern.Lines)
            for (const TSynthCrossing &x : Crossings(line))
                n += !InAnnotation(x.Pos);
    }
    return n;
}
