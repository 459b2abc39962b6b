// Suggested intercepts against the truth of synthetic micrographs, condition
// by condition, against a published boundary map on a real micrograph, and
// the time and memory the boundary map and one field take on a 6000 x 4000
// image. Prints plain tables, each figure beside its target; nothing here
// passes or fails.
//
// Accuracy: for each condition, 50 fields (5 images of 36 x 27 grain
// diameters, at least 900 x 675 pixels, x 10 pattern placements, the three
// pattern kinds in turn), each image's boundary map made once. The suggested
// count of a field is the sum of its marks' weights leaving out the half
// weights at line ends (a junction mark counts 1.5); the truth is the
// generator's exact count of crossings outside annotations. Per field the
// error is (suggested - true) / true; the table gives the totals, the mean of
// the signed and of the absolute error, and the worst field. Targets:
// boundaries of one contrast, mean absolute error within 5 % and no field
// beyond 15 %; boundaries each of its own contrast and width, with what real
// images add, within 3 % and 10 %.
//
// Real image: the SEM micrograph and NIST's boundary map in the folder
// VORB_REAL_IMAGES names (by default ../shared/data/real beside the
// sources); ten fields of each kind, the reference being the white runs of
// the map each pattern passes through. Target: each kind's total within 8 %.
// With --causes, per kind, the marks with no reference crossing near them
// and the reference crossings no mark meets.
//
// Speed: the boundary map's preparation (best and median of 3, alternating
// formats, since the machine may be shared) and its peak memory beyond what
// was in use; then the median and quartiles of the wall time and of the
// thread's processor time of one field's SuggestIntercepts, over placements
// spread across the image, per pattern kind and pixel format. Targets: map
// <= 1.5 s, its peak <= 2 x the decoded image, a field's median <= 5 ms.
//
// Options: --accuracy or --speed alone; --varied for the varied conditions
// and the real image only. While working on the detector, --only TEXT keeps
// the conditions whose name holds TEXT, --images N reads N images of each
// (the figures then stand for 10 N fields, not 50), and --worst lists each
// condition's worst fields with their pattern, to look at; --causes sums
// each condition's misplaced marks and missed crossings by place (near a
// pit, near an etch cluster, elsewhere), and those near pits by how the pit
// lies (by a boundary, beside another pit, alone) and by what the map holds
// of it (nothing, a patch joined to something reaching 20 px away, a patch
// of its own); and, per pattern kind, by what lies there (a cluster, a pit,
// a line's end, a junction, a boundary the pattern runs along, no boundary,
// a gap in the map, a crossing the map holds but the count dropped), and
// at etch clusters by how far from the junction the pattern passes and on
// which side of it (one true crossing there or two); with --worst, each
// listed field's places too. --crops DIR writes, per condition, a picture
// of the neighbourhood of each misplaced mark (a mark with no true crossing
// within 3 px) near a pit, at most CropsPerCondition of them, named by
// condition, image, field and place: the image in grey, the map in red, the
// pattern in green, true crossings as yellow crosses, marks as blue rings
// (an inner ring at weight 2 or more, an outer one at any weight but 1),
// pits as cyan circles; eight screen pixels to an image pixel. It shows what
// a pit's patch looks like where it counts. --maps[=DIR] prints a digest of
// each boundary map (and writes them, and the images, to DIR), to show
// that a change meant only for speed leaves the maps as they were.

#include "imaging/micrograph.h"
#include "imaging/suggest.h"
#include "tests/synth/synth.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <vector>


namespace {

const char *OnlyConditions = nullptr;
int ImagesPerCondition = 5;
bool ListWorst = false;
bool ListCauses = false;
const char *CropsDir = nullptr;
constexpr int CropsPerCondition = 40;

// Where the errors arise: marks with no true crossing within 3 px (their
// weight beyond the crossings they meet) and true crossings no mark meets,
// summed by place: near an etch cluster, else near a pit, else elsewhere.
struct TCauses
{
    double Over[3] = {};
    double Under[3] = {};
    // The errors near pits by how the pit lies: 0 within 4 px of a
    // boundary's band, 1 beside another pit, 2 alone in its grain.
    double PitOver[3] = {};
    double PitUnder[3] = {};
    // The marks too many near pits by the pit's own patch on the map: 0
    // none left, 1 joined to something that reaches 20 px from the pit, 2
    // a patch of its own.
    double PatchOver[3] = {};
};

// How the map holds a pit (PatchOver): its pixels within the pit's radius
// and 2 px that lie off the boundaries' bands, flooded on the map.
int patchKind(const TSynthMicrograph &m, const TBoundaryMap &map, QPointF c, double r)
{
    const double band = std::max(m.Params().BoundaryWidth, m.Params().BoundaryWidthMax) / 2 + 2;
    const int cx = int(c.x()), cy = int(c.y());
    std::vector<QPoint> todo;
    std::set<std::pair<int, int>> seen;
    for (int dy = -int(r) - 2; dy <= int(r) + 2; ++dy)
        for (int dx = -int(r) - 2; dx <= int(r) + 2; ++dx)
            if (dx * dx + dy * dy <= (r + 2) * (r + 2) && map.At(cx + dx, cy + dy)
                && m.DistanceToBoundary(QPointF(cx + dx + 0.5, cy + dy + 0.5)) > band) {
                todo.push_back(QPoint(cx + dx, cy + dy));
                seen.insert({cx + dx, cy + dy});
            }
    if (todo.empty())
        return 0;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (std::abs(p.x() - cx) >= 20 || std::abs(p.y() - cy) >= 20)
            return 1;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (map.At(p.x() + dx, p.y() + dy) && seen.insert({p.x() + dx, p.y() + dy}).second)
                    todo.push_back(QPoint(p.x() + dx, p.y() + dy));
    }
    return 2;
}


