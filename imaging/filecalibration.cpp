/*
 * Reads a micrograph's pixel size from the first directory of a TIFF file without decoding the
 * image. TTiff reads bounded byte ranges and decodes integers in the byte order that Header finds,
 * so Header must run before any U16 or U32 call. ReadFileCalibration walks the directory's 12-byte
 * entries and keeps the five tags it knows. It then tries the line text tag, then the INI text
 * tag, then the resolution tags, stopping at the first that either gives a size or gives a
 * Problem. Every failure along the way returns a TFileCalibration that states nothing.
 */
#include "imaging/filecalibration.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

constexpr std::uint16_t TagXResolution = 282;
constexpr std::uint16_t TagYResolution = 283;
constexpr std::uint16_t TagResolutionUnit = 296;
constexpr std::uint16_t TagMicroscopeLines = 34118;
constexpr std::uint16_t TagMicroscopeIni = 34682;
// A directory this long is no image's; the first one is read no further.
constexpr int MaxEntries = 4096;
// A pixel size outside these is a damaged or misread value.
constexpr double SmallestUm = 1e-9; // a femtometre
constexpr double LargestUm = 1e5;   // ten centimetres

// Integer reads use m_bigEndian, which is false until Header has seen "MM".
class TTiff
{
public:
    explicit TTiff(QIODevice &device)
        : m_device(device)
        , m_size(device.size())
    {
    }

    // Bytes 4 to 7 hold the first directory's offset, decoded in the byte order just chosen.
    bool Header(std::uint32_t *firstDirectory)
    {
        const QByteArray head = Read(0, 8);
        if (head.size() != 8)
            return false;
        if (head.startsWith("II*\0"))
            m_bigEndian = false;
        else if (head.startsWith(QByteArray("MM\0*", 4)))
            m_bigEndian = true;
        else
            return false;
        *firstDirectory = U32(head, 4);
        return true;
    }

    QByteArray Read(qint64 offset, qint64 length)
    {
        // Writing the end check as offset > m_size - length avoids the overflow that offset +
        // length could reach; with a 100-byte file, offset 96 and length 8 fail because 96 > 92.
        // Every failure returns an empty array, which callers take as unreadable.
        if (offset < 0 || length < 0 || length > MaxCalibrationTagBytes || offset > m_size - length)
            return QByteArray();
        if (!m_device.seek(offset))
            return QByteArray();
        const QByteArray bytes = m_device.read(length);
        return bytes.size() == length ? bytes : QByteArray();
    }

    std::uint16_t U16(const QByteArray &b, int at) const
    {
        const auto u = [&b](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(i))); };
        // With bytes 01 02, big-endian gives 0x0102 (258) and little-endian gives 0x0201 (513).
        return m_bigEndian ? static_cast<std::uint16_t>(u(at) << 8 | u(at + 1))
                           : static_cast<std::uint16_t>(u(at + 1) << 8 | u(at));
    }

    std::uint32_t U32(const QByteArray &b, int at) const
    {
        // A little-endian 32-bit value keeps its high half in the second pair of bytes.
        const std::uint32_t hi = U16(b, m_bigEndian ? at : at + 2);
        const std::uint32_t lo = U16(b, m_bigEndian ? at + 2 : at);
        return hi << 16 | lo;
    }

private:
    QIODevice &m_device;
    qint64 m_size;
    bool m_bigEndian = false;
};

// Value holds at most MaxCalibrationTagBytes, even when Count says more.
struct TEntry
{
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    QByteArray Value; // the value's bytes, read from where they are
};

// An entry of any other type is skipped in ReadFileCalibration.
int TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
        return 2;
    case 4: // LONG
        return 4;
    case 5: // RATIONAL
        return 8;
    default:
        return 0;
    }
}

// A text tag's bytes as text: UTF-8 when they are, otherwise Latin-1 (an
// older microscope writes its µ as the single byte 0xB5).
QString TagText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Only the first rational is used. A zero numerator or denominator gives nothing, so no division
// by zero happens. For example, 300/1 gives 300 pixels per unit.
std::optional<double> Rational(const TTiff &tiff, const TEntry &entry)
{
    if (entry.Type != 5 || entry.Count < 1 || entry.Value.size() < 8)
        return std::nullopt;
    const double numerator = tiff.U32(entry.Value, 0);
    const double denominator = tiff.U32(entry.Value, 4);
    if (!(numerator > 0) || !(denominator > 0))
        return std::nullopt;
    return numerator / denominator;
}

QString Number(double value)
{
    // The C locale always writes '.' as the decimal point, whatever the operator's locale.
    return QLocale::c().toString(value, 'g', 6);
}

