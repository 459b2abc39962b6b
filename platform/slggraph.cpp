#include "platform/slggraph.h"

#include "core/savefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QPalette>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------- TAxis

void TAxis::SetOriginValue(double value)
{
    if (std::isfinite(value))
        m_originValue = value;
}

void TAxis::SetScalePerDivision(double value)
{
    if (value != 0 && std::isfinite(value))
        m_scalePerDivision = value;
}

void TAxis::SetNumberOfDivisions(int value)
{
    if (value >= 1)
        m_numberOfDivisions = value;
}

void TAxis::SetDivisionWidth(int value)
{
    if (value >= 1)
        m_divisionWidth = value;
}

void TAxis::SetNumberOfDecimals(int value)
{
    // More decimals than a double carries would only print noise.
    m_numberOfDecimals = std::clamp(value, 0, 15);
}

double TAxis::EndValue() const
{
    return static_cast<double>(static_cast<long double>(m_originValue)
                               + static_cast<long double>(m_numberOfDivisions) * m_scalePerDivision);
}

// ---------------------------------------------------------------- arithmetic

namespace SLGgraph {

QSize AutoSizeFor(const TAxis &xAxis, const TAxis &yAxis)
{
    return QSize(xAxis.NumberOfDivisions() * xAxis.DivisionWidth() + 2 * HorizontalMargin,
                 yAxis.NumberOfDivisions() * yAxis.DivisionWidth() + 2 * VerticalMargin);
}

TPlotArea PlotAreaIn(QSize control, const TAxis &xAxis, const TAxis &yAxis)
{
    const int width = xAxis.NumberOfDivisions() * xAxis.DivisionWidth();
    const int height = yAxis.NumberOfDivisions() * yAxis.DivisionWidth();
    TPlotArea area;
    area.Left = (control.width() - width) / 2;
    area.Top = (control.height() - height) / 2;
    area.Right = area.Left + width;
    area.Bottom = area.Top + height;
    return area;
}

namespace {

// Far enough outside any plot area that clipping treats it as infinity,
// near enough that the clipping arithmetic stays exact.
constexpr long double PixelLimit = 1.0e8L;

int NearestPixel(long double value)
{
    return static_cast<int>(std::lround(std::clamp(value, -PixelLimit, PixelLimit)));
}

} // namespace

bool ScaledToPixel(double x, double y, const TAxis &xAxis, const TAxis &yAxis, const TAxis &scaleAxis,
                   QPoint origin, QPoint *pixel)
{
    if (std::isnan(x) || std::isnan(y))
        return false;
    const long double px = origin.x()
        + (static_cast<long double>(x) - xAxis.OriginValue()) * xAxis.DivisionWidth() / xAxis.ScalePerDivision();
    const long double py = origin.y()
        - (static_cast<long double>(y) - scaleAxis.OriginValue()) * yAxis.DivisionWidth()
            / scaleAxis.ScalePerDivision();
    // An infinite coordinate times a zero difference is NaN; such a point
    // lies nowhere.
    if (std::isnan(px) || std::isnan(py))
        return false;
    *pixel = QPoint(NearestPixel(px), NearestPixel(py));
    return true;
}

bool ClipToArea(const TPlotArea &area, QPoint *a, QPoint *b)
{
    // Liang-Barsky on the pixel segment.
    const long double x0 = a->x();
    const long double y0 = a->y();
    const long double dx = static_cast<long double>(b->x()) - x0;
    const long double dy = static_cast<long double>(b->y()) - y0;
    long double t0 = 0;
    long double t1 = 1;
    const long double p[4] = {-dx, dx, -dy, dy};
    const long double q[4] = {x0 - area.Left, area.Right - x0, y0 - area.Top, area.Bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const long double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    // Rounding the cut points must not step them out of the area.
    auto cut = [&](long double t) {
        const int x = std::clamp(static_cast<int>(std::lround(x0 + t * dx)), area.Left, area.Right);
        const int y = std::clamp(static_cast<int>(std::lround(y0 + t * dy)), area.Top, area.Bottom);
        return QPoint(x, y);
    };
    const QPoint from = cut(t0);
    const QPoint to = cut(t1);
    *a = from;
    *b = to;
    return true;
}

namespace {

QString AxisNumber(long double value, int decimals, const QLocale &locale)
{
    // A value that rounds to zero is written without a minus sign.
    if (std::fabs(value) < 0.5L * std::pow(10.0L, -decimals))
        value = 0;
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(static_cast<double>(value), 'f', decimals);
}

// An axis end computed from a mean can sit a few units in the 16th digit
// below a half (18.999999999999996 + 3 * 0.25); judged on the 15 digits a
// double carries it is the half it was meant to be, and rounds up as one.
long double Significant15(long double value)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    char text[64];
    std::snprintf(text, sizeof text, "%.14Le", value);
    return std::strtold(text, nullptr);
}

// Dividing by 10^exponent moves digits behind the decimal point: 212.5
// with one decimal would read 0.2 once divided by 1000. Large numbers
// therefore keep the decimals that show them as exactly as the undivided
// numbers would, but no more than they need (250 reads 0.25, not 0.2500).
// Small numbers (a negative exponent) gain digits and keep the axis's own.
int ScaledDecimals(const std::vector<long double> &values, int decimals, int exponent)
{
    if (exponent <= 0)
        return decimals;
    const int full = std::min(decimals + exponent, 15);
    const long double fullScale = std::pow(10.0L, full);
    for (int d = decimals; d < full; ++d) {
        const long double scale = std::pow(10.0L, d);
        const long double factor = std::pow(10.0L, full - d);
        bool exact = true;
        for (long double value : values) {
            if (std::llround(value * scale) * factor != std::llround(value * fullScale)) {
                exact = false;
                break;
            }
        }
        if (exact)
            return d;
    }
    return full;
}

} // namespace

TAxisAnnotation AnnotateAxis(const TAxis &axis, const QLocale &locale)
{
    TAxisAnnotation annotation;
    const long double origin = axis.OriginValue();
    const long double step = axis.ScalePerDivision();
    const int divisions = axis.NumberOfDivisions();
    // A linear axis has its largest number at one of its ends. It is judged
    // as the double it is stored as, so an axis of ten steps of 0.01 counts
    // as reaching 0.1 exactly.
    const double largest = static_cast<double>(
        std::max(std::fabs(origin), std::fabs(origin + divisions * step)));
    long double divisor = 1;
    if (largest > 0 && std::isfinite(largest) && (largest >= 1000 || largest <= 0.1)) {
        int exponent = static_cast<int>(std::floor(std::log10(static_cast<long double>(largest))));
        // log10 can land one off next to an exact power of ten.
        if (largest / std::pow(10.0L, exponent) >= 10)
            ++exponent;
        else if (largest / std::pow(10.0L, exponent) < 1)
            --exponent;
        annotation.Scaled = true;
        annotation.Exponent = exponent;
        divisor = std::pow(10.0L, exponent);
    }
    std::vector<long double> values;
    for (int i = 0; i <= divisions; ++i)
        values.push_back(Significant15((origin + i * step) / divisor));
    const int decimals = ScaledDecimals(values, axis.NumberOfDecimals(), annotation.Exponent);
    for (long double value : values)
        annotation.Numbers << AxisNumber(value, decimals, locale);
    return annotation;
}

QString AxisLabelText(const TAxis &axis, const TAxisAnnotation &annotation)
{
    return annotation.Scaled ? axis.AxisLabel() + QStringLiteral(" *10") : axis.AxisLabel();
}

} // namespace SLGgraph

