// Suggested grains on a test area: see suggestarea.h.
//
// The part of the map read (GrainWindow) is the pattern's bounds grown by a
// quarter of their size on every side: a grain the outline cuts must be seen
// whole enough that its two ends beside the outline join outside the area,
// otherwise one cut grain would be marked twice. Inside that window every
// pixel is boundary, excluded (on an annotation or an operator's rectangle)
// or grain; grains are labelled by OpenCV's connected components, and for
// each label the pixels inside and outside the area, and whether it borders
// an excluded pixel or the window's edge, decide its mark.

#include "imaging/suggestarea.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum : unsigned char { Boundary = 0, Grain = 1, Excluded = 2 };

struct TLabelStats
{
    int Pixels = 0;
    int Inside = 0;
    bool Outside = false; // has a pixel outside the area or on the window's edge
    bool TouchesExcluded = false;
    float Depth = -1; // distance to the nearest non-grain pixel of the part inside
    QPoint Deepest;
};

} // namespace

QRect GrainWindow(const TTestPattern &pattern, QSize image)
{
    const QRectF bounds = PatternBounds(pattern);
    const double margin = std::max(8.0, 0.25 * std::max(bounds.width(), bounds.height()));
    return bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect().intersected(QRect(QPoint(0, 0), image));
}

TAreaSuggestion SuggestGrains(const QImage &image, const TTestPattern &pattern, const TSuggestOptions &options,
                              const QVector<QPointF> &marked)
{
    if (image.isNull() || !IsAreaPattern(pattern.Kind))
        return {};
    return SuggestGrains(TBoundaryMap(image, options, GrainWindow(pattern, image.size())), pattern, marked);
}

