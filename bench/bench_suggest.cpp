// Suggested intercepts against the truth of synthetic micrographs, condition
// by condition, and the time one field takes on a 6000 x 4000 image. Prints
// plain tables; nothing here passes or fails.
//
// Accuracy: for each condition, 50 fields (5 images of 36 x 27 grain
// diameters, at least 900 x 675 pixels, x 10 pattern placements, the three
// pattern kinds in turn). The suggested count of a field is the sum of its
// marks' weights leaving out the half weights at line ends (a junction mark
// counts 1.5); the truth is the generator's exact count of crossings. Per
// field the error is (suggested - true) / true; the table gives the totals,
// the mean of the signed and of the absolute error, and the worst field.
// Targets: mean absolute error within 5 %, no field beyond 15 %.
//
// Speed: median and quartiles of the wall time and of the thread's processor
// time of SuggestIntercepts for one field, over placements spread across the
// image, per pattern kind and pixel format. Target: median <= 5 ms.

#include "imaging/suggest.h"
#include "tests/synth/synth.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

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

void accuracy()
{
    std::printf("Suggested crossings against the truth, 50 fields per condition\n");
    std::printf("%-28s %7s %8s %9s %9s %9s  %s\n", "condition", "true", "found", "mean err", "mean|err|",
                "worst", "targets: mean|err| <= 5 %, worst <= 15 %");
    int failing = 0;
    for (const TCondition &c : Conditions) {
        long trueTotal = 0;
        double foundTotal = 0;
        double sumErr = 0, sumAbs = 0, worst = 0;
        int fields = 0;
        for (int image = 0; image < 5; ++image) {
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
            p.Seed = quint32(1000 + image * 7919);
            const TSynthMicrograph m(p);
            std::mt19937 random(p.Seed);
            TSuggestOptions options;
            options.BrightBoundaries = c.Bright;
            for (int f = 0; f < 10; ++f) {
                const TTestPattern pattern = fieldPattern(image * 10 + f, p.Width, p.Height, random);
                const int truth = m.CrossingCount(pattern);
                const double found = suggestedCrossings(pattern, SuggestIntercepts(m.Image(), pattern, options));
                const double err = truth > 0 ? double(found - truth) / truth : 0;
                trueTotal += truth;
                foundTotal += found;
                sumErr += err;
                sumAbs += std::abs(err);
                worst = std::max(worst, std::abs(err));
                ++fields;
            }
        }
        const double meanAbs = sumAbs / fields;
        const bool ok = meanAbs <= 0.05 && worst <= 0.15;
        failing += !ok;
        std::printf("%-28s %7ld %8.1f %8.2f%% %8.2f%% %8.2f%%  %s\n", c.Name, trueTotal, foundTotal,
                    100 * sumErr / fields, 100 * meanAbs, 100 * worst, ok ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    std::printf("%d condition(s) missed a target\n\n", failing);
}

void speed()
{
    std::printf("One field on a 6000 x 4000 image (d60 w2, blur 0.8, noise 4), 60 placements each;\n"
                "wall clock and the thread's processor time, in ms\n");
    std::printf("%-8s %-8s %8s %8s %8s %8s %8s %8s %6s  %s\n", "format", "pattern", "wall q1", "median", "q3",
                "cpu q1", "median", "q3", "marks", "target: median <= 5 ms");
    TSynthParams p;
    p.Width = 6000;
    p.Height = 4000;
    p.MeanGrainDiameter = 60;
    p.BoundaryWidth = 2;
    p.Blur = 0.8;
    p.NoiseSigma = 4;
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
    for (const auto &img : images) {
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
                const QVector<TMark> found = SuggestIntercepts(*img.Image, pattern, TSuggestOptions());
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

} // namespace

int main(int argc, char *argv[])
{
    const bool speedOnly = argc > 1 && std::strcmp(argv[1], "--speed") == 0;
    const bool accuracyOnly = argc > 1 && std::strcmp(argv[1], "--accuracy") == 0;
    if (!speedOnly)
        accuracy();
    if (!accuracyOnly)
        speed();
    return 0;
}