// A picture of the neighbourhood of `at` (see --crops), saved as `name`.
void saveCrop(const TSynthMicrograph &m, const TBoundaryMap &map, const TTestPattern &pattern,
              const QVector<TMark> &marks, const QPointF &at, const QString &name)
{
    const int half = 24, scale = 8;
    const QImage grey = m.Image().convertToFormat(QImage::Format_Grayscale8);
    QImage out(2 * half * scale, 2 * half * scale, QImage::Format_RGB32);
    const int x0 = int(std::floor(at.x())) - half, y0 = int(std::floor(at.y())) - half;
    QPainter painter(&out);
    for (int y = 0; y < 2 * half; ++y)
        for (int x = 0; x < 2 * half; ++x) {
            const int ix = x0 + x, iy = y0 + y;
            const bool inside = ix >= 0 && iy >= 0 && ix < grey.width() && iy < grey.height();
            const int g = inside ? grey.constScanLine(iy)[ix] : 0;
            const QColor c = map.At(ix, iy) ? QColor(std::min(255, g / 2 + 128), g / 2, g / 2) : QColor(g, g, g);
            painter.fillRect(x * scale, y * scale, scale, scale, c);
        }
    auto screen = [&](const QPointF &p) { return QPointF((p.x() - x0) * scale, (p.y() - y0) * scale); };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 200, 0), 2));
    for (const QLineF &l : pattern.Lines)
        painter.drawLine(screen(l.p1()), screen(l.p2()));
    for (const TPatternCircle &c : pattern.Circles)
        painter.drawEllipse(screen(c.Centre), c.Radius * scale, c.Radius * scale);
    painter.setPen(QPen(QColor(0, 255, 255), 2));
    const double pitRadius = m.Params().PitDiameter / 2 * scale;
    for (const QPointF &c : m.Pits())
        painter.drawEllipse(screen(c), pitRadius, pitRadius);
    painter.setPen(QPen(QColor(255, 255, 0), 3));
    auto cross = [&](const QPointF &p) {
        const QPointF q = screen(p);
        painter.drawLine(q + QPointF(-8, -8), q + QPointF(8, 8));
        painter.drawLine(q + QPointF(-8, 8), q + QPointF(8, -8));
    };
    for (const QLineF &l : pattern.Lines)
        for (const TSynthCrossing &x : m.Crossings(l))
            cross(x.Pos);
    for (const TPatternCircle &c : pattern.Circles)
        for (const TSynthCrossing &x : m.Crossings(c))
            cross(x.Pos);
    painter.setPen(QPen(QColor(60, 60, 255), 3));
    for (const TMark &mk : marks) {
        painter.drawEllipse(screen(mk.Pos), 10, 10);
        if (mk.Weight >= 2)
            painter.drawEllipse(screen(mk.Pos), 5, 5);
        if (mk.Weight != 1)
            painter.drawEllipse(screen(mk.Pos), 16, 16);
    }
    painter.end();
    out.save(name);
}

void addCauses(const TSynthMicrograph &m, const TBoundaryMap &map, const TTestPattern &pattern,
               const QVector<TMark> &marks, TCauses &causes,
               const std::function<void(const QPointF &)> &misplacedNearPit = nullptr)
{
    const TSynthParams &p = m.Params();
    auto pitClass = [&](const QPointF &at) {
        for (const QPointF &c : m.Pits())
            if (QLineF(at, c).length() <= p.PitDiameter / 2 + 4) {
                const double gap =
                    m.DistanceToBoundary(c) - p.PitDiameter / 2 - std::max(p.BoundaryWidth, p.BoundaryWidthMax) / 2;
                if (gap <= 4)
                    return 0;
                for (const QPointF &o : m.Pits())
                    if (o != c && QLineF(o, c).length() <= p.PitDiameter + 5)
                        return 1;
                return 2;
            }
        return -1;
    };
    auto place = [&](const QPointF &at) {
        for (const QPointF &c : m.Clusters())
            if (QLineF(at, c).length() <= p.ClusterDiameter + 2)
                return 1;
        for (const QPointF &c : m.Pits())
            if (QLineF(at, c).length() <= p.PitDiameter / 2 + 4)
                return 0;
        return 2;
    };
    std::vector<std::pair<QPointF, double>> found, truth;
    for (const TMark &mk : marks) {
        bool end = false;
        for (const QLineF &l : pattern.Lines)
            end = end || mk.Pos == l.p1() || mk.Pos == l.p2();
        if (!(end && mk.Weight == 0.5))
            found.push_back({mk.Pos, mk.Weight});
    }
    auto addTruth = [&](const QVector<TSynthCrossing> &xs) {
        for (const TSynthCrossing &x : xs)
            if (!m.InAnnotation(x.Pos))
                truth.push_back({x.Pos, 1});
    };
    for (const QLineF &l : pattern.Lines)
        addTruth(m.Crossings(l));
    for (const TPatternCircle &c : pattern.Circles)
        addTruth(m.Crossings(c));
    // Marks and crossings within 3 px of each other are the same place:
    // their difference is that place's error.
    std::vector<char> used(truth.size());
    for (const auto &f : found) {
        double w = f.second;
        for (size_t i = 0; i < truth.size() && w > 0; ++i)
            if (!used[i] && QLineF(f.first, truth[i].first).length() <= 3) {
                used[i] = 1;
                w -= 1;
            }
        if (w > 0) {
            causes.Over[place(f.first)] += w;
            if (place(f.first) == 0) {
                if (misplacedNearPit)
                    misplacedNearPit(f.first);
                causes.PitOver[pitClass(f.first)] += w;
                for (const QPointF &c : m.Pits())
                    if (QLineF(f.first, c).length() <= p.PitDiameter / 2 + 4) {
                        const int k = patchKind(m, map, c, p.PitDiameter / 2);
                        causes.PatchOver[k] += w;
                        break;
                    }
            }
        }
    }
    for (size_t i = 0; i < truth.size(); ++i)
        if (!used[i]) {
            causes.Under[place(truth[i].first)] += 1;
            if (place(truth[i].first) == 0)
                causes.PitUnder[pitClass(truth[i].first)] += 1;
        }
}

// Where the errors of a field arise, by kind: marks and true crossings
// within 4 px of one another are one place, and a place whose marks' weight
// differs from its crossings is sorted by what lies there.
enum TKind { KCluster, KPit, KEnd, KJunction, KAlong, KOffBoundary, KMapGap, KDropped, KOther, KCount };
const char *KindNames[KCount] = {"cluster", "pit", "line end", "junction", "along boundary", "off boundary",
                                 "map gap", "dropped", "other"};
struct TKinds
{
    double Over[3][KCount] = {};
    double Under[3][KCount] = {};
};

