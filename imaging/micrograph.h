#pragma once
// Reading a micrograph from an untrusted file and making the picture the
// screen shows from it.
//
// Every reader here treats the file as hostile: the header's pixel count is
// checked before anything is decoded, the decoder runs under an allocation
// limit of our choosing, and a refusal comes back as a message that names the
// file and the reason. Only the 8-bit picture for display is kept, so a
// 16-bit image costs its decoded size only while it is being converted.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>

// No image larger than this is decoded, whatever its header says.
constexpr std::int64_t MaxImagePixels = std::int64_t(1) << 28;
// The decoder's allocation limit, in MiB: enough for the largest image we
// accept in 32 bits a pixel, which also stops a header that lies about its
// size from making the decoder ask for more.
constexpr int ImageAllocationLimitMiB = 1024;

struct TMicrograph
{
    QString FileName; // absolute
    QSize Size;
    // Grayscale8 or RGB32, the same size as the image.
    QImage Display;
    bool SixteenBit = false;
    // What the file was when it was read, so that a later hash can tell a
    // file that changed since from the one on screen.
    qint64 FileSize = 0;
    QDateTime Modified;
};

// Reads the first image of the file (the first page of a multi-page TIFF).
// On failure returns false and a message naming the file and the reason;
// *image is then untouched.
bool LoadMicrograph(const QString &path, TMicrograph *image, QString *error);

// The histogram points that a contrast stretch maps to black and to white:
// the values below which lowFraction and above which 1 - highFraction of the
// samples lie.
struct TStretch
{
    int Low = 0;
    int High = 65535;
};
TStretch HistogramStretch(const QVector<std::uint64_t> &histogram, double lowFraction = 0.001,
                          double highFraction = 0.999);
// An image in the form the screen shows: 16-bit grey and colour stretched
// from 0.1 % to 99.9 % of their histogram to 8 bits, 8-bit grey kept, the
// rest as RGB32. A null image for a null input. A 16-bit image handed over
// (not shared) is stretched in its own buffer, which the result then keeps.
QImage DisplayImage(QImage decoded);

// Half the size in each direction by averaging 2x2 blocks (an odd last row
// or column is averaged with itself); Grayscale8 or RGB32 in, the same out.
QImage HalfImage(const QImage &image);

// Lower-case hex SHA-256 of the file's bytes, read in pieces. Refuses, with a
// message, a file that is no longer the size and age `image` recorded.
bool MicrographSha256(const TMicrograph &image, QByteArray *hex, QString *error);
bool FileSha256(const QString &path, QByteArray *hex, QString *error);
