#pragma once
// Image files for the micrograph tests, made byte by byte where Qt's writers
// cannot make them: multi-page TIFFs, and headers that lie about their size.

#include <QByteArray>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QVector>
#include <QtEndian>

#include <cstdint>

namespace imagingfixture {

struct TTiffPage
{
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t Bits = 8;
    std::uint16_t Compression = 1;
    QByteArray Data; // grey, rows top to bottom, little-endian samples
    // Tags after the image's own, in ascending order, each holding the text
    // "x": the private tags of a microscope, or any a reader does not know.
    QVector<std::uint16_t> ExtraTags;
};

inline void Put16(QByteArray &b, std::uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

inline void Put32(QByteArray &b, std::uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// An uncompressed little-endian grey TIFF with one strip per page.
inline QByteArray Tiff(const QVector<TTiffPage> &pages)
{
    QByteArray b("II*\0", 4);
    Put32(b, 0); // first IFD, patched below
    int link = 4;
    for (const TTiffPage &p : pages) {
        const std::uint32_t dataAt = static_cast<std::uint32_t>(b.size());
        b.append(p.Data);
        if (b.size() % 2)
            b.append('\0');
        const std::uint32_t ifd = static_cast<std::uint32_t>(b.size());
        qToLittleEndian(ifd, b.data() + link);
        struct TEntry
        {
            std::uint16_t Tag, Type;
            std::uint32_t Value;
        };
        const TEntry entries[] = {{256, 4, p.Width},       {257, 4, p.Height},      {258, 3, p.Bits},
                                  {259, 3, p.Compression}, {262, 3, 1},             {273, 4, dataAt},
                                  {277, 3, 1},             {278, 4, p.Height},      {279, 4, static_cast<std::uint32_t>(p.Data.size())}};
        Put16(b, static_cast<std::uint16_t>(std::size(entries) + p.ExtraTags.size()));
        for (const TEntry &e : entries) {
            Put16(b, e.Tag);
            Put16(b, e.Type);
            Put32(b, 1);
            if (e.Type == 3) {
                Put16(b, static_cast<std::uint16_t>(e.Value));
                Put16(b, 0);
            } else {
                Put32(b, e.Value);
            }
        }
        for (std::uint16_t tag : p.ExtraTags) {
            Put16(b, tag);
            Put16(b, 2);
            Put32(b, 2);
            b.append("x\0\0\0", 4);
        }
        link = b.size();
        Put32(b, 0);
    }
    return b;
}

inline QByteArray Grey8(std::uint32_t w, std::uint32_t h, std::uint8_t value)
{
    return QByteArray(static_cast<int>(w * h), static_cast<char>(value));
}

// A 24-bit BMP header for a w x h image and no pixels after it.
inline QByteArray BmpHeader(std::int32_t w, std::int32_t h)
{
    QByteArray b("BM");
    Put32(b, 54);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    return b;
}

inline std::uint32_t Crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A w x h 8-bit grey PNG's signature and valid IHDR, with no pixels.
inline QByteArray PngHeader(std::uint32_t w, std::uint32_t h)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray chunk("IHDR");
    char c[4];
    qToBigEndian(w, c);
    chunk.append(c, 4);
    qToBigEndian(h, c);
    chunk.append(c, 4);
    chunk.append("\x08\x00\x00\x00\x00", 5);
    qToBigEndian(std::uint32_t(13), c);
    b.append(c, 4);
    b.append(chunk);
    qToBigEndian(Crc32(chunk), c);
    b.append(c, 4);
    // An empty IDAT and IEND, so that a reader finds the header complete.
    for (const char *type : {"IDAT", "IEND"}) {
        qToBigEndian(std::uint32_t(0), c);
        b.append(c, 4);
        b.append(type, 4);
        qToBigEndian(Crc32(QByteArray(type, 4)), c);
        b.append(c, 4);
    }
    return b;
}

inline QByteArray Encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A grey ramp with some noise, so that compressed formats carry real data.
inline QImage Ramp(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int v = (x * 255 / std::max(1, w - 1) + static_cast<int>(state >> 28)) & 0xFF;
            image.setPixelColor(x, y, QColor(v, v, 255 - v));
        }
    }
    return image;
}

} // namespace imagingfixture