void addKinds(const TSynthMicrograph &m, const TBoundaryMap &map, const TTestPattern &pattern,
              const QVector<TMark> &marks, int kind, TKinds &kinds, QString *places = nullptr)
{
    const TSynthParams &p = m.Params();
    struct TItem
    {
        QPointF Pos;
        double Weight;
        bool Truth;
    };
    std::vector<TItem> items;
    for (const TMark &mk : marks) {
        bool end = false;
        for (const QLineF &l : pattern.Lines)
            end = end || mk.Pos == l.p1() || mk.Pos == l.p2();
        if (!(end && mk.Weight == 0.5))
            items.push_back({mk.Pos, mk.Weight, false});
    }
    auto addTruth = [&](const QVector<TSynthCrossing> &xs) {
        for (const TSynthCrossing &x : xs)
            if (!m.InAnnotation(x.Pos))
                items.push_back({x.Pos, 1, true});
    };
    for (const QLineF &l : pattern.Lines)
        addTruth(m.Crossings(l));
    for (const TPatternCircle &c : pattern.Circles)
        addTruth(m.Crossings(c));
    const int n = int(items.size());
    std::vector<int> group(n);
    for (int i = 0; i < n; ++i)
        group[i] = i;
    std::function<int(int)> root = [&](int i) { return group[i] == i ? i : group[i] = root(group[i]); };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (QLineF(items[i].Pos, items[j].Pos).length() <= 4)
                group[root(i)] = root(j);
    for (int g = 0; g < n; ++g) {
        if (root(g) != g)
            continue;
        double diff = 0;
        QPointF centre;
        int count = 0, truths = 0;
        for (int i = 0; i < n; ++i)
            if (root(i) == g) {
                diff += items[i].Truth ? -1 : items[i].Weight;
                centre += items[i].Pos;
                ++count;
                truths += items[i].Truth;
            }
        if (diff == 0)
            continue;
        centre /= count;
        int k = KOther;
        bool nearCluster = false, nearPit = false, nearEnd = false;
        for (const QPointF &c : m.Clusters())
            nearCluster = nearCluster || QLineF(centre, c).length() <= p.ClusterDiameter + 2;
        for (const QPointF &c : m.Pits())
            nearPit = nearPit || QLineF(centre, c).length() <= p.PitDiameter / 2 + 4;
        for (const QLineF &l : pattern.Lines)
            nearEnd = nearEnd || QLineF(centre, l.p1()).length() <= 4 || QLineF(centre, l.p2()).length() <= 4;
        std::vector<int> grains;
        for (int a = 0; a < 24; ++a) {
            const double t = 2 * M_PI * a / 24;
            const int gr = m.GrainAt(centre + 7 * QPointF(std::cos(t), std::sin(t)));
            if (std::find(grains.begin(), grains.end(), gr) == grains.end())
                grains.push_back(gr);
        }
        if (nearCluster)
            k = KCluster;
        else if (nearPit)
            k = KPit;
        else if (nearEnd)
            k = KEnd;
        else if (grains.size() >= 3)
            k = KJunction;
        else if (truths == 0)
            k = m.DistanceToBoundary(centre) <= 3 ? KAlong : KOffBoundary;
        else if (diff < 0) {
            bool on = false;
            for (int i = 0; i < n; ++i)
                if (root(i) == g && items[i].Truth)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            on = on || map.At(int(std::floor(items[i].Pos.x())) + dx, int(std::floor(items[i].Pos.y())) + dy);
            k = on ? KDropped : KMapGap;
        }
        if (places)
            *places += QString("\n        %1 at %2,%3: marks %4, true %5").arg(KindNames[k]).arg(centre.x(), 0, 'f', 1)
                           .arg(centre.y(), 0, 'f', 1).arg(diff + truths).arg(truths);
        if (diff > 0)
            kinds.Over[kind][k] += diff;
        else
            kinds.Under[kind][k] -= diff;
    }
}

void printKinds(const TKinds &kinds)
{
    const char *names[] = {"line", "lines", "circles"};
    for (int kd = 0; kd < 3; ++kd) {
        std::printf("    %-8s", names[kd]);
        for (int k = 0; k < KCount; ++k)
            if (kinds.Over[kd][k] || kinds.Under[kd][k])
                std::printf(" %s +%g -%g,", KindNames[k], kinds.Over[kd][k], kinds.Under[kd][k]);
        std::printf("\n");
    }
}

// How the pattern meets each etch cluster it passes within a few pixels
// of, against what the code marks there: by the distance from the junction
// to the pattern (through the middle, through the blob, at its edge, beside
// it) and by the true crossings there (1: the lone boundary's side, 2: the
// two boundaries' side). Per cell: the places, their marks and their truth,
// and how many places had too many or too few.
struct TClusterMeet
{
    static constexpr int Bands = 4, Truths = 4;
    int Places[Bands][Truths] = {};
    double Marks[Bands][Truths] = {};
    int Truth[Bands][Truths] = {};
    int Over[Bands][Truths] = {};
    int Under[Bands][Truths] = {};
};

double distanceToPattern(const TTestPattern &pattern, const QPointF &c)
{
    double best = 1e9;
    for (const QLineF &l : pattern.Lines) {
        const QPointF d = l.p2() - l.p1();
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(c - l.p1(), d) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, QLineF(c, l.p1() + t * d).length());
    }
    for (const TPatternCircle &ci : pattern.Circles)
        best = std::min(best, std::abs(QLineF(c, ci.Centre).length() - ci.Radius));
    return best;
}

void addClusterMeet(const TSynthMicrograph &m, const TTestPattern &pattern, const QVector<TMark> &marks,
                    TClusterMeet &meet)
{
    const double d = m.Params().ClusterDiameter;
    std::vector<QPointF> truth;
    for (const QLineF &l : pattern.Lines)
        for (const TSynthCrossing &x : m.Crossings(l))
            truth.push_back(x.Pos);
    for (const TPatternCircle &ci : pattern.Circles)
        for (const TSynthCrossing &x : m.Crossings(ci))
            truth.push_back(x.Pos);
    for (const QPointF &c : m.Clusters()) {
        const double off = distanceToPattern(pattern, c);
        const int band = off < 1 ? 0 : off < d / 3 ? 1 : off < d / 2 + 1 ? 2 : off < d / 2 + 3 ? 3 : -1;
        if (band < 0)
            continue;
        const double reach = d / 2 + 5;
        int t = 0;
        for (const QPointF &x : truth)
            t += QLineF(x, c).length() <= reach;
        double w = 0;
        for (const TMark &mk : marks) {
            bool end = false;
            for (const QLineF &l : pattern.Lines)
                end = end || mk.Pos == l.p1() || mk.Pos == l.p2();
            if (!(end && mk.Weight == 0.5) && QLineF(mk.Pos, c).length() <= reach)
                w += mk.Weight;
        }
        const int ti = std::min(t, TClusterMeet::Truths - 1);
        ++meet.Places[band][ti];
        meet.Marks[band][ti] += w;
        meet.Truth[band][ti] += t;
        meet.Over[band][ti] += w > t;
        meet.Under[band][ti] += w < t;
    }
}