// ---------------------------------------------------------------- TSLGgraph

namespace {

constexpr int TitleOffset = 10;
constexpr int MinorDivisions = 5;
constexpr int NumberGap = 4; // between the plot area and its numbers
constexpr int LabelGap = 3;  // between the numbers and the axis label

} // namespace

QFont SLGgraph::ChartFont(int pixelSize)
{
    // The layout was made for the widths of Arial. Fontconfig's substitution
    // leads to a face with its metrics (Liberation Sans) where one is
    // installed, and to the system's sans face otherwise.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

namespace {

using SLGgraph::ChartFont;

QFont TitleFont() { return ChartFont(16); }
QFont AxisFont() { return ChartFont(12); }
QFont ExponentFont() { return ChartFont(9); }

// The label with its raised exponent, centred on (0, 0) of the painter's
// current (possibly turned) coordinates.
void DrawLabel(QPainter &painter, const QString &text, const SLGgraph::TAxisAnnotation &annotation)
{
    const QFontMetrics labelMetrics(AxisFont());
    const QFontMetrics exponentMetrics(ExponentFont());
    const QString exponent = annotation.Scaled ? QString::number(annotation.Exponent) : QString();
    const int textWidth = labelMetrics.horizontalAdvance(text);
    const int width = textWidth + (exponent.isEmpty() ? 0 : exponentMetrics.horizontalAdvance(exponent) + 1);
    const int left = -width / 2;
    const int baseline = (labelMetrics.ascent() - labelMetrics.descent()) / 2;
    painter.setFont(AxisFont());
    painter.drawText(QPoint(left, baseline), text);
    if (!exponent.isEmpty()) {
        painter.setFont(ExponentFont());
        painter.drawText(QPoint(left + textWidth + 1, baseline - labelMetrics.ascent() / 2), exponent);
    }
}

int WidestNumber(const QStringList &numbers)
{
    const QFontMetrics metrics(AxisFont());
    int widest = 0;
    for (const QString &number : numbers)
        widest = std::max(widest, metrics.horizontalAdvance(number));
    return widest;
}

} // namespace

TSLGgraph::TSLGgraph(QWidget *parent)
    : QWidget(parent)
{
    m_xAxis.SetDivisionWidth(50);
    Refresh();
}

void TSLGgraph::SetPenWidth(int width)
{
    m_penWidth = std::max(1, width);
}

bool TSLGgraph::PixelFor(float x, float y, QPoint *pixel) const
{
    return SLGgraph::ScaledToPixel(x, y, m_xAxis, m_yAxis, LineYAxis(), m_frame.Area.Origin(), pixel);
}

void TSLGgraph::MoveScaledTo(float x, float y)
{
    m_penValid = PixelFor(x, y, &m_penPixel);
}

void TSLGgraph::LineScaledTo(float x, float y)
{
    TLineCall call;
    call.Color = m_penColor;
    call.Style = m_penStyle;
    call.Width = m_penWidth;
    call.From = m_penPixel;
    const bool targetValid = PixelFor(x, y, &call.To);
    call.HasPixels = m_penValid && targetValid;
    if (call.HasPixels) {
        call.DrawnFrom = call.From;
        call.DrawnTo = call.To;
        call.Drawn = SLGgraph::ClipToArea(m_frame.Area, &call.DrawnFrom, &call.DrawnTo);
        call.EndPixelSet = m_frame.Area.Contains(call.To);
    }
    m_lines.push_back(call);
    m_penPixel = call.To;
    m_penValid = targetValid;
    if (call.Drawn || call.EndPixelSet)
        update();
}

void TSLGgraph::Refresh()
{
    m_frame.Title = m_title;
    m_frame.XAxis = m_xAxis;
    m_frame.YAxis = m_yAxis;
    m_frame.YAxis2 = m_yAxis2;
    m_frame.Size = SLGgraph::AutoSizeFor(m_xAxis, m_yAxis);
    m_frame.Area = SLGgraph::PlotAreaIn(m_frame.Size, m_xAxis, m_yAxis);
    m_lines.clear();
    if (size() != m_frame.Size)
        setFixedSize(m_frame.Size);
    updateGeometry();
    update();
}

QSize TSLGgraph::sizeHint() const
{
    return m_frame.Size;
}

void TSLGgraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Render(painter);
}

