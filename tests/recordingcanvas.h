#pragma once
// A print canvas that keeps every text with its page, position and font, and
// can be told to fail at each step of a print job.

#include "platform/printcanvas.h"

#include <QDebug>
#include <QVector>

struct TPrintedText
{
    int Page = 0; // 0: drawn outside a job
    int X = 0;
    int Y = 0;
    QString Text;
    int PointSize = 0;
    bool Bold = false;

    bool operator==(const TPrintedText &o) const
    {
        return Page == o.Page && X == o.X && Y == o.Y && Text == o.Text && PointSize == o.PointSize
            && Bold == o.Bold;
    }
};

inline QDebug operator<<(QDebug debug, const TPrintedText &t)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "(p" << t.Page << ' ' << t.X << ',' << t.Y << ' ' << t.Text << ' '
                    << t.PointSize << (t.Bold ? "b" : "") << ')';
    return debug;
}

// Found by QtTest through argument-dependent lookup for its failure messages.
inline char *toString(const TPrintedText &t)
{
    QString text;
    QDebug(&text) << t;
    return qstrdup(text.toUtf8().constData());
}

class TRecordingCanvas : public TPrintCanvas
{
public:
    int Ppi = 600;
    QSize Size{4792, 6851}; // A4 at 600 dpi less 10-point margins
    bool FailBegin = false;
    bool FailNewPage = false;
    bool FailEnd = false;

    int Begun = 0;
    int Ended = 0;
    int Aborted = 0;
    int Page = 0;
    QVector<TPrintedText> Texts;
    // Every drawing with its page and place.
    struct TDrawing
    {
        int Page = 0;
        QRect Rect;
        QByteArray Svg;
    };
    QVector<TDrawing> Drawings;

    bool BeginDoc() override
    {
        ++Begun;
        if (FailBegin)
            return false;
        Page = 1;
        return true;
    }
    bool EndDoc() override
    {
        ++Ended;
        return !FailEnd;
    }
    void Abort() override { ++Aborted; }
    bool NewPage() override
    {
        if (FailNewPage)
            return false;
        ++Page;
        return true;
    }
    int PixelsPerInch() const override { return Ppi; }
    QSize PrintableSize() const override { return Size; }
    void SetFontSize(int points) override { m_points = points; }
    void SetBold(bool bold) override { m_bold = bold; }
    void TextOut(int x, int y, const QString &text) override
    {
        Texts.append(TPrintedText{Page, x, y, text, m_points, m_bold});
    }
    bool DrawSvg(const QRect &target, const QByteArray &svg) override
    {
        Drawings.append(TDrawing{Page, target, svg});
        return true;
    }

private:
    int m_points = 0;
    bool m_bold = false;
};
