#include "imaging/micrograph.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <tiffio.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Qt's TIFF reader leaves libtiff's warnings to libtiff's own handler, which
// prints them on standard error. Electron microscopes store their settings in
// private tags that libtiff does not know, so every micrograph from one would
// print warnings the operator can do nothing about. While a micrograph is
// read, a filter drops the warnings about exactly those tags and hands every
// other warning to the handler that was there before, unchanged. libtiff has
// one handler for the whole process, so the filter is installed while any
// read is under way and the previous handler comes back after the last.
//
// The program does not link libtiff: linked, it and its codec libraries
// would be loaded at every start, for a run that may never open an image.
// The filter uses the libtiff that Qt's TIFF reader brought in, found among
// the loaded libraries once the reader has been chosen; where there is none,
// no TIFF is decoded and there is nothing to filter.
constexpr unsigned QuietTiffTags[] = {34118, 34119};

using TSetWarningHandler = TIFFErrorHandler (*)(TIFFErrorHandler);

std::mutex TiffHandlerLock;
int TiffReadsUnderWay = 0;
void *TiffLibrary = nullptr;
TSetWarningHandler TiffSetWarningHandler = nullptr;
TIFFErrorHandler TiffPreviousHandler = nullptr;

int FindLoadedTiff(dl_phdr_info *info, size_t, void *found)
{
    const char *name = info->dlpi_name;
    const char *base = name ? std::strrchr(name, '/') : nullptr;
    if (base && std::strncmp(base + 1, "libtiff.so", 10) == 0) {
        *static_cast<std::string *>(found) = name;
        return 1;
    }
    return 0;
}

// A handle on the libtiff already loaded, never loading one; null if none is.
void *LoadedTiffLibrary()
{
    std::string path;
    dl_iterate_phdr(FindLoadedTiff, &path);
    return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool QuietTiffWarning(const char *format, va_list args)
{
    char text[256];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    unsigned tag = 0;
    if (std::sscanf(text, "Unknown field with tag %u ", &tag) != 1)
        return false;
    return std::find(std::begin(QuietTiffTags), std::end(QuietTiffTags), tag) != std::end(QuietTiffTags);
}

void TiffWarningFilter(const char *module, const char *format, va_list args)
{
    if (QuietTiffWarning(format, args))
        return;
    if (TiffPreviousHandler)
        TiffPreviousHandler(module, format, args);
}

// Made once the image reader has been chosen, before it reads the header.
class TQuietTiffTags
{
public:
    TQuietTiffTags()
    {
        const std::lock_guard<std::mutex> lock(TiffHandlerLock);
        if (TiffReadsUnderWay++ > 0)
            return;
        TiffLibrary = LoadedTiffLibrary();
        if (TiffLibrary)
            TiffSetWarningHandler = reinterpret_cast<TSetWarningHandler>(dlsym(TiffLibrary, "TIFFSetWarningHandler"));
        if (TiffSetWarningHandler)
            TiffPreviousHandler = TiffSetWarningHandler(TiffWarningFilter);
    }
    ~TQuietTiffTags()
    {
        const std::lock_guard<std::mutex> lock(TiffHandlerLock);
        if (--TiffReadsUnderWay > 0)
            return;
        if (TiffSetWarningHandler)
            TiffSetWarningHandler(TiffPreviousHandler);
        if (TiffLibrary)
            dlclose(TiffLibrary);
        TiffLibrary = nullptr;
        TiffSetWarningHandler = nullptr;
        TiffPreviousHandler = nullptr;
    }
    TQuietTiffTags(const TQuietTiffTags &) = delete;
    TQuietTiffTags &operator=(const TQuietTiffTags &) = delete;
};

QString Refusal(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot open the image \"%1\": %2.").arg(QFileInfo(path).fileName(), reason);
}

