#pragma once
// The counted fields of a measurement: calibration, each field's pattern and
// marks, the undo history of the field being counted, and the small JSON file
// that keeps them for checking or continuing later.

#include "imaging/pattern.h"
#include "imaging/suggestoptions.h"

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>

// ---------------------------------------------------------------------------
// Calibration

// Micrometres per image pixel from a line dragged along a scale bar and the
// bar's length; 0 when the line is too short to tell (under 2 pixels) or the
// length is not a positive finite number.
double UmPerPixelFromLine(const QLineF &line, double micrometres);
// A round length (1, 2 or 5 times a power of ten, in µm) for a scale bar no
// longer than maxPixels image pixels; 0 when nothing fits.
double ScaleBarMicrometres(double umPerPixel, double maxPixels);
// "0.2500 µm/px", or "not calibrated".
QString CalibrationText(double umPerPixel);

// ---------------------------------------------------------------------------
// Marks of the field being counted, with undo and redo

class TMarkEditor
{
public:
    // Starts a field afresh (with its marks, if it had any); forgets the
    // history.
    void Reset(const QVector<TMark> &marks = {});
    const QVector<TMark> &Marks() const { return m_marks; }
    double Total() const { return MarksTotal(m_marks); }

    void Add(const TMark &mark);
    bool RemoveAt(int index);
    bool RemoveLast();
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !m_undo.isEmpty(); }
    bool CanRedo() const { return !m_redo.isEmpty(); }

    // The mark nearest to p within `within` image pixels, or -1.
    int MarkNear(QPointF p, double within) const;

private:
    struct TEdit
    {
        bool Added = true;
        int Index = 0;
        TMark Mark;
    };
    void Apply(const TEdit &edit, bool forward);

    QVector<TMark> m_marks;
    QVector<TEdit> m_undo;
    QVector<TEdit> m_redo;
};

// ---------------------------------------------------------------------------
// Fields and the fields file

// How an image got its calibration, so a report can say where a length came
// from. Fields files written before it was kept say Unknown.
enum class TCalibrationSource { Unknown, Typed, ScaleBar, File };
// "typed", "scale bar", "file" or "unknown": the fields file's names.
QString CalibrationSourceName(TCalibrationSource source);

struct TFieldImage
{
    QString FileName;   // as opened, absolute
    QByteArray Sha256;  // lower-case hex of the file's bytes
    QSize Size;
    double UmPerPixel = 0;
    TCalibrationSource CalibrationSource = TCalibrationSource::Unknown;
    // Rectangles the operator left out of suggestions and placement, image
    // pixels; written only when there are any.
    QVector<QRectF> Exclusions;
    // How Suggest reads this image: an SEM image reopened must not be read
    // for dark boundaries. Written only when not the defaults, so the files
    // of sessions that never touched them stay as they were.
    TSuggestOptions SuggestOptions;
};

struct TField
{
    int Row = 0;   // the count grid's row that took the count, 1 to 100
    int Image = 0; // index into the images
    std::uint64_t Seed = 0;
    TTestPattern Pattern;
    QVector<TMark> Marks;
};

struct TFieldsFile
{
    QVector<TFieldImage> Images;
    QVector<TField> Fields;
};

constexpr qint64 MaxFieldsFileBytes = 4 * 1024 * 1024;
constexpr int MaxFieldRow = 100;
constexpr int MaxFieldImages = 1000;
constexpr int MaxFieldMarks = 100000;
constexpr int MaxExclusions = 200;

// The fields file kept beside a report: NAME.fields.json beside NAME.TXT.
QString FieldsFileBeside(const QString &reportPath);

QByteArray WriteFieldsFile(const TFieldsFile &fields);
// Strict: anything but a file this program wrote, with every value in range
// and every field's geometry and marks consistent, is refused with the reason
// (a sentence without the file's name); *fields is then untouched.
bool ReadFieldsFile(const QByteArray &bytes, TFieldsFile *fields, QString *reason);
// Reads the file itself, refusing one larger than MaxFieldsFileBytes before
// reading it; the message names the file.
bool LoadFieldsFile(const QString &path, TFieldsFile *fields, QString *error);
