// Suggested grains on test areas (the planimetric count) against the grain
// density of synthetic micrographs, and the time one field takes on a
// 6000 x 4000 image. Prints plain tables, each figure beside its target;
// nothing here passes or fails.
//
// Accuracy: per condition and shape, 50 fields (5 images x 10 placements),
// each image's boundary map made once. The images are Voronoi cells from
// seeds of known density lambda (seeds per mm² of the specimen, i.e. at x1:
// the seeds over the image's area at 0.5 µm per pixel); each field's test
// area holds about 50 grains, as the planimetric method asks. A field's
// N_A is its suggested count (plus 1 for a rectangle's corner grains) over
// the test area's true area. Target: the mean N_A of the 50 fields within
// 5 % of lambda. Fields may overlap: each is an independent estimate.
//
// Speed: one field's SuggestGrains on a 6000 x 4000 image with a test area
// of 5000 mm² at x100 and 0.5 µm/px (a circle 1600 px across), the median
// and quartiles of 15 placements, in wall time and in the thread's own
// processor time (on a shared machine the wall clock also counts waiting for
// a core); the map is made once beforehand and not timed (bench_suggest
// times it).

#include "imaging/suggestarea.h"
#include "tests/synth/synth.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

double threadMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

constexpr double UmPerPixel = 0.5;
constexpr double GrainsPerField = 50;
constexpr double Target = 0.05;

struct TCondition
{
    const char *Name;
    double Diameter;
    double Width;
    double WidthMax;
    double ContrastMin;
    double Blur;
    double Noise;
    int PitsPerGrain10;
};

const TCondition Conditions[] = {
    {"d40 w2 plain", 40, 2, 0, 1, 0.7, 2, 0},
    {"d25 w1 fine grains", 25, 1, 0, 1, 0.5, 3, 0},
    {"d60 w2 noise8 pits", 60, 2, 0, 1, 1.0, 8, 10},
    {"v d40 c30-100 w1-3", 40, 1, 3, 0.3, 0.8, 3, 0},
};

TSynthParams imageParams(const TCondition &c, int image)
{
    TSynthParams p;
    p.Width = int(c.Diameter * 30);
    p.Height = int(c.Diameter * 22);
    p.MeanGrainDiameter = c.Diameter;
    p.BoundaryWidth = c.Width;
    p.BoundaryWidthMax = c.WidthMax;
    p.BoundaryContrastMin = c.ContrastMin;
    p.Blur = c.Blur;
    p.NoiseSigma = c.Noise;
    p.PitCount = int(double(p.Width) * p.Height / (c.Diameter * c.Diameter) * c.PitsPerGrain10 / 10);
    p.Seed = quint32(1000 + image);
    return p;
}

void accuracy()
{
    std::printf("Planimetric N_A from suggested grains vs the seed density, 50 fields per row, ~%g grains a field\n",
                GrainsPerField);
    std::printf("%-22s %-10s %10s %10s %8s %10s %8s %6s  target: |mean err| <= %g %%\n", "condition", "shape",
                "lambda", "mean N_A", "err", "worst fld", "count", "specks", 100 * Target);
    for (const TCondition &c : Conditions) {
        for (TPatternKind kind : {TPatternKind::TestCircle, TPatternKind::TestRectangle}) {
            double sumNA = 0, sumLambda = 0, worst = 0, sumCount = 0;
            int fields = 0, specks = 0;
            for (int image = 0; image < 5; ++image) {
                const TSynthMicrograph m(imageParams(c, image));
                const QImage &picture = m.Image();
                const double mm2PerPixel = UmPerPixel * UmPerPixel * 1e-6;
                const double lambda = m.GrainCentres().size() / (double(picture.width()) * picture.height() * mm2PerPixel);
                const TBoundaryMap map(picture, TSuggestOptions());
                const double meanGrainPx = double(picture.width()) * picture.height() / m.GrainCentres().size();
                const double areaPx = GrainsPerField * meanGrainPx;
                for (int k = 0; k < 10; ++k) {
                    TTestPattern pattern;
                    if (!PatternFromSeed(kind, areaPx, QSizeF(picture.size()), std::uint64_t(image) * 100 + k,
                                         &pattern))
                        continue;
                    const TAreaSuggestion s = SuggestGrains(map, pattern);
                    double count = MarksTotal(s.Marks);
                    if (kind == TPatternKind::TestRectangle)
                        count += 1;
                    const double na = count / (PatternArea(pattern) * mm2PerPixel);
                    sumNA += na;
                    sumLambda += lambda;
                    sumCount += count;
                    specks += s.Specks;
                    worst = std::max(worst, std::abs(na / lambda - 1));
                    ++fields;
                }
            }
            const double lambda = sumLambda / std::max(1, fields);
            const double meanNA = sumNA / std::max(1, fields);
            const double err = meanNA / lambda - 1;
            std::printf("%-22s %-10s %10.0f %10.0f %7.2f%% %9.1f%% %8.1f %6d  %s\n", c.Name,
                        kind == TPatternKind::TestCircle ? "circle" : "rectangle", lambda, meanNA, 100 * err,
                        100 * worst, sumCount / std::max(1, fields), specks,
                        fields == 50 && std::abs(err) <= Target ? "ok" : "MISSED");
        }
    }
}

void speed()
{
    TSynthParams p;
    p.Width = 6000;
    p.Height = 4000;
    p.MeanGrainDiameter = 120;
    const TSynthMicrograph m(p);
    const TBoundaryMap map(m.Image(), TSuggestOptions());
    const double areaPx = PatternSizePixels(TPatternKind::TestCircle, 5000, 100, UmPerPixel);
    std::vector<double> ms, cpu;
    int grains = 0;
    for (int k = 0; k < 15; ++k) {
        TTestPattern pattern;
        PatternFromSeed(TPatternKind::TestCircle, areaPx, QSizeF(6000, 4000), std::uint64_t(k), &pattern);
        QElapsedTimer timer;
        const double cpu0 = threadMs();
        timer.start();
        const TAreaSuggestion s = SuggestGrains(map, pattern);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadMs() - cpu0);
        grains += s.Marks.size();
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("\nOne test-circle field on a 6000 x 4000 image (%.0f px², ~%d grains), 15 placements\n", areaPx,
                grains / 15);
    std::printf("%-28s %8s %8s %8s  target: median <= 150 ms\n", "", "q1", "median", "q3");
    std::printf("%-28s %8.1f %8.1f %8.1f  %s\n", "SuggestGrains, wall ms", ms[3], ms[7], ms[11],
                ms[7] <= 150 ? "ok" : "MISSED");
    std::printf("%-28s %8.1f %8.1f %8.1f  %s\n", "SuggestGrains, thread ms", cpu[3], cpu[7], cpu[11],
                cpu[7] <= 150 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    const bool onlyAccuracy = argc > 1 && std::strcmp(argv[1], "--accuracy") == 0;
    const bool onlySpeed = argc > 1 && std::strcmp(argv[1], "--speed") == 0;
    if (!onlySpeed)
        accuracy();
    if (!onlyAccuracy)
        speed();
    return 0;
}