TAreaSuggestion SuggestGrains(const TBoundaryMap &map, const TTestPattern &pattern, const QVector<QPointF> &marked)
{
    TAreaSuggestion result;
    if (map.IsNull() || !IsAreaPattern(pattern.Kind) || !(PatternArea(pattern) > 0))
        return result;
    const QRect window = GrainWindow(pattern, map.Size());
    if (window.isEmpty())
        return result;
    const int w = window.width(), h = window.height();

    // The excluded rectangles that reach the window: most fields meet none,
    // and then no pixel needs the test.
    bool anyExcluded = false;
    for (const QVector<QRectF> *rects : {&map.Annotations(), &map.Exclusions()})
        for (const QRectF &r : *rects)
            anyExcluded = anyExcluded || r.intersects(QRectF(window));

    cv::Mat kind(h, w, CV_8U);
    cv::Mat inside(h, w, CV_8U);
    for (int y = 0; y < h; ++y) {
        auto *k = kind.ptr<unsigned char>(y);
        auto *in = inside.ptr<unsigned char>(y);
        const int iy = window.y() + y;
        for (int x = 0; x < w; ++x) {
            const int ix = window.x() + x;
            const QPointF centre(ix + 0.5, iy + 0.5);
            if (anyExcluded && map.Excluded(centre))
                k[x] = Excluded;
            else
                k[x] = map.At(ix, iy) ? Boundary : Grain;
            in[x] = InsideTestArea(pattern, centre) ? 1 : 0;
        }
    }

    cv::Mat grain = kind == Grain;
    cv::Mat labels;
    const int count = cv::connectedComponents(grain, labels, 4, CV_32S);
    // Distance from each grain pixel inside the area to the nearest pixel
    // that is not: the deepest point of a grain's inside part takes its
    // mark, well away from the boundaries the operator would check it by.
    cv::Mat insideGrain = grain & (inside * 255);
    cv::Mat depth;
    cv::distanceTransform(insideGrain, depth, cv::DIST_L2, 3);

    std::vector<TLabelStats> stats(static_cast<size_t>(count));
    for (int y = 0; y < h; ++y) {
        const auto *l = labels.ptr<int>(y);
        const auto *k = kind.ptr<unsigned char>(y);
        const auto *in = inside.ptr<unsigned char>(y);
        const auto *d = depth.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            if (k[x] != Grain)
                continue;
            TLabelStats &s = stats[static_cast<size_t>(l[x])];
            ++s.Pixels;
            if (in[x]) {
                ++s.Inside;
                if (d[x] > s.Depth) {
                    s.Depth = d[x];
                    s.Deepest = QPoint(x, y);
                }
            } else {
                s.Outside = true;
            }
            // The window's edge hides the rest of the grain unless it is the
            // image's edge too, where nothing more of it exists.
            if ((x == 0 && window.left() > 0) || (y == 0 && window.top() > 0)
                || (x == w - 1 && window.right() < map.Size().width() - 1)
                || (y == h - 1 && window.bottom() < map.Size().height() - 1))
                s.Outside = true;
            if (anyExcluded
                && ((x > 0 && k[x - 1] == Excluded) || (x + 1 < w && k[x + 1] == Excluded)
                    || (y > 0 && kind.ptr<unsigned char>(y - 1)[x] == Excluded)
                    || (y + 1 < h && kind.ptr<unsigned char>(y + 1)[x] == Excluded)))
                s.TouchesExcluded = true;
        }
    }

    // A rectangle's corner grains: the grain at each corner, or where the
    // corner lies on a boundary, the grain nearest to it within a few
    // pixels.
    std::vector<char> corner(static_cast<size_t>(count), 0);
    if (pattern.Kind == TPatternKind::TestRectangle) {
        const QRectF r = PatternBounds(pattern);
        for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
            int best = -1;
            double bestDistance = 4;
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    const int x = static_cast<int>(std::floor(c.x())) + dx - window.x();
                    const int y = static_cast<int>(std::floor(c.y())) + dy - window.y();
                    if (x < 0 || y < 0 || x >= w || y >= h || kind.ptr<unsigned char>(y)[x] != Grain)
                        continue;
                    const double d = std::hypot(x + window.x() + 0.5 - c.x(), y + window.y() + 0.5 - c.y());
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = labels.ptr<int>(y)[x];
                    }
                }
            }
            if (best > 0)
                corner[static_cast<size_t>(best)] = 1;
        }
    }

    // Grains marked already, found by the label under each mark; a mark on
    // a boundary pixel names no grain.
    std::vector<char> done(static_cast<size_t>(count), 0);
    for (const QPointF &p : marked) {
        const int x = static_cast<int>(std::floor(p.x())) - window.x();
        const int y = static_cast<int>(std::floor(p.y())) - window.y();
        if (x >= 0 && y >= 0 && x < w && y < h)
            done[static_cast<size_t>(labels.ptr<int>(y)[x])] = 1;
    }

    std::vector<int> whole;
    for (int i = 1; i < count; ++i)
        if (stats[static_cast<size_t>(i)].Inside > 0 && !stats[static_cast<size_t>(i)].Outside)
            whole.push_back(stats[static_cast<size_t>(i)].Pixels);
    int speck = MinGrainPixels;
    if (!whole.empty()) {
        std::nth_element(whole.begin(), whole.begin() + whole.size() / 2, whole.end());
        speck = std::max(speck, whole[whole.size() / 2] / SpeckFraction);
    }

    for (int i = 1; i < count; ++i) {
        const TLabelStats &s = stats[static_cast<size_t>(i)];
        if (s.Inside == 0 || corner[static_cast<size_t>(i)] || done[static_cast<size_t>(i)])
            continue;
        const QPointF at(window.x() + s.Deepest.x() + 0.5, window.y() + s.Deepest.y() + 0.5);
        if (s.TouchesExcluded) {
            result.LeftOut.append(at);
            continue;
        }
        if (s.Pixels < speck) {
            ++result.Specks;
            continue;
        }
        result.Marks.append({at, AreaMarkWeight(s.Outside)});
    }
    return result;
}
