/*
 * Implements the print canvas by drawing with one QPainter on a paint device the caller keeps.
 * BeginDoc must open the painter before anything is drawn, and it records the device's default
 * font. NewPage and DrawSvg set that font again, so the size and weight chosen through SetFontSize
 * and SetBold survive a page break or an SVG render. EndDoc or Abort closes the painter, and the
 * destructor ends it if neither did.
 */
#include "platform/printcanvas.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QSvgRenderer>

TPainterPrintCanvas::TPainterPrintCanvas(QPaintDevice *device)
    : m_device(device)
{
}

TPainterPrintCanvas::~TPainterPrintCanvas()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool TPainterPrintCanvas::BeginDoc()
{
    if (!m_painter.begin(m_device))
        return false;
    // The device's own default face, so that the page looks like any other
    // document from this printer.
    m_font = m_painter.font();
    return true;
}

bool TPainterPrintCanvas::EndDoc()
{
    if (!m_painter.isActive())
        return false;
    const bool ended = m_painter.end();
    // On a printer, a clean end is not enough: a printer left in its error state also counts as
    // failure.
    if (auto *printer = dynamic_cast<QPrinter *>(m_device))
        return ended && printer->printerState() != QPrinter::Error;
    return ended;
}

void TPainterPrintCanvas::Abort()
{
    // The printer's job is aborted before the painter ends, so ending the painter does not send
    // the pages.
    if (auto *printer = dynamic_cast<QPrinter *>(m_device))
        printer->abort();
    if (m_painter.isActive())
        m_painter.end();
}

bool TPainterPrintCanvas::NewPage()
{
    auto *paged = dynamic_cast<QPagedPaintDevice *>(m_device);
    if (!paged || !paged->newPage())
        return false;
    // The stored font is set on the painter again, so the new page keeps the size and weight
    // chosen so far.
    m_painter.setFont(m_font);
    return true;
}

int TPainterPrintCanvas::PixelsPerInch() const
{
    return m_device->logicalDpiY();
}

QSize TPainterPrintCanvas::PrintableSize() const
{
    return QSize(m_device->width(), m_device->height());
}

void TPainterPrintCanvas::SetFontSize(int points)
{
    m_font.setPointSize(points);
    m_painter.setFont(m_font);
}

void TPainterPrintCanvas::SetBold(bool bold)
{
    m_font.setBold(bold);
    m_painter.setFont(m_font);
}

// With an ascent of 40 dots, TextOut(10, 100, text) draws on the baseline at y 140.
void TPainterPrintCanvas::TextOut(int x, int y, const QString &text)
{
    // QPainter places text by its baseline; the report places the top of the
    // line, as a line printer would.
    m_painter.drawText(x, y + m_painter.fontMetrics().ascent(), text);
}

bool TPainterPrintCanvas::DrawSvg(const QRect &target, const QByteArray &svg)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || !m_painter.isActive())
        return false;
    // The renderer may change the painter's state, so that state is saved and restored around it
    // and the stored font is set again.
    m_painter.save();
    renderer.render(&m_painter, QRectF(target));
    m_painter.restore();
    m_painter.setFont(m_font);
    return true;
}
