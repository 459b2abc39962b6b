#pragma once
// The printer as the printed report sees it: a print job with pages, a font
// size and weight, the device's resolution and its printable area, and text
// placed at device positions. The real one draws with a QPainter on a printer
// or a PDF writer; tests record every text instead.

#include <QFont>
#include <QByteArray>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

class QPaintDevice;

class TPrintCanvas
{
public:
    virtual ~TPrintCanvas() = default;

    // Starts the print job; false when the device cannot be opened.
    virtual bool BeginDoc() = 0;
    // Ends the job and sends its pages; false when the device reports an error.
    virtual bool EndDoc() = 0;
    // Stops a started job so that nothing half-composed is sent where that can
    // be helped.
    virtual void Abort() = 0;
    virtual bool NewPage() = 0;

    // Dots per inch, vertically; valid once the job has started.
    virtual int PixelsPerInch() const = 0;
    // The printable area in device dots; positions count from its top-left.
    virtual QSize PrintableSize() const = 0;

    virtual void SetFontSize(int points) = 0;
    virtual void SetBold(bool bold) = 0;
    // Places text with the top-left corner of its line at (x, y).
    virtual void TextOut(int x, int y, const QString &text) = 0;
    // Draws an SVG drawing scaled into the rectangle (device dots), as
    // vectors; false when the bytes are not a drawing.
    virtual bool DrawSvg(const QRect &target, const QByteArray &svg) = 0;
};

// Draws on a QPrinter or a QPdfWriter, which keep their own settings
// (resolution, paper, output file) from before BeginDoc. Any other device
// (an image) is a single page.
class TPainterPrintCanvas : public TPrintCanvas
{
public:
    explicit TPainterPrintCanvas(QPaintDevice *device);
    ~TPainterPrintCanvas() override;

    bool BeginDoc() override;
    bool EndDoc() override;
    void Abort() override;
    bool NewPage() override;
    int PixelsPerInch() const override;
    QSize PrintableSize() const override;
    void SetFontSize(int points) override;
    void SetBold(bool bold) override;
    void TextOut(int x, int y, const QString &text) override;
    bool DrawSvg(const QRect &target, const QByteArray &svg) override;

private:
    QPaintDevice *m_device;
    QPainter m_painter;
    QFont m_font;
};