// A size converted between units carries the conversion's rounding
// (111.6 nm is 0.11159999999999999 µm); twelve digits are more than any
// microscope states and drop it, so reports show the number the file has.
double Tidy(double um)
{
    return QString::number(um, 'g', 12).toDouble();
}

bool Square(double a, double b)
{
    // The test uses a tolerance relative to the larger value. For 0.1116 and 0.11161, the
    // difference of 1e-5 is under 1.1161e-5, so they count as square.
    return std::fabs(a - b) <= 1e-4 * std::max(a, b);
}

bool InRange(double um)
{
    return std::isfinite(um) && um >= SmallestUm && um <= LargestUm;
}

// "Image Pixel Size = 111.6 nm" among the lines.
bool FromMicroscopeLines(const QString &text, TFileCalibration *out)
{
    // Each label is tried over all the lines before the next, so "Image Pixel Size" wins wherever
    // it stands. An unreadable value returns true with a Problem, which stops the INI and
    // resolution tags from being tried.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &label : {QStringLiteral("Image Pixel Size = "), QStringLiteral("Pixel Size = ")}) {
        for (QString line : lines) {
            line = line.trimmed();
            if (!line.startsWith(label))
                continue;
            double um = 0;
            if (!MicroscopeLength(line.mid(label.size()), &um) || !InRange(um)) {
                out->Problem = QStringLiteral("its microscope's text tag says \"%1\", which is no pixel size").arg(line);
                return true;
            }
            out->UmPerPixel = Tidy(um);
            out->Source = QStringLiteral("the microscope's text tag: ") + line;
            return true;
        }
    }
    return false;
}

// [Scan] PixelWidth= and PixelHeight= in metres.
bool FromMicroscopeIni(const QString &text, TFileCalibration *out)
{
    // A later key of the same name in [Scan] overwrites an earlier one, and a new section header
    // ends the section.
    bool inScan = false;
    QString width;
    QString height;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inScan = line == QLatin1String("[Scan]");
            continue;
        }
        if (!inScan)
            continue;
        if (line.startsWith(QLatin1String("PixelWidth=")))
            width = line.mid(11).trimmed();
        else if (line.startsWith(QLatin1String("PixelHeight=")))
            height = line.mid(12).trimmed();
    }
    // Without PixelWidth the tag states nothing, so the resolution tags are tried next.
    if (width.isEmpty())
        return false;
    bool okW = false;
    bool okH = true;
    // A width in metres becomes micrometres: 1.116e-7 m gives 0.1116 µm. A missing height is taken
    // as equal to the width.
    const double w = QLocale::c().toDouble(width, &okW) * 1e6;
    const double h = height.isEmpty() ? w : QLocale::c().toDouble(height, &okH) * 1e6;
    if (!okW || !okH || !InRange(w) || !InRange(h)) {
        out->Problem = QStringLiteral("its microscope's text tag gives a pixel width of \"%1\" m, which is no pixel size")
                           .arg(width);
        return true;
    }
    if (!Square(w, h)) {
        out->Problem = QStringLiteral("its pixels are not square (%1 \u00b5m wide, %2 \u00b5m high); patterns are "
                                      "measured on square pixels, so calibrate it by its scale bar or resample it")
                           .arg(Number(w), Number(h));
        return true;
    }
    out->UmPerPixel = Tidy(w);
    out->Source = QStringLiteral("the microscope's text tag: PixelWidth=%1 m").arg(width);
    return true;
}

} // namespace

// simplified() collapses runs of spaces, so "111.6   nm" still gives two parts and 0.1116 µm. Both
// the micro sign and the Greek mu are accepted.
bool MicroscopeLength(const QString &value, double *um)
{
    const QStringList parts = value.simplified().split(QLatin1Char(' '));
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const double number = QLocale::c().toDouble(parts.at(0), &ok);
    if (!ok || !(number > 0) || !std::isfinite(number))
        return false;
    const QString unit = parts.at(1);
    double scale = 0;
    if (unit == QLatin1String("pm"))
        scale = 1e-6;
    else if (unit == QLatin1String("nm"))
        scale = 1e-3;
    else if (unit == QStringLiteral("\u00b5m") || unit == QStringLiteral("\u03bcm") || unit == QLatin1String("um"))
        scale = 1;
    else if (unit == QLatin1String("mm"))
        scale = 1e3;
    else
        return false;
    *um = number * scale;
    // A very large number times a scale can still reach infinity.
    return std::isfinite(*um);
}