// A reader's own messages start with a capital and may end with a stop.
QString Reason(const QString &text)
{
    QString reason = text.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

// Every fourth row is plenty to find where 0.1 % and 99.9 % of the samples
// lie, at a quarter of the cost of reading them all.
constexpr int HistogramRowStep = 4;

QVector<uchar> StretchTable(const QVector<std::uint64_t> &histogram)
{
    const TStretch s = HistogramStretch(histogram);
    QVector<uchar> lut(65536);
    const double scale = 255.0 / (s.High - s.Low);
    for (int v = 0; v < 65536; ++v)
        lut[v] = static_cast<uchar>(std::clamp(std::lround((v - s.Low) * scale), 0L, 255L));
    return lut;
}

void DeleteImage(void *image)
{
    delete static_cast<QImage *>(image);
}

// The 8-bit picture is written over the 16-bit samples it comes from, front
// to back: each output byte lies at or before the input it replaces, so no
// input is overwritten before it is read. The result keeps the decoded
// buffer alive instead of allocating a second image beside it, which keeps
// the peak memory of a large 16-bit image at its decoded size.
QImage StretchInPlace(QImage image, int bytesPerPixelOut, QImage::Format out)
{
    const int w = image.width();
    const int h = image.height();
    const bool grey = image.format() == QImage::Format_Grayscale16;
    QVector<std::uint64_t> histogram(65536, 0);
    for (int y = 0; y < h; y += HistogramRowStep) {
        if (grey) {
            const auto *line = reinterpret_cast<const std::uint16_t *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                ++histogram[line[x]];
        } else {
            // Colour keeps its balance: one stretch over the three channels.
            const auto *line = reinterpret_cast<const QRgba64 *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                ++histogram[line[x].red()];
                ++histogram[line[x].green()];
                ++histogram[line[x].blue()];
            }
        }
    }
    const QVector<uchar> lut = StretchTable(histogram);
    const qsizetype outLine = (qsizetype(w) * bytesPerPixelOut + 3) & ~qsizetype(3);
    uchar *const base = image.bits();
    if (!base)
        return QImage();
    for (int y = 0; y < h; ++y) {
        const uchar *in = base + y * image.bytesPerLine();
        uchar *dst = base + y * outLine;
        if (grey) {
            for (int x = 0; x < w; ++x) {
                std::uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                dst[x] = lut[v];
            }
        } else {
            for (int x = 0; x < w; ++x) {
                QRgba64 p;
                std::memcpy(&p, in + 8 * x, 8);
                const QRgb rgb = qRgb(lut[p.red()], lut[p.green()], lut[p.blue()]);
                std::memcpy(dst + 4 * x, &rgb, 4);
            }
        }
    }
    auto *owner = new QImage(image);
    return QImage(base, w, h, outLine, out, DeleteImage, owner);
}

// Qt's JPEG reader fills a cut-off file with grey and calls it read; the end
// marker tells a complete file from one cut short. Padding after it is allowed.
bool JpegComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tail = std::min<qint64>(file.size(), 4096);
    if (!file.seek(file.size() - tail))
        return false;
    QByteArray end = file.read(tail);
    while (end.endsWith('\0'))
        end.chop(1);
    return end.endsWith("\xFF\xD9");
}

bool HashFile(const QString &path, QByteArray *hex, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Refusal(path, Reason(file.errorString()));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *error = Refusal(path, QStringLiteral("the file could not be read to the end"));
        return false;
    }
    *hex = hash.result().toHex();
    return true;
}

} // namespace

TStretch HistogramStretch(const QVector<std::uint64_t> &histogram, double lowFraction, double highFraction)
{
    std::uint64_t total = 0;
    for (std::uint64_t n : histogram)
        total += n;
    TStretch s;
    if (total == 0 || histogram.isEmpty())
        return s;
    const double lowCount = lowFraction * static_cast<double>(total);
    const double highCount = highFraction * static_cast<double>(total);
    std::uint64_t cumulative = 0;
    int low = -1;
    int high = static_cast<int>(histogram.size()) - 1;
    for (int v = 0; v < histogram.size(); ++v) {
        cumulative += histogram[v];
        if (low < 0 && static_cast<double>(cumulative) > lowCount)
            low = v;
        if (static_cast<double>(cumulative) >= highCount) {
            high = v;
            break;
        }
    }
    s.Low = std::max(low, 0);
    s.High = std::max(high, s.Low + 1);
    return s;
}

QImage DisplayImage(QImage decoded)
{
    if (decoded.isNull())
        return QImage();
    switch (decoded.format()) {
    case QImage::Format_Grayscale16:
        return StretchInPlace(std::move(decoded), 1, QImage::Format_Grayscale8);
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return StretchInPlace(std::move(decoded), 4, QImage::Format_RGB32);
    case QImage::Format_RGBA64_Premultiplied:
        return StretchInPlace(decoded.convertToFormat(QImage::Format_RGBA64), 4, QImage::Format_RGB32);
    case QImage::Format_Grayscale8:
        return decoded;
    case QImage::Format_RGB32:
        return decoded;
    default:
        break;
    }
    if (decoded.isGrayscale())
        return decoded.convertToFormat(QImage::Format_Grayscale8);
    return decoded.convertToFormat(QImage::Format_RGB32);
}

