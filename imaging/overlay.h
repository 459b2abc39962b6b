#pragma once
// Drawing the fields over a micrograph on any QPainter: the window's view,
// the saved picture and vorb-cli's overlay all go through here, so they look
// alike.
//
// Colours come from a palette that readers with any common colour vision
// deficiency can tell apart, and each weight has its own shape as well, so
// that neither colour nor shape alone carries the meaning.

#include "imaging/pattern.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QRectF>
#include <QVector>

#include <array>
#include <utility>

class QPainter;

struct TOverlayField
{
    TTestPattern Pattern;
    QVector<TMark> Marks;
    int Row = 0;          // the grid row shown beside it; 0 shows none
    bool Current = false; // the field being counted stands out
    // Suggested marks the operator has not accepted yet: drawn hollow, so
    // that they never pass for counted ones, and faint where turned off.
    QVector<TMark> Proposed;
    QVector<TMark> TurnedOff;
};

// How a mark is drawn: counted (filled), proposed (hollow), or a proposal
// turned off (hollow, dashed and faint).
enum class TMarkStyle { Counted, Proposed, TurnedOff };

// The colour of a mark of this weight and the pattern's colour.
QColor MarkColour(double weight);
QColor PatternColour(bool current);
// Marks are this many device pixels across.
constexpr double MarkSize = 11;

// Marks drawn once for each weight, style and quarter of a device pixel they
// fall on, and copied wherever they go: a view with thousands of marks would
// otherwise spend most of a repaint outlining them. A mark copied falls on
// the nearest quarter of a device pixel and looks the same wherever it is
// drawn. Its owner keeps one as long as it likes; it holds a few dozen small
// images for each of the last few scales it drew at.
class TMarkSprites
{
public:
    // Draws the marks as DrawMark would, through a painter that maps image
    // pixels to the device with no rotation.
    void Draw(QPainter &painter, const QVector<TMark> &marks, double devicePixel, TMarkStyle style);
    // A field's number, as DrawFields draws it with baseline at `at`.
    void DrawNumber(QPainter &painter, int row, const QColor &colour, QPointF at, double devicePixel);

private:
    // Sets the scale the sprites are drawn at; false where there is none.
    bool Scale(const QPainter &painter, double devicePixel);
    struct TNumber
    {
        QPoint Offset; // of the sprite's corner from the pixel the baseline starts on
        QImage Picture;
    };
    // The row with the colour, and the quarter pixel.
    using TNumberKey = std::pair<quint64, quint32>;
    // The sprites drawn at one scale. A view's zoom steps all come to one
    // device pixel per device pixel, but rounded either side of it: a few
    // sets are kept, so that the sprites are not drawn again at every step.
    struct TSet
    {
        double Unit = 0; // device pixels per mark unit the sprites were drawn at
        quint64 Used = 0;
        // By shape, style and quarter pixel: a repaint looks one up for
        // every mark it draws.
        std::array<QImage, 256> Sprites;
        QHash<TNumberKey, TNumber> Numbers;
    };
    static constexpr int Sets = 4;
    std::array<TSet, Sets> m_sets;
    TSet *m_set = nullptr; // the set of the last Scale
    quint64 m_scales = 0;
};

// The painter maps image pixels to the device; devicePixel is the length of
// one device pixel in image pixels, so that lines, marks and numbers keep
// their size on the device whatever the zoom. A field's pattern lies under
// its marks and number: drawing one field's pattern alone and then the rest
// of it gives the picture that drawing it whole does, so that a view can
// keep the pattern, which a click never changes, and draw the marks anew.
enum class TFieldParts { Whole, Patterns, MarksAndNumbers };
// With sprites, marks are copied from them. Into an image through a plain
// scale and shift, patterns are drawn by their pixels' coverage; on any other
// device, and under a clip, Qt strokes them.
void DrawFields(QPainter &painter, const QVector<TOverlayField> &fields, double devicePixel,
                TFieldParts parts = TFieldParts::Whole, TMarkSprites *sprites = nullptr);
void DrawMark(QPainter &painter, const TMark &mark, double devicePixel,
              TMarkStyle style = TMarkStyle::Counted);

// Dashes along each line, `dash` on and `gap` off from its start, only those
// that reach `visible`, as subpaths to stroke solid. Qt lays a dashed pen's
// dashes afresh within each clip, so a line drawn in parts (a view kept as
// tiles) would change its dashes' phase where the parts meet.
QPainterPath DashedLines(const QVector<QLineF> &lines, double dash, double gap, const QRectF &visible);

// Text under a scale bar: "50 µm", "0.5 µm".
QString ScaleBarText(double micrometres);
// A scale bar in the bottom-left corner of area, in device coordinates (the
// painter's transform is not used); umPerDevicePixel is the calibration seen
// on the device. `size` scales the bar's thickness, text and margin. Nothing
// is drawn without a calibration.
void DrawScaleBar(QPainter &painter, const QRectF &area, double umPerDevicePixel, double size = 1);

// The image at full resolution with the fields, their row numbers and the
// scale bar (when calibrated), as RGB32. Marks and text scale with the image
// so that they read at the size the image is usually seen at.
QImage RenderPicture(const QImage &display, const QVector<TOverlayField> &fields, double umPerPixel);
// The size of one "device pixel" in image pixels that the picture uses.
double PictureDevicePixel(QSize image);