TFileCalibration ReadFileCalibration(QIODevice &device)
{
    TFileCalibration out;
    TTiff tiff(device);
    std::uint32_t directory = 0;
    if (!tiff.Header(&directory))
        return out;
    const QByteArray countBytes = tiff.Read(directory, 2);
    if (countBytes.size() != 2)
        return out;
    // The directory starts with a 2-byte entry count. Each entry is then tag(2), type(2), count(4)
    // and a value or its offset(4).
    const int count = tiff.U16(countBytes, 0);
    if (count < 1 || count > MaxEntries)
        return out;
    // If the entry table runs past the end of the file, Read returns empty and nothing is stated.
    const QByteArray entries = tiff.Read(qint64(directory) + 2, qint64(count) * 12);
    if (entries.isEmpty())
        return out;

    // If a tag repeats, its last readable entry is the one used.
    std::optional<TEntry> x, y, unit, lines, ini;
    for (int i = 0; i < count; ++i) {
        const int at = i * 12;
        const std::uint16_t tag = tiff.U16(entries, at);
        std::optional<TEntry> *slot = nullptr;
        switch (tag) {
        case TagXResolution: slot = &x; break;
        case TagYResolution: slot = &y; break;
        case TagResolutionUnit: slot = &unit; break;
        case TagMicroscopeLines: slot = &lines; break;
        case TagMicroscopeIni: slot = &ini; break;
        default: continue;
        }
        TEntry entry;
        entry.Type = tiff.U16(entries, at + 2);
        entry.Count = tiff.U32(entries, at + 4);
        const int size = TypeSize(entry.Type);
        if (size == 0)
            continue;
        // The length is computed in 64 bits, so a size times a 32-bit count cannot overflow.
        // Values of 4 bytes or fewer lie inside the entry itself.
        const qint64 length = qint64(size) * entry.Count;
        if (length <= 4) {
            entry.Value = entries.mid(at + 8, static_cast<int>(length));
        } else {
            // A text tag longer than the cap is read to the cap: its pixel
            // size, if any, is near its start.
            entry.Value = tiff.Read(tiff.U32(entries, at + 8), std::min(length, MaxCalibrationTagBytes));
            if (entry.Value.isEmpty())
                continue;
        }
        *slot = entry;
    }

    // The text may be typed ASCII, UNDEFINED or BYTE. A tag without either label returns false and
    // falls through to the INI tag.
    if (lines && (lines->Type == 2 || lines->Type == 7 || lines->Type == 1)
        && FromMicroscopeLines(TagText(lines->Value), &out))
        return out;
    if (ini && (ini->Type == 2 || ini->Type == 7 || ini->Type == 1) && FromMicroscopeIni(TagText(ini->Value), &out))
        return out;

    // ResolutionUnit must be a SHORT giving inch or centimetre; no unit, or unit 1, states no
    // length.
    if (!unit || unit->Value.size() < 2 || unit->Type != 3)
        return out;
    const int unitCode = tiff.U16(unit->Value, 0);
    if (unitCode != 2 && unitCode != 3)
        return out;
    const std::optional<double> rx = x ? Rational(tiff, *x) : std::nullopt;
    // A missing YResolution takes XResolution's value, but a missing XResolution gives nothing.
    const std::optional<double> ry = y ? Rational(tiff, *y) : rx;
    if (!rx || !ry)
        return out;
    const QString unitName = unitCode == 2 ? QStringLiteral("inch") : QStringLiteral("centimetre");
    // At 72 pixels per inch the size would be 352.8 µm, a screen default that is passed over
    // silently.
    if (unitCode == 2 && Square(*rx, *ry) && (Square(*rx, 72) || Square(*rx, 96)))
        return out;
    // There are 25400 µm per inch and 10000 µm per centimetre, so 25400 pixels per inch gives 1 µm
    // per pixel.
    const double unitUm = unitCode == 2 ? 25400 : 10000;
    const double umX = unitUm / *rx;
    const double umY = unitUm / *ry;
    if (!InRange(umX) || !InRange(umY))
        return out;
    if (!Square(umX, umY)) {
        out.Problem = QStringLiteral("its pixels are not square (%1 by %2 pixels per %3); patterns are measured on "
                                     "square pixels, so calibrate it by its scale bar or resample it")
                          .arg(Number(*rx), Number(*ry), unitName);
        return out;
    }
    out.UmPerPixel = Tidy(umX);
    out.Source = QStringLiteral("the TIFF resolution: %1 pixels per %2").arg(Number(*rx), unitName);
    return out;
}

TFileCalibration ReadFileCalibration(const QByteArray &bytes)
{
    // QBuffer takes a non-const array, hence the local.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return ReadFileCalibration(buffer);
}

// A file that cannot be opened states nothing, just as a non-TIFF file does.
TFileCalibration ReadFileCalibrationOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadFileCalibration(file);
}
