// The boundary map and the walk along a pattern over arbitrary small images:
// the map has the image's size and marks nothing outside the part it was made
// for; an image of one grey level has no boundary at all; every suggested
// mark is finite, of a known weight, on its pattern, inside the map's part of
// the image and next to a pixel the map holds.
//
// The input's first bytes choose the image, its format, bright or dark
// boundaries, the sensitivity, a part of the image and an excluded rectangle;
// the rest are its pixels, repeated to fill it, which gives the striped and
// tiled pictures where boundaries are found. An image is up to 160 rows high,
// so that a map spans three bands of rows, and up to 64 columns wide: the map
// treats every column alike, and a narrow image keeps an input to a few
// milliseconds, so the fuzzer gets through many more of them.

#include "imaging/boundarymap.h"
#include "imaging/suggest.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t Header = 9;

QImage ImageFrom(const std::uint8_t *data, std::size_t size, int w, int h, int kind)
{
    static const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_Grayscale16,
                                             QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888};
    QImage image(w, h, formats[kind % 5]);
    const int bytes = image.bytesPerLine();
    std::size_t at = 0;
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < bytes; ++x) {
            line[x] = size == 0 ? 0x80 : data[at];
            at = size == 0 ? 0 : (at + 1) % size;
        }
    }
    return image;
}

// Every pixel holds the same value. Compared as stored, not through a grey
// conversion: two colours may share a grey in one conversion and differ in
// the one the map reads, and then the image is not uniform to the map.
bool Uniform(const QImage &image)
{
    const int bytes = image.depth() / 8;
    const bool opaque = image.format() == QImage::Format_RGB32;
    const uchar *first = image.constScanLine(0);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            for (int b = 0; b < bytes; ++b)
                // RGB32's fourth byte is not part of the colour.
                if (!(opaque && b == 3) && line[x * bytes + b] != first[b])
                    return false;
    }
    return true;
}

bool MapNear(const TBoundaryMap &map, QPointF p, int radius)
{
    const int cx = int(std::floor(p.x())), cy = int(std::floor(p.y()));
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (map.At(x, y))
                return true;
    return false;
}

void CheckMarks(const TBoundaryMap &map, const QRect &part, const TTestPattern &pattern)
{
    for (const TMark &mark : SuggestIntercepts(map, pattern)) {
        FUZZ_CHECK(std::isfinite(mark.Pos.x()) && std::isfinite(mark.Pos.y()), "a mark is finite");
        FUZZ_CHECK(mark.Weight == 1 || mark.Weight == 1.5 || (mark.Weight == 0.5 && pattern.Kind != TPatternKind::Circles),
                   "a crossing weighs 1 (1.5 at a triple point), a line's end 0.5, and circles have no ends");
        FUZZ_CHECK(NearestOnPattern(pattern, mark.Pos).Distance <= 0.05, "a mark lies on its pattern");
        FUZZ_CHECK(mark.Pos.x() >= part.left() - 1 && mark.Pos.x() <= part.right() + 2
                       && mark.Pos.y() >= part.top() - 1 && mark.Pos.y() <= part.bottom() + 2,
                   "a mark lies in the map's part of the image");
        FUZZ_CHECK(MapNear(map, mark.Pos, 3), "a mark lies next to a boundary pixel");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < Header)
        return 0;
    const int w = 1 + data[0] % 64;
    const int h = 1 + data[1] % 160;
    TSuggestOptions options;
    options.BrightBoundaries = data[2] & 0x80;
    options.Sensitivity = data[3] / 255.0;
    const QImage image = ImageFrom(data + Header, size - Header, w, h, data[2] & 0x7f);

    // The whole image, or the part a single field needs.
    const bool partly = data[4] & 1;
    const QRect part = partly ? QRect(data[5] % w, data[6] % h, 1 + data[7], 1 + data[8]) & image.rect()
                              : image.rect();
    const TBoundaryMap map = partly ? TBoundaryMap(image, options, part) : TBoundaryMap(image, options);
    FUZZ_CHECK(!map.IsNull() && map.Size() == image.size(), "the map has the image's size");
    FUZZ_CHECK(std::isfinite(map.Threshold()), "the threshold is a number");
    for (const QRectF &a : map.Annotations())
        FUZZ_CHECK(a.isValid() && QRectF(image.rect()).adjusted(-1, -1, 1, 1).contains(a), "annotations lie on the image");

    bool any = false;
    for (int y = -1; y <= h; ++y)
        for (int x = -1; x <= w; ++x)
            if (map.At(x, y)) {
                any = true;
                FUZZ_CHECK(part.contains(x, y), "nothing is on the map outside its part");
            }
    if (Uniform(image))
        FUZZ_CHECK(!any, "an image of one grey level has no boundary");
    const QImage picture = map.Picture(qRgb(255, 0, 0));
    FUZZ_CHECK(picture.size() == image.size(), "the map's picture has the image's size");

    TBoundaryMap excluded = map;
    if (data[4] & 2)
        excluded.SetExclusions({QRectF(data[6] % w, data[5] % h, data[8] / 4.0, data[7] / 4.0)});

    TTestPattern across;
    across.Kind = TPatternKind::Line;
    across.Lines = {QLineF(0.5, h / 2.0, w - 0.5, h / 2.0)};
    TTestPattern cross;
    cross.Kind = TPatternKind::Lines;
    cross.Lines = {QLineF(0, 0, w, h), QLineF(w, 0, 0, h), QLineF(w / 3.0, -5, w / 3.0, h + 5)};
    TTestPattern circles;
    circles.Kind = TPatternKind::Circles;
    const double r = std::max(0.5, std::min(w, h) / 2.5);
    circles.Circles = {{QPointF(w / 2.0, h / 2.0), r}, {QPointF(w / 2.0, h / 2.0), r / 2}};
    for (const TTestPattern *pattern : {&across, &cross, &circles}) {
        CheckMarks(map, part, *pattern);
        CheckMarks(excluded, part, *pattern);
    }
    return 0;
}
