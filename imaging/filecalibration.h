#pragma once
// The pixel size a micrograph's own file states, offered to the operator as
// its calibration. Two places are read, both from the first image of a TIFF
// file (other formats state none that is meant as a pixel size):
//
//   - a scanning electron microscope's text tags, where the form is known:
//       tag 34118, lines of "NAME" then "Label = value unit", of which
//         "Image Pixel Size = 111.6 nm" (or, without it, "Pixel Size = ...")
//         with the unit pm, nm, µm (or um) or mm;
//       tag 34682, an INI text whose [Scan] section has "PixelWidth=" and
//         "PixelHeight=" in metres;
//   - XResolution and YResolution with a ResolutionUnit of inch (2) or
//     centimetre (3). A file without ResolutionUnit, or with "no unit" (1),
//     states no length. 72 and 96 pixels per inch are what image programs
//     write for the screen, not a microscope's pixel size, and are passed
//     over.
//
// A microscope tag wins over the resolution tags: the resolution is often
// left at a program's default.
//
// Pixels that are not square are refused with a message: every pattern is
// laid and measured in image pixels as if they were square, so stretching
// lengths along one axis would be wrong for circles and slanted lines alike.
//
// The file is untrusted: only the first directory is read, at most
// MaxCalibrationTagBytes of any one tag, and every offset is checked against
// the file's size; nothing is read twice.

#include <QByteArray>
#include <QString>

class QIODevice;

constexpr qint64 MaxCalibrationTagBytes = 1 << 20;

struct TFileCalibration
{
    double UmPerPixel = 0; // 0: the file states no usable pixel size
    // Where it was read, for the operator: "the microscope's text tag:
    // Image Pixel Size = 111.6 nm" or "the TIFF resolution: 25400 pixels per
    // inch".
    QString Source;
    // Why a stated size was not taken (pixels not square, a value out of
    // range); empty when there was nothing or it was taken.
    QString Problem;
};

// Reads the device from its start. Never fails: a file that is not a TIFF,
// or is damaged, states nothing.
TFileCalibration ReadFileCalibration(QIODevice &device);
TFileCalibration ReadFileCalibration(const QByteArray &bytes);
TFileCalibration ReadFileCalibrationOf(const QString &path);

// The micrometres a length in the text tag's unit stands for; false for a
// unit not listed above or a number that is not positive and finite.
bool MicroscopeLength(const QString &value, double *um);