void printClusterMeet(const TClusterMeet &meet)
{
    const char *bands[] = {"middle", "through", "edge", "beside"};
    std::printf("    at clusters, by where the pattern passes and the true crossings there: places, marks/true, places over/under\n");
    for (int b = 0; b < TClusterMeet::Bands; ++b) {
        std::printf("      %-8s", bands[b]);
        for (int t = 0; t < TClusterMeet::Truths; ++t)
            if (meet.Places[b][t])
                std::printf("  true %d%s: %d, %g/%d, +%d -%d", t, t == TClusterMeet::Truths - 1 ? "+" : "",
                            meet.Places[b][t], meet.Marks[b][t], meet.Truth[b][t], meet.Over[b][t], meet.Under[b][t]);
        std::printf("\n");
    }
}

// The thread's own processor time: on a machine shared with other work the
// wall clock also counts the time this thread spent waiting for a core.
double threadMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct TCondition
{
    const char *Name;
    double Diameter;
    double Width;
    double Blur;
    double Noise;
    double Light;
    int PitsPerGrain10; // pits per ten grains
    double PitDiameter;
    bool Bright;
    TSynthFormat Format;
    // What real micrographs add: each boundary's own contrast (from
    // ContrastMin to 1) and width (Width to WidthMax), etch clusters at a
    // share of the triple points, scratches per 1000 grains, and burned-in
    // annotations.
    double ContrastMin = 1;
    double WidthMax = 0;
    int ClusterPercent = 0;
    int ScratchesPer1000 = 0;
    bool ScaleBar = false;
    bool DataStrip = false;
    // Each boundary's contrast fades along its length down to this share.
    double FadeFloor = 1;
    // Scratches as polishing leaves them (see TSynthParams): each its own
    // contrast from this to 0.5 and width of 1 to 2 pixels, a slight bow,
    // some in parallel groups of up to three. Below 0, the plain ones.
    double ScratchContrastMin = -1;
};

