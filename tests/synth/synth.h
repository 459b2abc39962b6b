#pragma once
// Synthetic micrographs for tests and benchmarks. Grains are the cells of a
// Voronoi diagram; their boundaries are bands of a set width centred on the
// cell edges. Because the edges are exact, the generator can say where any
// segment or circle crosses a boundary, so a test can click exactly on a
// boundary and a benchmark can score a detector against the truth.
//
// Everything is in image pixels with the origin at the top-left corner of the
// top-left pixel (the coordinates of imaging/pattern.h). The same parameters
// and seed give the same image on every machine: the random numbers come from
// std::mt19937, whose sequence the C++ standard fixes, and are turned into
// uniform and normal values here rather than by the library's distributions.
//
// Usage:
//     TSynthParams p;
//     p.MeanGrainDiameter = 40;
//     p.PitCount = 30;
//     TSynthMicrograph m(p);
//     QImage image = m.Image();
//     QVector<TSynthCrossing> hits = m.Crossings(QLineF(10, 300, 790, 300));

#include "imaging/pattern.h"

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <array>
#include <vector>

enum class TSynthFormat { Grey8, Grey16 };

struct TSynthParams
{
    int Width = 800;
    int Height = 600;

    // The number of grains when positive; otherwise the grains are laid out
    // so that the square root of the mean grain area is MeanGrainDiameter.
    int GrainCount = 0;
    double MeanGrainDiameter = 50;

    // Full width of the boundary band in pixels (1 to 4 are typical). When
    // BoundaryWidthMax is larger, each boundary takes its own width between
    // the two, the way an etch attacks some boundaries more than others.
    double BoundaryWidth = 2;
    double BoundaryWidthMax = 0;
    // Each boundary's contrast, as a fraction of the full grain-to-boundary
    // difference, is drawn between this and 1: faint boundaries beside
    // strong ones. 1 draws every boundary alike.
    double BoundaryContrastMin = 1;
    // A real boundary's contrast also changes along its length: it fades
    // to a faint stretch between two strong ones and comes back. Below 1,
    // every boundary's contrast is multiplied by a smooth factor that wanders
    // between this and 1 over stretches about a grain diameter long, so that
    // a boundary is strong in one place and faint a grain further on.
    double FadeFloor = 1;
    // Gaussian blur, its sigma in pixels; 0 leaves the antialiased edges.
    double Blur = 0.7;
    // Gaussian noise, its sigma in grey levels of an 8-bit scale (0..255).
    double NoiseSigma = 3;
    // Uneven light: the brightness changes by up to about this fraction
    // across the image (a tilt plus a darker rim); 0 is even light.
    double UnevenLight = 0;

    // Small dark round pits, placed only inside grains, never touching a
    // boundary band.
    int PitCount = 0;
    double PitDiameter = 3;

    // Dark etch clusters: at this percentage of the triple points, a dark
    // irregular blob of about ClusterDiameter pixels centred on the junction.
    int ClusterPercent = 0;
    double ClusterDiameter = 7;

    // Straight scratches across the grains, one pixel wide, each with a
    // contrast of ScratchContrast of the full boundary difference.
    int ScratchCount = 0;
    double ScratchContrast = 0.35;
    // Scratches as polishing leaves them, when ScratchContrastMin is 0 or
    // more: each takes its own contrast between ScratchContrastMin and
    // ScratchContrast and its own width between 1 and ScratchWidthMax
    // pixels, bows sideways by up to ScratchBow of its length, and comes
    // with up to ScratchGroup - 1 fainter companions running beside it a
    // few pixels apart. They draw on random numbers of their own.
    double ScratchContrastMin = -1;
    double ScratchWidthMax = 1;
    double ScratchBow = 0;
    int ScratchGroup = 1;

    // A burned-in scale bar with its label ("50 um") near the bottom right
    // corner, drawn after light and noise in pure white; and an SEM data
    // strip: a uniform bright strip across the bottom with dark text. Both
    // are annotations: Annotations() gives their rectangles, and crossings
    // inside them are not the micrograph's.
    bool ScaleBar = false;
    bool DataStrip = false;

