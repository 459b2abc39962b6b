#include "imaging/overlay.h"

#include "imaging/fields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Okabe and Ito's palette.
const QColor Blue(0x00, 0x72, 0xB2);
const QColor Orange(0xE6, 0x9F, 0x00);
const QColor Purple(0xCC, 0x79, 0xA7);
const QColor Yellow(0xF0, 0xE4, 0x42);
const QColor SkyBlue(0x56, 0xB4, 0xE9);

// The part of the world the painter's device shows, and a margin of a
// stroke's width about it.
QRectF VisibleWorld(const QPainter &painter, double margin)
{
    bool invertible = false;
    const QTransform toWorld = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return QRectF();
    return toWorld.mapRect(QRectF(painter.viewport())).adjusted(-margin, -margin, margin, margin);
}

// The pattern's dashes that reach `visible`, each a subpath of its own, to
// be stroked solid. Qt lays a dashed pen's dashes afresh within each
// device's clip, so a pattern drawn in parts (a view kept as tiles) would
// change its dashes' phase where the parts meet; laid here, they start at
// each line's and circle's beginning wherever it is drawn.
QPainterPath PatternDashes(const TTestPattern &pattern, double dash, double gap, const QRectF &visible)
{
    QPainterPath path;
    const double period = dash + gap;
    const double reach = dash; // a dash's extent beyond its chord's ends
    for (const QLineF &line : pattern.Lines) {
        const double length = line.length();
        if (!(length > 0) || !QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        const QPointF along = (line.p2() - line.p1()) / length;
        for (double at = 0; at < length; at += period) {
            const QPointF a = line.p1() + along * at;
            const QPointF b = line.p1() + along * std::min(at + dash, length);
            if (!QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
                continue;
            path.moveTo(a);
            path.lineTo(b);
        }
    }
    for (const TPatternCircle &c : pattern.Circles) {
        if (!(c.Radius > 0))
            continue;
        const QRectF box(c.Centre - QPointF(c.Radius, c.Radius), QSizeF(2 * c.Radius, 2 * c.Radius));
        if (!box.adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        const double turn = 2 * M_PI * c.Radius;
        for (double at = 0; at < turn; at += period) {
            const double from = at / c.Radius;
            const double to = std::min(at + dash, turn) / c.Radius;
            const QPointF a = c.Centre + c.Radius * QPointF(std::cos(from), -std::sin(from));
            const QPointF b = c.Centre + c.Radius * QPointF(std::cos(to), -std::sin(to));
            if (!QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).intersects(visible))
                continue;
            path.arcMoveTo(box, qRadiansToDegrees(from));
            path.arcTo(box, qRadiansToDegrees(from), qRadiansToDegrees(to - from));
        }
    }
    return path;
}

QPainterPath PatternPath(const TTestPattern &pattern)
{
    QPainterPath path;
    for (const QLineF &line : pattern.Lines) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    for (const TPatternCircle &c : pattern.Circles)
        path.addEllipse(c.Centre, c.Radius, c.Radius);
    return path;
}

// A dark halo under every line keeps it visible on light and dark grains.
// A dashed pattern has Qt's dashes, four widths on and two off.
void StrokePattern(QPainter &painter, const TTestPattern &pattern, const QColor &colour, double width,
                   double devicePixel, bool dashed)
{
    QPen halo(QColor(0, 0, 0, 200), (width + 2) * devicePixel, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(halo);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(PatternPath(pattern));
    const double stroke = width * devicePixel;
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(dashed ? PatternDashes(pattern, 4 * stroke, 2 * stroke, VisibleWorld(painter, 8 * stroke))
                            : PatternPath(pattern));
}

} // namespace

QColor MarkColour(double weight)
{
    if (weight == 0.5)
        return Orange;
    if (weight == 1.5)
        return Purple;
    return Blue;
}

QColor PatternColour(bool current)
{
    return current ? Yellow : SkyBlue;
}

void DrawMark(QPainter &painter, const TMark &mark, double devicePixel, TMarkStyle style)
{
    const double r = MarkSize / 2 * devicePixel;
    const QPointF c = mark.Pos;
    QPainterPath shape;
    if (mark.Weight == 0.5) {
        // A triangle: half a crossing.
        shape.moveTo(c + QPointF(0, -r * 1.2));
        shape.lineTo(c + QPointF(r * 1.1, r * 0.8));
        shape.lineTo(c + QPointF(-r * 1.1, r * 0.8));
        shape.closeSubpath();
    } else if (mark.Weight == 1.5) {
        // A square: the triple point.
        shape.addRect(QRectF(c - QPointF(r, r), c + QPointF(r, r)));
    } else {
        shape.addEllipse(c, r, r);
    }
    if (style == TMarkStyle::Counted) {
        painter.setPen(QPen(Qt::white, 1.5 * devicePixel));
        painter.setBrush(MarkColour(mark.Weight));
        painter.drawPath(shape);
        return;
    }
    // Hollow: the weight's colour as a ring over a dark halo, so the grain
    // shows through and a proposal cannot be taken for a counted mark.
    const bool off = style == TMarkStyle::TurnedOff;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, off ? 90 : 200), (off ? 2.5 : 4) * devicePixel));
    painter.drawPath(shape);
    QColor colour = MarkColour(mark.Weight);
    if (off)
        colour.setAlpha(140);
    painter.setPen(QPen(colour, (off ? 1.2 : 2) * devicePixel, off ? Qt::DotLine : Qt::SolidLine));
    painter.drawPath(shape);
}