const TCondition Conditions[] = {
    {"d40 w2 plain", 40, 2, 0.7, 2, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d20 w1 fine grains", 20, 1, 0.5, 3, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d100 w3 coarse grains", 100, 3, 1.0, 3, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d50 w1 blur1.2 noise8", 50, 1, 1.2, 8, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d50 w4 blur2", 50, 4, 2.0, 4, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d50 w2 noise12", 50, 2, 1.0, 12, 0, 0, 3, false, TSynthFormat::Grey8},
    {"d50 w2 uneven light 0.4", 50, 2, 0.8, 4, 0.4, 0, 3, false, TSynthFormat::Grey8},
    {"d50 w2 pits 3px", 50, 2, 0.8, 4, 0, 20, 3, false, TSynthFormat::Grey8},
    {"d60 w1 pits 5px", 60, 1, 0.8, 4, 0, 20, 5, false, TSynthFormat::Grey8},
    {"d50 w2 bright 16-bit", 50, 2, 0.8, 4, 0, 0, 3, true, TSynthFormat::Grey16},
    {"d40 w3 16-bit light pits", 40, 3, 1.2, 6, 0.3, 10, 3, false, TSynthFormat::Grey16},
    {"d30 w4 all at once", 30, 4, 1.5, 8, 0.4, 15, 4, false, TSynthFormat::Grey8},
    {"d25 w1 bright pits noise", 25, 1, 0.8, 6, 0.2, 10, 3, true, TSynthFormat::Grey8},
};

// The conditions of real micrographs: faint, thin boundaries between strong
// ones, etch clusters, scratches and annotations.
const TCondition VariedConditions[] = {
    {"v d40 c10-100 w1-4", 40, 1, 0.8, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 4},
    {"v d25 c10-100 w1-3 fine", 25, 1, 0.7, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 3},
    {"v d60 c10-100 w1-4 noise6", 60, 1, 1.0, 6, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 4},
    {"v d40 clusters 40%", 40, 1, 0.8, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 4, 40},
    {"v d40 pits scratches", 40, 1, 0.8, 3, 0, 15, 4, false, TSynthFormat::Grey8, 0.1, 4, 0, 3},
    {"v d40 scale bar", 40, 1, 0.8, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 4, 0, 0, true},
    {"v d40 light 0.4 16-bit", 40, 1, 1.0, 4, 0.4, 0, 3, false, TSynthFormat::Grey16, 0.1, 4},
    {"v d40 bright SEM strip bar", 40, 1, 0.8, 4, 0, 0, 3, true, TSynthFormat::Grey8, 0.1, 3, 0, 0, true, true},
    {"v d40 etched all at once", 40, 1, 1.0, 4, 0.3, 10, 4, false, TSynthFormat::Grey8, 0.1, 4, 30, 2, true},
    {"v d40 fading c30-100 w1-3", 40, 1, 0.8, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.3, 3, 0, 0, false, false, 0.35},
    {"v d40 polishing scratches", 40, 1, 0.8, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 4, 0, 4, false, false, 1, 0.15},
    {"v d25 polishing scratches fine", 25, 1, 0.7, 3, 0, 0, 3, false, TSynthFormat::Grey8, 0.1, 3, 0, 4, false, false, 1, 0.15},
};

// The synthetic image `image` of a condition.
TSynthParams conditionParams(const TCondition &c, int image)
{
    TSynthParams p;
    p.Width = int(std::max(900.0, c.Diameter * 36));
    p.Height = int(p.Width * 0.75);
    p.MeanGrainDiameter = c.Diameter;
    p.BoundaryWidth = c.Width;
    p.Blur = c.Blur;
    p.NoiseSigma = c.Noise;
    p.UnevenLight = c.Light;
    p.PitDiameter = c.PitDiameter;
    p.PitCount = int(double(p.Width) * p.Height / (c.Diameter * c.Diameter) * c.PitsPerGrain10 / 10);
    p.BrightBoundaries = c.Bright;
    p.Format = c.Format;
    p.BoundaryContrastMin = c.ContrastMin;
    p.BoundaryWidthMax = c.WidthMax;
    p.ClusterPercent = c.ClusterPercent;
    p.ScratchCount = int(double(p.Width) * p.Height / (c.Diameter * c.Diameter) * c.ScratchesPer1000 / 1000);
    p.ScaleBar = c.ScaleBar;
    p.DataStrip = c.DataStrip;
    p.FadeFloor = c.FadeFloor;
    if (c.ScratchContrastMin >= 0) {
        p.ScratchContrastMin = c.ScratchContrastMin;
        p.ScratchContrast = 0.5;
        p.ScratchWidthMax = 2;
        p.ScratchBow = 0.004;
        p.ScratchGroup = 3;
    }
    p.Seed = quint32(1000 + image * 7919);
    return p;
}

// The field's pattern: kind cycles through one line, four lines and three
// circles. The single line runs most of the way across the image within 25
// degrees of level; the others reach most of the way across the short side.
// The centre is random wherever the pattern fits.
TTestPattern fieldPattern(int field, int w, int h, std::mt19937 &random)
{
    auto uniform = [&](double a, double b) { return a + (b - a) * ((random() >> 8) / 16777216.0); };
    const double reach = 0.45 * std::min(w, h);
    TTestPattern p;
    QPointF half(reach, reach);
    const int kind = field % 3;
    double a = 0;
    if (kind == 0) {
        a = uniform(-25, 25) * M_PI / 180;
        half = QPointF(std::abs(std::cos(a)), std::abs(std::sin(a))) * 0.45 * w;
    }
    const QPointF c(uniform(half.x() + 2, w - half.x() - 2), uniform(half.y() + 2, h - half.y() - 2));
    switch (kind) {
    case 0: {
        p.Kind = TPatternKind::Line;
        const QPointF d = QPointF(std::cos(a), std::sin(a)) * 0.45 * w;
        p.Lines = {QLineF(c - d, c + d)};
        break;
    }
    case 1: {
        p.Kind = TPatternKind::Lines;
        const double a0 = uniform(0, M_PI / 4);
        for (int i = 0; i < 4; ++i) {
            const double b = a0 + i * M_PI / 4;
            const QPointF d(std::cos(b) * reach, std::sin(b) * reach);
            p.Lines.append(QLineF(c - d, c + d));
        }
        break;
    }
    default:
        p.Kind = TPatternKind::Circles;
        for (int i = 1; i <= 3; ++i)
            p.Circles.append({c, reach * i / 3});
        break;
    }
    return p;
}

// The suggested count of a field: every mark's weight but the half weights
// at line ends, which are not crossings.
double suggestedCrossings(const TTestPattern &pattern, const QVector<TMark> &marks)
{
    double n = 0;
    for (const TMark &m : marks) {
        bool end = false;
        for (const QLineF &l : pattern.Lines)
            end = end || m.Pos == l.p1() || m.Pos == l.p2();
        if (!(end && m.Weight == 0.5))
            n += m.Weight;
    }
    return n;
}

template <size_t N>
void accuracy(const char *title, const TCondition (&conditions)[N], double meanTarget, double worstTarget)
{
    std::printf("%s, %d fields per condition\n", title, 10 * ImagesPerCondition);
    std::printf("%-28s %7s %8s %9s %9s %9s  targets: mean|err| <= %g %%, worst <= %g %%\n", "condition", "true",
                "found", "mean err", "mean|err|", "worst", 100 * meanTarget, 100 * worstTarget);
    int failing = 0;
    for (const TCondition &c : conditions) {
        if (OnlyConditions && !std::strstr(c.Name, OnlyConditions))
            continue;
        struct TField
        {
            double Err;
            int Image, Field;
            QString Pattern;
        };
        std::vector<TField> listed;
        // Per pattern kind (line, lines, circles): the sum of |error|, the
        // worst field and the number of fields.
        double kindAbs[3] = {}, kindWorst[3] = {};
        int kindFields[3] = {};
        long trueTotal = 0;
        double foundTotal = 0;
        TCauses causes;
        TKinds errorKinds;
        TClusterMeet clusterMeet;
        double sumErr = 0, sumAbs = 0, worst = 0;
        int fields = 0, crops = 0;
        for (int image = 0; image < ImagesPerCondition; ++image) {
            const TSynthParams p = conditionParams(c, image);
            const TSynthMicrograph m(p);
            std::mt19937 random(p.Seed);
            TSuggestOptions options;
            options.BrightBoundaries = c.Bright;
            const TBoundaryMap map(m.Image(), options);
            for (int f = 0; f < 10; ++f) {
                const TTestPattern pattern = fieldPattern(image * 10 + f, p.Width, p.Height, random);
                const int truth = m.CrossingCount(pattern);
                const QVector<TMark> marks = SuggestIntercepts(map, pattern);
                const double found = suggestedCrossings(pattern, marks);
                const int kind = int(pattern.Kind == TPatternKind::Lines) + 2 * int(pattern.Kind == TPatternKind::Circles);
                if (ListCauses || CropsDir) {
                    auto crop = [&](const QPointF &at) {
                        if (!CropsDir || crops >= CropsPerCondition)
                            return;
                        const QString name = QString(c.Name).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
                        saveCrop(m, map, pattern, marks, at,
                                 QString("%1/%2_%3_%4_%5,%6.png").arg(QString::fromLocal8Bit(CropsDir), name)
                                     .arg(image).arg(f).arg(int(at.x())).arg(int(at.y())));
                        ++crops;
                    };
                    addCauses(m, map, pattern, marks, causes, crop);
                    addKinds(m, map, pattern, marks, kind, errorKinds);
                    addClusterMeet(m, pattern, marks, clusterMeet);
                }
                const double err = truth > 0 ? double(found - truth) / truth : 0;
                trueTotal += truth;
                foundTotal += found;
                sumErr += err;
                sumAbs += std::abs(err);
                worst = std::max(worst, std::abs(err));
                ++fields;
                kindAbs[kind] += std::abs(err);
                kindWorst[kind] = std::max(kindWorst[kind], std::abs(err));
                ++kindFields[kind];
                if (ListWorst) {
                    QString text;
                    for (const QLineF &l : pattern.Lines)
                        text += QString(" line %1,%2 %3,%4").arg(l.x1()).arg(l.y1()).arg(l.x2()).arg(l.y2());
                    for (const TPatternCircle &ci : pattern.Circles)
                        text += QString(" circle %1,%2 r%3").arg(ci.Centre.x()).arg(ci.Centre.y()).arg(ci.Radius);
                    if (ListCauses) {
                        TKinds unused;
                        addKinds(m, map, pattern, marks, kind, unused, &text);
                    }
                    listed.push_back({err, image, f, QString("%1/%2").arg(found).arg(truth) + text});
                }
            }
        }
        const double meanAbs = sumAbs / fields;
        const bool ok = meanAbs <= meanTarget && worst <= worstTarget;
        failing += !ok;
        std::printf("%-28s %7ld %8.1f %8.2f%% %8.2f%% %8.2f%%  %s\n", c.Name, trueTotal, foundTotal,
                    100 * sumErr / fields, 100 * meanAbs, 100 * worst, ok ? "ok" : "MISSED");
        std::printf("    mean|err| / worst by pattern:");
        const char *kinds[] = {"line", "lines", "circles"};
        for (int k = 0; k < 3; ++k)
            if (kindFields[k])
                std::printf("  %s %.2f%% / %.2f%%", kinds[k], 100 * kindAbs[k] / kindFields[k], 100 * kindWorst[k]);
        std::printf("\n");
        if (ListCauses) {
            std::printf("    marks over / under the truth: near pits +%g -%g, near clusters +%g -%g, elsewhere +%g -%g\n",
                        causes.Over[0], causes.Under[0], causes.Over[1], causes.Under[1], causes.Over[2],
                        causes.Under[2]);
            std::printf("    near pits, by the pit: by a boundary +%g -%g, beside another pit +%g -%g, alone +%g -%g\n",
                        causes.PitOver[0], causes.PitUnder[0], causes.PitOver[1], causes.PitUnder[1],
                        causes.PitOver[2], causes.PitUnder[2]);
            std::printf("    near pits, by its patch on the map: none +%g, joined +%g, its own +%g\n",
                        causes.PatchOver[0], causes.PatchOver[1], causes.PatchOver[2]);
            printKinds(errorKinds);
            if (c.ClusterPercent > 0)
                printClusterMeet(clusterMeet);
        }
        std::sort(listed.begin(), listed.end(),
                  [](const TField &a, const TField &b) { return std::abs(a.Err) > std::abs(b.Err); });
        for (size_t i = 0; i < std::min<size_t>(listed.size(), 5); ++i)
            std::printf("    image %d field %d: %+.1f%% %s\n", listed[i].Image, listed[i].Field, 100 * listed[i].Err,
                        qPrintable(listed[i].Pattern));
        std::fflush(stdout);
    }
    std::printf("%d condition(s) missed a target\n\n", failing);
    std::fflush(stdout);
}

// The reference count of a pattern on a boundary map (white boundaries one
// pixel wide on black): the separate white runs the pattern passes through,
// read every tenth of a pixel so that it also catches a diagonal line it
// passes between two pixels' corners. A circle starts on a black pixel.
QVector<QPointF> referenceCrossings(const QImage &map, const TTestPattern &pattern)
{
    auto white = [&](QPointF p) {
        const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
        return x >= 0 && y >= 0 && x < map.width() && y < map.height() && map.constScanLine(y)[x] > 127;
    };
    QVector<QPointF> found;
    // Each run of samples on white, by the middle sample; `at` gives a
    // sample's place.
    auto runs = [&](const std::vector<char> &on, const std::function<QPointF(size_t)> &at) {
        for (size_t i = 0; i < on.size(); ++i) {
            if (!on[i] || (i > 0 && on[i - 1]))
                continue;
            size_t last = i;
            while (last + 1 < on.size() && on[last + 1])
                ++last;
            found.append(at((i + last) / 2));
        }
    };
    for (const QLineF &l : pattern.Lines) {
        const int steps = int(std::ceil(l.length() * 10));
        std::vector<char> on(steps + 1);
        for (int i = 0; i <= steps; ++i)
            on[i] = white(l.pointAt(double(i) / steps));
        runs(on, [&](size_t i) { return l.pointAt(double(i) / steps); });
    }
    for (const TPatternCircle &c : pattern.Circles) {
        const int steps = int(std::ceil(2 * M_PI * c.Radius * 10));
        auto point = [&](size_t i) {
            const double a = 2 * M_PI * double(i % steps) / steps;
            return c.Centre + c.Radius * QPointF(std::cos(a), std::sin(a));
        };
        std::vector<char> ring(steps);
        for (int i = 0; i < steps; ++i)
            ring[i] = white(point(i));
        int start = 0;
        while (start < steps && ring[start])
            ++start;
        if (start == steps)
            continue;
        std::rotate(ring.begin(), ring.begin() + start, ring.end());
        runs(ring, [&](size_t i) { return point(i + start); });
    }
    return found;
}

// Where marks and the reference disagree on the real image (--causes): a
// mark's weight beyond the reference crossings within 4 px of it, and the
// reference crossings no mark meets, as in addCauses. It tells a rule that
// takes marks away where the reference has none from one that takes away
// true crossings, which the total alone does not: the total is short
// already, so either moves it further off.
void addReferenceCauses(const QVector<QPointF> &reference, const TTestPattern &pattern, const QVector<TMark> &marks,
                        double &over, double &under)
{
    std::vector<char> used(reference.size());
    for (const TMark &mk : marks) {
        bool end = false;
        for (const QLineF &l : pattern.Lines)
            end = end || mk.Pos == l.p1() || mk.Pos == l.p2();
        if (end && mk.Weight == 0.5)
            continue;
        double w = mk.Weight;
        for (int i = 0; i < reference.size() && w > 0; ++i)
            if (!used[i] && QLineF(mk.Pos, reference[i]).length() <= 4) {
                used[i] = 1;
                w -= 1;
            }
        over += std::max(0.0, w);
    }
    for (char u : used)
        under += !u;
}

QString realImagesDir()
{
    const QString dir = qEnvironmentVariable("VORB_REAL_IMAGES");
    return dir.isEmpty() ? QStringLiteral(VORB_SOURCE_DIR "/../shared/data/real") : dir;
}

// The real SEM micrograph against its published boundary map, ten fields of
// each pattern kind laid the way the synthetic ones are.
void realImage()
{
    const QString dir = realImagesDir();
    const QString imagePath = dir + "/ti-6al-4v-sem-1024x768.tif";
    const QString mapPath = dir + "/ti-6al-4v-sem-nist-boundaries.png";
    std::printf("The real SEM micrograph (bright boundaries) against NIST's boundary map, 10 fields per kind\n");
    TMicrograph micrograph;
    QString error;
    QImage map(mapPath);
    if (!LoadMicrograph(imagePath, &micrograph, &error) || map.isNull()) {
        std::printf("skipped: %s not readable (VORB_REAL_IMAGES names the folder)\n\n", qPrintable(dir));
        return;
    }
    map = map.convertToFormat(QImage::Format_Grayscale8);
    const QImage &image = micrograph.Display;
    TSuggestOptions options;
    options.BrightBoundaries = true;
    const TBoundaryMap boundaries(image, options);
    const char *kinds[] = {"line", "lines", "circles"};
    std::printf("%-8s %s\n", "pattern", "per field: suggested/reference");
    double totals[3][2] = {};
    double meanAbs[3] = {};
    double over[3] = {}, under[3] = {};
    for (int kind = 0; kind < 3; ++kind) {
        std::mt19937 random(7 + kind);
        std::printf("%-8s", kinds[kind]);
        for (int f = 0; f < 10; ++f) {
            const TTestPattern pattern = fieldPattern(kind + 3 * f, image.width(), image.height(), random);
            const QVector<QPointF> crossings = referenceCrossings(map, pattern);
            const int reference = int(crossings.size());
            const QVector<TMark> marks = SuggestIntercepts(boundaries, pattern);
            const double found = suggestedCrossings(pattern, marks);
            addReferenceCauses(crossings, pattern, marks, over[kind], under[kind]);
            totals[kind][0] += found;
            totals[kind][1] += reference;
            meanAbs[kind] += reference > 0 ? std::abs(found - reference) / reference / 10 : 0;
            std::printf(" %g/%d", found, reference);
        }
        std::printf("\n");
    }
    std::printf("%-8s %9s %9s %8s %9s  %s\n", "pattern", "suggested", "reference", "total", "mean|err|",
                "target: total within +-8 %");
    for (int kind = 0; kind < 3; ++kind) {
        const double err = (totals[kind][0] - totals[kind][1]) / totals[kind][1];
        std::printf("%-8s %9.1f %9.0f %7.1f%% %8.1f%%  %s\n", kinds[kind], totals[kind][0], totals[kind][1], 100 * err,
                    100 * meanAbs[kind], std::abs(err) <= 0.08 ? "ok" : "MISSED");
    }
    if (ListCauses)
        for (int kind = 0; kind < 3; ++kind)
            std::printf("    %-8s marks with no reference crossing within 4 px +%g, reference crossings no mark meets -%g\n",
                        kinds[kind], over[kind], under[kind]);
    std::printf("\n");
    std::fflush(stdout);
}

// The process's resident memory in MiB: its peak since the last reset, or
// now, after resetting the peak.
double residentMiB(bool reset)
{
    if (reset) {
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
    }
    double kib = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const char *key = reset ? "VmRSS:" : "VmHWM:";
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, std::strlen(key)) == 0)
                kib = std::atof(line + std::strlen(key));
        std::fclose(f);
    }
    return kib / 1024;
}