void TSLGgraph::Render(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    RenderFrame(painter);
    RenderLines(painter);
    painter.restore();
}

void TSLGgraph::RenderFrame(QPainter &painter) const
{
    using namespace SLGgraph;
    const TPlotArea &area = m_frame.Area;
    const QColor face = palette().color(QPalette::Button);

    painter.fillRect(QRect(QPoint(0, 0), m_frame.Size), face);
    painter.fillRect(QRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top), Qt::white);

    const TAxis &x = m_frame.XAxis;
    const TAxis &y = m_frame.YAxis;
    const TAxis &y2 = m_frame.YAxis2;

    painter.setPen(QPen(face, 1));
    for (int i = 1; i < x.NumberOfDivisions() * MinorDivisions; ++i) {
        const int px = area.Left + i * x.DivisionWidth() / MinorDivisions;
        painter.drawLine(px, area.Top, px, area.Bottom);
    }
    for (int i = 1; i < y.NumberOfDivisions() * MinorDivisions; ++i) {
        const int py = area.Bottom - i * y.DivisionWidth() / MinorDivisions;
        painter.drawLine(area.Left, py, area.Right, py);
    }
    // The major grid's outermost lines are the axes and the frame.
    painter.setPen(QPen(Qt::black, 1));
    for (int i = 0; i <= x.NumberOfDivisions(); ++i) {
        const int px = area.Left + i * x.DivisionWidth();
        painter.drawLine(px, area.Top, px, area.Bottom);
    }
    for (int i = 0; i <= y.NumberOfDivisions(); ++i) {
        const int py = area.Bottom - i * y.DivisionWidth();
        painter.drawLine(area.Left, py, area.Right, py);
    }

    const QFontMetrics metrics(AxisFont());
    const int lineHeight = metrics.height();
    painter.setFont(AxisFont());

    const TAxisAnnotation xNumbers = AnnotateAxis(x);
    for (int i = 0; i < xNumbers.Numbers.size(); ++i) {
        const int px = area.Left + i * x.DivisionWidth();
        painter.drawText(QRect(px - 50, area.Bottom + NumberGap, 100, lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                         xNumbers.Numbers.at(i));
    }

    // The second axis writes its numbers on the count axis's division lines,
    // as its values are mapped onto them.
    const TAxisAnnotation yNumbers = AnnotateAxis(y);
    const int yWidest = WidestNumber(yNumbers.Numbers);
    for (int i = 0; i < yNumbers.Numbers.size(); ++i) {
        const int py = area.Bottom - i * y.DivisionWidth();
        painter.drawText(QRect(area.Left - NumberGap - yWidest, py - lineHeight / 2, yWidest, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, yNumbers.Numbers.at(i));
    }
    const TAxisAnnotation y2Numbers = AnnotateAxis(y2);
    const int y2Widest = WidestNumber(y2Numbers.Numbers);
    for (int i = 0; i < y2Numbers.Numbers.size(); ++i) {
        const int py = area.Bottom - i * y.DivisionWidth();
        painter.drawText(QRect(area.Right + NumberGap + 1, py - lineHeight / 2, y2Widest, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, y2Numbers.Numbers.at(i));
    }

    painter.setPen(Qt::black);
    const int plotMiddleX = (area.Left + area.Right) / 2;
    const int plotMiddleY = (area.Top + area.Bottom) / 2;

    painter.save();
    painter.translate(plotMiddleX, area.Bottom + NumberGap + lineHeight + LabelGap + lineHeight / 2);
    DrawLabel(painter, AxisLabelText(x, xNumbers), xNumbers);
    painter.restore();

    // Both side labels are turned to read from bottom to top; a label that
    // would leave the control is pushed back in rather than cut.
    const int half = lineHeight / 2;
    const int leftCentre = std::max(half + 1, area.Left - NumberGap - yWidest - LabelGap - half);
    painter.save();
    painter.translate(leftCentre, plotMiddleY);
    painter.rotate(-90);
    DrawLabel(painter, AxisLabelText(y, yNumbers), yNumbers);
    painter.restore();

    const int rightCentre =
        std::min(m_frame.Size.width() - half - 1, area.Right + NumberGap + 1 + y2Widest + LabelGap + half);
    painter.save();
    painter.translate(rightCentre, plotMiddleY);
    painter.rotate(-90);
    DrawLabel(painter, AxisLabelText(y2, y2Numbers), y2Numbers);
    painter.restore();

    const QFontMetrics titleMetrics(TitleFont());
    painter.setFont(TitleFont());
    const int titleWidth = std::max(titleMetrics.horizontalAdvance(m_frame.Title), 1);
    painter.drawText(QRect(plotMiddleX - titleWidth / 2 - 1, area.Top - TitleOffset - titleMetrics.height(),
                           titleWidth + 2, titleMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignBottom, m_frame.Title);
}

void TSLGgraph::RenderLines(QPainter &painter) const
{
    const SLGgraph::TPlotArea &area = m_frame.Area;
    painter.save();
    // A wide pen must not spill over the frame.
    painter.setClipRect(QRect(area.Left, area.Top, area.Right - area.Left + 1, area.Bottom - area.Top + 1));
    // Calls are replayed in runs of one pen: within a run the order of lines
    // and end pixels cannot show (they share a colour), and an SVG gets one
    // group per run instead of two per call.
    auto samePen = [](const TLineCall &a, const TLineCall &b) {
        return a.Color == b.Color && a.Width == b.Width && a.Style == b.Style;
    };
    for (size_t first = 0; first < m_lines.size();) {
        size_t end = first + 1;
        while (end < m_lines.size() && samePen(m_lines[first], m_lines[end]))
            ++end;
        const TLineCall &run = m_lines[first];
        QPen pen(run.Color, run.Width, run.Style);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        for (size_t i = first; i < end; ++i) {
            if (m_lines[i].Drawn)
                painter.drawLine(m_lines[i].DrawnFrom, m_lines[i].DrawnTo);
        }
        QPolygon endPixels;
        for (size_t i = first; i < end; ++i) {
            if (m_lines[i].EndPixelSet)
                endPixels << m_lines[i].To;
        }
        painter.setPen(QPen(run.Color, 1));
        painter.drawPoints(endPixels);
        first = end;
    }
    painter.restore();
}

QImage TSLGgraph::Picture() const
{
    QImage image(m_frame.Size, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    QPainter painter(&image);
    Render(painter);
    painter.end();
    return image;
}

bool TSLGgraph::SavePicture(const QString &path, QString *error) const
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot save the picture to %1: %2").arg(path, reason);
        return false;
    };
    // The picture is made in memory and then replaces the file whole, so a
    // failed save never leaves a cut-off picture where a good one was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        QImageWriter writer(&buffer, "png");
        if (!writer.write(Picture()))
            return fail(writer.errorString());
    } else if (suffix == QLatin1String("svg")) {
        const QByteArray drawing = SvgDrawing();
        if (drawing.isEmpty())
            return fail(QStringLiteral("the SVG drawing could not be started"));
        buffer.write(drawing);
    } else {
        return fail(QStringLiteral("the file name must end in .png or .svg"));
    }
    buffer.close();
    if (!SaveFileWhole(path, bytes))
        return fail(QStringLiteral("the file could not be written"));
    return true;
}

QByteArray TSLGgraph::SvgDrawing() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(m_frame.Size);
    // Pixels are screen pixels; at the generator's default 72 dpi the
    // drawing would open a third larger than the window shows it.
    generator.setResolution(96);
    generator.setViewBox(QRect(QPoint(0, 0), m_frame.Size));
    generator.setTitle(m_frame.Title);
    QPainter painter;
    if (!painter.begin(&generator))
        return QByteArray();
    Render(painter);
    painter.end();
    return bytes;
}
