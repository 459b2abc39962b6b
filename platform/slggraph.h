#pragma once
// TSLGgraph: the chart control of the graph window. A framed plot with an X
// axis, a count axis on the left and a second Y axis on the right, a title,
// major and minor grids, and lines given in axis values.
//
// The control keeps a display list rather than a bitmap: Refresh snapshots
// the frame (title, axes, grids) and every line call appends one clipped
// pixel segment. The screen, an image, an SVG file and a printer all replay
// the same list, so an SVG gets vector strokes and a repaint can never show
// anything the last Refresh and the later line calls did not draw.
//
// The arithmetic (axis ends, the value-to-pixel mapping, clipping, the
// annotation of the axes) lives in the free functions of namespace SLGgraph
// so it can be tested without painting.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QPainter;

class TAxis
{
public:
    double OriginValue() const { return m_originValue; }
    void SetOriginValue(double value);
    double ScalePerDivision() const { return m_scalePerDivision; }
    // A zero (or non-finite) scale is ignored: every pixel mapping divides by it.
    void SetScalePerDivision(double value);
    int NumberOfDivisions() const { return m_numberOfDivisions; }
    void SetNumberOfDivisions(int value);
    // Pixels per division.
    int DivisionWidth() const { return m_divisionWidth; }
    void SetDivisionWidth(int value);
    int NumberOfDecimals() const { return m_numberOfDecimals; }
    void SetNumberOfDecimals(int value);
    QString AxisLabel() const { return m_axisLabel; }
    void SetAxisLabel(const QString &value) { m_axisLabel = value; }

    // OriginValue + NumberOfDivisions * ScalePerDivision.
    double EndValue() const;

private:
    double m_originValue = 0;
    double m_scalePerDivision = 1;
    int m_numberOfDivisions = 10;
    int m_divisionWidth = 33;
    int m_numberOfDecimals = 1;
    QString m_axisLabel;
};

namespace SLGgraph {

// The plot area in control pixels. Right = Left + width and Bottom = Top +
// height: the frame lines lie on all four edges, and the area is closed, so
// a line along an edge is kept by the clipping.
struct TPlotArea
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(QPoint p) const
    {
        return p.x() >= Left && p.x() <= Right && p.y() >= Top && p.y() <= Bottom;
    }
    // Xorigin/Yorigin of the pixel mapping.
    QPoint Origin() const { return QPoint(Left, Bottom); }
};

// Room around the plot area for the title, numbers and labels; AutoSize
// makes the control the plot area plus these on each side.
constexpr int HorizontalMargin = 63;
constexpr int VerticalMargin = 50;

QSize AutoSizeFor(const TAxis &xAxis, const TAxis &yAxis);
// The plot area of NumberOfDivisions * DivisionWidth of each axis, centred
// in a control of the given size.
TPlotArea PlotAreaIn(QSize control, const TAxis &xAxis, const TAxis &yAxis);

// The pixel of an axis-value point, or false when the point has no pixel (a
// NaN coordinate). The vertical division width is always that of yAxis,
// whichever Y axis (scaleAxis) gives the origin and scale: the second axis
// shares the count axis's division lines. Far-off points are pinned well
// outside any plot area so the rounding cannot overflow.
bool ScaledToPixel(double x, double y, const TAxis &xAxis, const TAxis &yAxis, const TAxis &scaleAxis,
                   QPoint origin, QPoint *pixel);

// Cuts the segment a-b to the closed area; false when nothing of it is inside.
bool ClipToArea(const TPlotArea &area, QPoint *a, QPoint *b);

// The numbers written at an axis's division lines. When the largest of them
// is 1000 or more, or 0.1 or less, they are divided by 10^Exponent, which
// the label then carries as " *10" and a raised exponent.
struct TAxisAnnotation
{
    QStringList Numbers; // one per division line, from the origin on
    bool Scaled = false;
    int Exponent = 0;
};
TAxisAnnotation AnnotateAxis(const TAxis &axis, const QLocale &locale = QLocale());
// The label as written: AxisLabel, then " *10" when scaled (the exponent is
// raised separately).
QString AxisLabelText(const TAxis &axis, const TAxisAnnotation &annotation);