TSynthParams largeParams()
{
    TSynthParams p;
    p.Width = 6000;
    p.Height = 4000;
    p.MeanGrainDiameter = 60;
    p.BoundaryWidth = 2;
    p.Blur = 0.8;
    p.NoiseSigma = 4;
    return p;
}

void speed()
{
    std::printf("A 6000 x 4000 image (d60 w2, blur 0.8, noise 4)\n");
    TSynthParams p = largeParams();
    const TSynthMicrograph grey8(p);
    p.Format = TSynthFormat::Grey16;
    const TSynthMicrograph grey16(p);
    const QImage rgb = grey8.Image().convertToFormat(QImage::Format_RGB32);
    const struct
    {
        const char *Name;
        const QImage *Image;
    } images[] = {{"grey8", &grey8.Image()}, {"grey16", &grey16.Image()}, {"rgb32", &rgb}};
    const char *kinds[] = {"line", "lines", "circles"};
    std::vector<TBoundaryMap> maps;
    std::printf("Preparing the boundary map, best and median of 3 runs alternating between the formats (the\n"
                "machine is shared), and the memory it takes at its peak beyond what was in use before\n");
    std::printf("%-8s %8s %8s %8s %10s %10s %6s  %s\n", "format", "best ms", "median", "cpu ms", "peak MiB",
                "image MiB", "ratio", "targets: <= 1500 ms, peak <= 2 x image");
    std::vector<double> prepare[3], prepareCpu[3], peak[3];
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < 3; ++i) {
            maps.clear();
            const double before = residentMiB(true);
            QElapsedTimer timer;
            timer.start();
            const double c0 = threadMs();
            maps.emplace_back(*images[i].Image, TSuggestOptions());
            prepareCpu[i].push_back(threadMs() - c0);
            prepare[i].push_back(timer.nsecsElapsed() / 1e6);
            peak[i].push_back(residentMiB(false) - before);
        }
    }
    for (int i = 0; i < 3; ++i) {
        std::sort(prepare[i].begin(), prepare[i].end());
        std::sort(prepareCpu[i].begin(), prepareCpu[i].end());
        const double peakMiB = *std::max_element(peak[i].begin(), peak[i].end());
        const double imageMiB = images[i].Image->sizeInBytes() / 1048576.0;
        std::printf("%-8s %8.0f %8.0f %8.0f %10.1f %10.1f %6.2f  time %s, memory %s\n", images[i].Name, prepare[i][0],
                    prepare[i][1], prepareCpu[i][0], peakMiB, imageMiB, peakMiB / imageMiB,
                    prepare[i][0] <= 1500 ? "ok" : "MISSED", peakMiB <= 2 * imageMiB ? "ok" : "MISSED");
    }
    std::printf("\nOne field with the map made, 60 placements each; wall clock and the thread's processor time, in ms\n");
    std::printf("%-8s %-8s %8s %8s %8s %8s %8s %8s %6s  %s\n", "format", "pattern", "wall q1", "median", "q3",
                "cpu q1", "median", "q3", "marks", "target: median <= 5 ms");
    for (const auto &img : images) {
        const TBoundaryMap map(*img.Image, TSuggestOptions());
        for (int kind = 0; kind < 3; ++kind) {
            std::mt19937 random(42);
            std::vector<double> wall, cpu;
            long marks = 0;
            for (int run = 0; run < 60; ++run) {
                // Fields as large as the image allows, the pattern reaching
                // most of the way across the short side.
                const TTestPattern pattern = fieldPattern(kind + 3 * run, p.Width, p.Height, random);
                QElapsedTimer timer;
                timer.start();
                const double c0 = threadMs();
                const QVector<TMark> found = SuggestIntercepts(map, pattern);
                cpu.push_back(threadMs() - c0);
                wall.push_back(timer.nsecsElapsed() / 1e6);
                marks += found.size();
            }
            std::sort(wall.begin(), wall.end());
            std::sort(cpu.begin(), cpu.end());
            const size_t n = wall.size();
            std::printf("%-8s %-8s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %6ld  wall %s, cpu %s\n", img.Name, kinds[kind],
                        wall[n / 4], wall[n / 2], wall[3 * n / 4], cpu[n / 4], cpu[n / 2], cpu[3 * n / 4], marks / long(n),
                        wall[n / 2] <= 5 ? "ok" : "MISSED", cpu[n / 2] <= 5 ? "ok" : "MISSED");
            std::fflush(stdout);
        }
    }
}