QImage HalfImage(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const int hw = std::max(1, (w + 1) / 2);
    const int hh = std::max(1, (h + 1) / 2);
    QImage out(hw, hh, image.format());
    if (out.isNull() || image.isNull())
        return QImage();
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < hh; ++y) {
            const uchar *a = image.constScanLine(std::min(2 * y, h - 1));
            const uchar *b = image.constScanLine(std::min(2 * y + 1, h - 1));
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < hw; ++x) {
                const int x0 = std::min(2 * x, w - 1);
                const int x1 = std::min(2 * x + 1, w - 1);
                dst[x] = static_cast<uchar>((a[x0] + a[x1] + b[x0] + b[x1] + 2) / 4);
            }
        }
        return out;
    }
    for (int y = 0; y < hh; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(std::min(2 * y, h - 1)));
        const auto *b = reinterpret_cast<const QRgb *>(image.constScanLine(std::min(2 * y + 1, h - 1)));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < hw; ++x) {
            const int x0 = std::min(2 * x, w - 1);
            const int x1 = std::min(2 * x + 1, w - 1);
            const QRgb p[4] = {a[x0], a[x1], b[x0], b[x1]};
            int r = 2, g = 2, bl = 2;
            for (QRgb q : p) {
                r += qRed(q);
                g += qGreen(q);
                bl += qBlue(q);
            }
            dst[x] = qRgb(r / 4, g / 4, bl / 4);
        }
    }
    return out;
}

bool LoadMicrograph(const QString &path, TMicrograph *image, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = Refusal(path, QStringLiteral("the file does not exist"));
        return false;
    }
    if (!info.isFile()) {
        *error = Refusal(path, QStringLiteral("it is not a file"));
        return false;
    }
    if (info.size() == 0) {
        *error = Refusal(path, QStringLiteral("the file is empty"));
        return false;
    }
    QImageReader reader(path);
    // The content decides, not the name: a PNG called .jpg is still read.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(ImageAllocationLimitMiB);
    if (!reader.canRead()) {
        *error = Refusal(path, QStringLiteral("it is not an image in a format this program reads (PNG, JPEG, BMP, TIFF)"));
        return false;
    }
    // Choosing the reader has loaded its plugin, and so libtiff for a TIFF;
    // the header is read next.
    const TQuietTiffTags quiet;
    const QSize header = reader.size();
    if (header.isValid()) {
        const std::int64_t pixels = std::int64_t(header.width()) * header.height();
        if (header.width() <= 0 || header.height() <= 0) {
            *error = Refusal(path, QStringLiteral("its header gives no width or height"));
            return false;
        }
        if (pixels > MaxImagePixels) {
            *error = Refusal(path, QStringLiteral("its header claims %1 \u00D7 %2 pixels, more than the %3 this program opens")
                                       .arg(header.width())
                                       .arg(header.height())
                                       .arg(MaxImagePixels));
            return false;
        }
    }
    if (reader.format() == "jpeg" && !JpegComplete(path)) {
        *error = Refusal(path, QStringLiteral("the file is cut short (it has no end-of-image marker)"));
        return false;
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        const QString why = Reason(reader.errorString());
        *error = Refusal(path, why.isEmpty() ? QStringLiteral("the image data could not be decoded")
                                             : QStringLiteral("the image data could not be decoded (%1)").arg(why));
        return false;
    }
    if (std::int64_t(decoded.width()) * decoded.height() > MaxImagePixels) {
        *error = Refusal(path, QStringLiteral("it has more than %1 pixels").arg(MaxImagePixels));
        return false;
    }
    TMicrograph loaded;
    loaded.FileName = info.absoluteFilePath();
    loaded.Size = decoded.size();
    loaded.SixteenBit = decoded.depth() == 16 || decoded.depth() == 64;
    loaded.FileSize = info.size();
    loaded.Modified = info.lastModified();
    // Handing the decoded image over lets a 16-bit one be stretched in place.
    loaded.Display = DisplayImage(std::move(decoded));
    if (loaded.Display.isNull()) {
        *error = Refusal(path, QStringLiteral("there is not enough memory to show it"));
        return false;
    }
    *image = std::move(loaded);
    return true;
}

bool FileSha256(const QString &path, QByteArray *hex, QString *error)
{
    return HashFile(path, hex, error);
}

bool MicrographSha256(const TMicrograph &image, QByteArray *hex, QString *error)
{
    const QFileInfo info(image.FileName);
    if (!info.exists() || info.size() != image.FileSize || info.lastModified() != image.Modified) {
        *error = QStringLiteral("The image \"%1\" has changed on disk since it was opened; open it again.")
                     .arg(info.fileName());
        return false;
    }
    return HashFile(image.FileName, hex, error);
}