void DrawFields(QPainter &painter, const QVector<TOverlayField> &fields, double devicePixel, TFieldParts parts)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Earlier fields first, so the field being counted lies on top.
    for (bool current : {false, true}) {
        for (const TOverlayField &field : fields) {
            if (field.Current != current)
                continue;
            if (parts != TFieldParts::MarksAndNumbers)
                StrokePattern(painter, field.Pattern, PatternColour(current), current ? 2 : 1.5, devicePixel,
                              !current);
            if (parts == TFieldParts::Patterns)
                continue;
            for (const TMark &mark : field.TurnedOff)
                DrawMark(painter, mark, devicePixel, TMarkStyle::TurnedOff);
            for (const TMark &mark : field.Proposed)
                DrawMark(painter, mark, devicePixel, TMarkStyle::Proposed);
            for (const TMark &mark : field.Marks)
                DrawMark(painter, mark, devicePixel);
            if (field.Row > 0) {
                QFont font = painter.font();
                font.setPixelSize(std::max(1, static_cast<int>(std::lround(16 * devicePixel))));
                font.setBold(true);
                painter.setFont(font);
                const QRectF bounds = PatternBounds(field.Pattern);
                const QString text = QString::number(field.Row);
                const QPointF at = bounds.topLeft() + QPointF(2, -4) * devicePixel;
                QPainterPath textPath;
                textPath.addText(at, font, text);
                painter.setPen(QPen(Qt::black, 3 * devicePixel));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(textPath);
                painter.fillPath(textPath, PatternColour(current));
            }
        }
    }
    painter.restore();
}

QString ScaleBarText(double micrometres)
{
    const int decimals = micrometres >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(micrometres) - 1e-9));
    return QLocale().toString(micrometres, 'f', decimals) + QStringLiteral(" \u00B5m");
}

void DrawScaleBar(QPainter &painter, const QRectF &area, double umPerDevicePixel, double size)
{
    const double um = ScaleBarMicrometres(umPerDevicePixel, area.width() / 4);
    if (um == 0)
        return;
    const double length = um / umPerDevicePixel;
    const double margin = 12 * size;
    const double thick = 5 * size;
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * size))));
    painter.setFont(font);
    const QString text = ScaleBarText(um);
    const QFontMetricsF metrics(font);
    const QRectF bar(area.left() + margin, area.bottom() - margin - thick, length, thick);
    const QRectF back = bar.adjusted(-4 * size, -metrics.height() - 6 * size, 4 * size, 4 * size)
                            .united(QRectF(bar.left() - 4 * size, bar.top() - metrics.height() - 6 * size,
                                           metrics.horizontalAdvance(text) + 8 * size, 1));
    painter.fillRect(back, QColor(0, 0, 0, 150));
    painter.fillRect(bar, Qt::white);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(bar.left(), bar.top() - 4 * size - metrics.descent()), text);
    painter.restore();
}

double PictureDevicePixel(QSize image)
{
    return std::max(1.0, std::max(image.width(), image.height()) / 1200.0);
}

QImage RenderPicture(const QImage &display, const QVector<TOverlayField> &fields, double umPerPixel)
{
    QImage picture = display.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    const double devicePixel = PictureDevicePixel(picture.size());
    DrawFields(painter, fields, devicePixel);
    if (IsCalibration(umPerPixel))
        DrawScaleBar(painter, QRectF(QPointF(0, 0), QSizeF(picture.size())), umPerPixel, devicePixel);
    painter.end();
    return picture;
}