// The boundary maps themselves, for checking that a change meant only to
// make the map faster leaves it as it was: a digest of each map and the
// annotations it leaves out, and the map's pixel count (the images of each
// condition, the real micrograph and the 6000 x 4000 image in each format;
// --only and --images choose as for the accuracy), and the maps as PNG
// files in `dir` when given.
void maps(const char *dir)
{
    auto report = [&](const QString &name, const QImage &image, bool bright) {
        TSuggestOptions options;
        options.BrightBoundaries = bright;
        const TBoundaryMap boundaries(image, options);
        const QImage map = boundaries.BlackAndWhite();
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (int y = 0; y < map.height(); ++y)
            hash.addData(QByteArrayView(map.constScanLine(y), map.width()));
        // The annotations found, which the map leaves out.
        for (const QRectF &r : boundaries.Annotations())
            hash.addData(QString("%1 %2 %3 %4;").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toUtf8());
        qint64 on = 0;
        for (int y = 0; y < map.height(); ++y)
            on += std::count_if(map.constScanLine(y), map.constScanLine(y) + map.width(), [](uchar v) { return v; });
        std::printf("%-40s %s %10lld\n", qPrintable(name), hash.result().toHex().constData(), (long long)on);
        std::fflush(stdout);
        if (dir) {
            QString file = name;
            file.replace(QRegularExpression("[^A-Za-z0-9.-]+"), "_");
            map.save(QString::fromLocal8Bit(dir) + "/" + file + ".png");
            image.save(QString::fromLocal8Bit(dir) + "/" + file + ".image.png");
        }
    };
    auto each = [&](const auto &conditions) {
        for (const TCondition &c : conditions) {
            if (OnlyConditions && !std::strstr(c.Name, OnlyConditions))
                continue;
            for (int image = 0; image < ImagesPerCondition; ++image)
                report(QString("%1 #%2").arg(c.Name).arg(image), TSynthMicrograph(conditionParams(c, image)).Image(),
                       c.Bright);
        }
    };
    each(Conditions);
    each(VariedConditions);
    auto wanted = [](const char *name) { return !OnlyConditions || std::strstr(name, OnlyConditions); };
    TMicrograph micrograph;
    QString error;
    if (wanted("real SEM") && LoadMicrograph(realImagesDir() + "/ti-6al-4v-sem-1024x768.tif", &micrograph, &error))
        report("real SEM", micrograph.Display, true);
    if (!wanted("6000x4000 grey8 rgb32 grey16"))
        return;
    TSynthParams p = largeParams();
    const TSynthMicrograph grey8(p);
    if (wanted("6000x4000 grey8"))
        report("6000x4000 grey8", grey8.Image(), false);
    if (wanted("6000x4000 rgb32"))
        report("6000x4000 rgb32", grey8.Image().convertToFormat(QImage::Format_RGB32), false);
    p.Format = TSynthFormat::Grey16;
    if (wanted("6000x4000 grey16"))
        report("6000x4000 grey16", TSynthMicrograph(p).Image(), false);
}

} // namespace