    // Grey levels on an 8-bit scale, before light, inversion and noise. Each
    // grain takes its own level within GrainGrey +- GrainGreySpread, the way
    // etched grains differ in shade.
    double GrainGrey = 195;
    double GrainGreySpread = 25;
    double BoundaryGrey = 45;

    // Bright boundaries on dark grains, as in SEM or inverted images: the grey
    // levels above are inverted before light and noise are applied.
    bool BrightBoundaries = false;

    TSynthFormat Format = TSynthFormat::Grey8;
    quint32 Seed = 1;
};

// One crossing of a boundary's centre line with a segment or circle.
struct TSynthCrossing
{
    // Along a segment: the distance from its first point. Along a circle: the
    // arc length from the point Centre + (Radius, 0), going the way the
    // angle grows (clockwise on screen, since y points down).
    double At = 0;
    QPointF Pos;
};

class TSynthMicrograph
{
public:
    // Random grains from params.Seed.
    explicit TSynthMicrograph(const TSynthParams &params);
    // Grains centred on the given points (a known layout for tests);
    // GrainCount and MeanGrainDiameter are ignored.
    TSynthMicrograph(const TSynthParams &params, const QVector<QPointF> &grainCentres);

    const TSynthParams &Params() const { return m_params; }
    const QImage &Image() const { return m_image; }
    const QVector<QPointF> &GrainCentres() const { return m_centres; }
    const QVector<QPointF> &Pits() const { return m_pits; }
    const QVector<QPointF> &Clusters() const { return m_clusters; }
    // The annotations burned into the image, each rectangle holding all of
    // one annotation's pixels.
    const QVector<QRectF> &Annotations() const { return m_annotations; }
    // Whether p lies on an annotation, where no crossing is counted.
    bool InAnnotation(const QPointF &p) const;

    // The crossings of the boundaries' centre lines with a segment, in order
    // from P1, or with a circle, in order of angle. A segment that ends
    // exactly on a centre line does not cross it.
    QVector<TSynthCrossing> Crossings(const QLineF &segment) const;
    QVector<TSynthCrossing> Crossings(const TPatternCircle &circle) const;

    // Distance from p to the nearest boundary centre line, and the grain
    // (index into GrainCentres) that holds p.
    double DistanceToBoundary(const QPointF &p) const;
    int GrainAt(const QPointF &p) const;
    // Inside the band of the nearest boundary (distance at most half its
    // width).
    bool OnBoundary(const QPointF &p) const;
    // The width and contrast of the boundary between grains a and b.
    double BoundaryWidthOf(int a, int b) const;
    double BoundaryContrastOf(int a, int b) const;
    // The factor at p by which the boundaries' contrast fades (FadeFloor).
    double FadeAt(const QPointF &p) const;

    // What an operator should mark on a whole pattern: every crossing with
    // weight 1, and for straight lines weight 0.5 at each end that lies on a
    // boundary band (an end inside a grain crosses nothing and counts 0).
    // Crossings on annotations are left out. Marks come line by line (first
    // end, crossings, last end) or circle by circle.
    QVector<TMark> ExpectedMarks(const TTestPattern &pattern) const;
    // The number of weight-1 crossings of a whole pattern, annotations left
    // out.
    int CrossingCount(const TTestPattern &pattern) const;

private:
    void build();
    void findClusters(quint32 seed);
    void drawPolishingScratches(std::vector<float> &img, int w, int h) const;
    double pairUniform(int a, int b, quint32 salt) const;
    // Distance to the nearest boundary's centre line and the grain across it.
    double nearestBoundary(const QPointF &p, int *across) const;
    void buildIndex();
    int nearest(const QPointF &p) const;
    void within(const QPointF &p, double radius, std::vector<int> &out) const;

    TSynthParams m_params;
    QVector<QPointF> m_centres;
    QVector<QPointF> m_pits;
    QVector<QPointF> m_clusters;
    QVector<QRectF> m_annotations;
    QImage m_image;
    // The fading's waves: direction (unit vector over the wavelength) and
    // phase.
    std::vector<std::array<double, 3>> m_fade;

    // A bucket grid over the grain centres for nearest-centre queries.
    QPointF m_gridOrigin;
    double m_cell = 1;
    int m_cols = 1;
    int m_rows = 1;
    std::vector<std::vector<int>> m_buckets;
};