// The chart's bold face at a pixel size, for the title, the numbers and the
// axis labels alike.
QFont ChartFont(int pixelSize);

} // namespace SLGgraph

// One LineScaledTo as recorded: the pen's pixel before the call, the target
// pixel, and the piece that was drawn after clipping.
struct TLineCall
{
    QPoint From;
    QPoint To;
    bool HasPixels = false; // false when either point had no pixel (NaN)
    bool Drawn = false;     // something of it lay in the plot area
    QPoint DrawnFrom;
    QPoint DrawnTo;
    bool EndPixelSet = false; // the end pixel lay in the plot area
    QColor Color;
    Qt::PenStyle Style = Qt::SolidLine;
    int Width = 1;
};

class TSLGgraph : public QWidget
{
    Q_OBJECT

public:
    explicit TSLGgraph(QWidget *parent = nullptr);

    // Title and axes take effect at the next Refresh.
    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }

    TAxis &XAxis() { return m_xAxis; }
    const TAxis &XAxis() const { return m_xAxis; }
    TAxis &YAxis() { return m_yAxis; }
    const TAxis &YAxis() const { return m_yAxis; }
    TAxis &YAxis2() { return m_yAxis2; }
    const TAxis &YAxis2() const { return m_yAxis2; }

    // Which Y axis the following line calls are given in.
    bool UseSecondYAxis() const { return m_useSecondYAxis; }
    void SetUseSecondYAxis(bool use) { m_useSecondYAxis = use; }

    // The pen of the following line calls; kept across Refresh.
    Qt::PenStyle PenStyle() const { return m_penStyle; }
    void SetPenStyle(Qt::PenStyle style) { m_penStyle = style; }
    QColor PenColor() const { return m_penColor; }
    void SetPenColor(const QColor &color) { m_penColor = color; }
    int PenWidth() const { return m_penWidth; }
    void SetPenWidth(int width);

    void MoveScaledTo(float x, float y);
    // A line from the pen to the point, cut at the plot area's edges, whose
    // end pixel is then set in the pen colour.
    void LineScaledTo(float x, float y);

    // Lays the plot out anew (fitting the control's size to it) and starts a
    // fresh picture of the whole frame; every line drawn before is gone.
    void Refresh();

    // The picture as it stands: the frame of the last Refresh and the lines since.
    void Render(QPainter &painter) const;
    QImage Picture() const;
    // PNG or SVG by the file name's extension.
    bool SavePicture(const QString &path, QString *error) const;
    // The picture as an SVG drawing of the control's size at 96 dpi, as
    // SavePicture writes it; empty if it could not be made.
    QByteArray SvgDrawing() const;

    SLGgraph::TPlotArea PlotArea() const { return m_frame.Area; }
    const std::vector<TLineCall> &LineCalls() const { return m_lines; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What Refresh fixes for the picture; later property changes wait for
    // the next Refresh.
    struct TFrame
    {
        QString Title;
        TAxis XAxis;
        TAxis YAxis;
        TAxis YAxis2;
        QSize Size;
        SLGgraph::TPlotArea Area;
    };

    const TAxis &LineYAxis() const { return m_useSecondYAxis ? m_yAxis2 : m_yAxis; }
    bool PixelFor(float x, float y, QPoint *pixel) const;
    void RenderFrame(QPainter &painter) const;
    void RenderLines(QPainter &painter) const;

    QString m_title = QStringLiteral("Graph Title");
    TAxis m_xAxis;
    TAxis m_yAxis;
    TAxis m_yAxis2;
    bool m_useSecondYAxis = false;
    Qt::PenStyle m_penStyle = Qt::SolidLine;
    QColor m_penColor = Qt::black;
    int m_penWidth = 1;

    bool m_penValid = false;
    QPoint m_penPixel;

    TFrame m_frame;
    std::vector<TLineCall> m_lines;
};