int main(int argc, char *argv[])
{
    bool speedOnly = false, accuracyOnly = false, quick = false, mapsOnly = false;
    const char *mapsDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--speed") == 0)
            speedOnly = true;
        else if (std::strcmp(argv[i], "--accuracy") == 0)
            accuracyOnly = true;
        else if (std::strcmp(argv[i], "--varied") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--worst") == 0)
            ListWorst = true;
        else if (std::strcmp(argv[i], "--causes") == 0)
            ListCauses = true;
        else if (std::strcmp(argv[i], "--crops") == 0 && i + 1 < argc && QDir().mkpath(argv[i + 1]))
            CropsDir = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            OnlyConditions = argv[++i];
        else if (std::strcmp(argv[i], "--maps") == 0)
            mapsOnly = true;
        else if (std::strncmp(argv[i], "--maps=", 7) == 0) {
            mapsOnly = true;
            mapsDir = argv[i] + 7;
        } else if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc)
            ImagesPerCondition = std::clamp(std::atoi(argv[++i]), 1, 5);
        else {
            std::fprintf(stderr, "usage: bench_suggest [--speed | --accuracy | --varied | --maps[=DIR]] [--only TEXT] [--images N] [--worst] [--causes] [--crops DIR]\n");
            return 2;
        }
    }
    if (mapsOnly) {
        maps(mapsDir);
        return 0;
    }
    if (quick) {
        accuracy("Suggested crossings against the truth, each boundary its own contrast and width", VariedConditions,
                 0.03, 0.10);
        realImage();
        return 0;
    }
    if (!speedOnly) {
        accuracy("Suggested crossings against the truth, boundaries of one contrast", Conditions, 0.05, 0.15);
        accuracy("Suggested crossings against the truth, each boundary its own contrast and width", VariedConditions,
                 0.03, 0.10);
        realImage();
    }
    if (!accuracyOnly)
        speed();
    return 0;
}
