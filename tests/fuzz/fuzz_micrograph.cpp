// The image reader over arbitrary bytes, and suggestions on whatever it
// accepts: a refusal names the file and leaves the caller's image untouched;
// an accepted image is shown as 8-bit grey or RGB32 of the header's size; the
// view's half-size level and the suggested marks along a line and a circle
// come out without a fault, every mark finite, on the image and of a known
// weight.

#include "imaging/micrograph.h"
#include "imaging/suggest.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Images the program accepts may be far larger than a fuzzer can decode and
// search for boundaries in good time: every suggestion maps the image around
// its pattern, four times an input. Up to 128 x 128 pixels the map still
// spans two bands of rows; the map's own target fuzzes it further. A header
// that claims more than the program opens still goes through, since that
// refusal compares the header and decodes nothing.
constexpr std::int64_t MaxFuzzedPixels = std::int64_t(1) << 14;

bool KnownWeight(double w)
{
    return w == 0.5 || w == 1 || w == 1.5;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid(), "a folder for the input file");
    const QString path = dir.filePath(QStringLiteral("input"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file can be written");
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    {
        QImageReader header(path);
        header.setDecideFormatFromContent(true);
        const QSize claimed = header.size();
        const std::int64_t pixels = std::int64_t(claimed.width()) * claimed.height();
        if (claimed.isValid() && pixels > MaxFuzzedPixels && pixels <= MaxImagePixels)
            return 0;
    }

    TMicrograph image;
    image.FileName = QStringLiteral("sentinel");
    QString error;
    if (!LoadMicrograph(path, &image, &error)) {
        FUZZ_CHECK(error.contains(QLatin1String("\"input\"")), "a refusal names the file");
        FUZZ_CHECK(image.FileName == QLatin1String("sentinel") && image.Display.isNull(), "a refusal changes nothing");
        return 0;
    }
    const QImage &shown = image.Display;
    FUZZ_CHECK(!shown.isNull() && shown.size() == image.Size, "the picture shown has the image's size");
    FUZZ_CHECK(shown.format() == QImage::Format_Grayscale8 || shown.format() == QImage::Format_RGB32,
               "the picture shown is 8-bit grey or RGB32");
    FUZZ_CHECK(std::int64_t(image.Size.width()) * image.Size.height() <= MaxImagePixels, "no image beyond the limit");
    FUZZ_CHECK(QDir::isAbsolutePath(image.FileName), "the file name is absolute");

    const QImage half = HalfImage(shown);
    FUZZ_CHECK(half.width() == (shown.width() + 1) / 2 && half.height() == (shown.height() + 1) / 2
                   && half.format() == shown.format(),
               "the half-size level has half the size and the same format");

    const double w = shown.width(), h = shown.height();
    TTestPattern line;
    line.Kind = TPatternKind::Line;
    line.Lines = {QLineF(0.5, h / 2, w - 0.5, h / 2)};
    TTestPattern circles;
    circles.Kind = TPatternKind::Circles;
    circles.Circles = {{QPointF(w / 2, h / 2), std::max(1.0, std::min(w, h) / 3)}};
    for (const TTestPattern &pattern : {line, circles}) {
        for (bool bright : {false, true}) {
            TSuggestOptions options;
            options.BrightBoundaries = bright;
            for (const TMark &mark : SuggestIntercepts(shown, pattern, options)) {
                FUZZ_CHECK(std::isfinite(mark.Pos.x()) && std::isfinite(mark.Pos.y()), "a mark is finite");
                FUZZ_CHECK(mark.Pos.x() >= -1 && mark.Pos.x() <= w + 1 && mark.Pos.y() >= -1 && mark.Pos.y() <= h + 1,
                           "a mark lies on the image");
                FUZZ_CHECK(KnownWeight(mark.Weight), "a mark has a known weight");
            }
        }
    }
    return 0;
}
