#pragma once
// The image area of the Micrograph window: shows a micrograph at any zoom
// from 1/16x to 16x with the fields drawn over it, and turns mouse and keys
// into view changes and into clicks in image pixels for the window to act
// on. It keeps what it shows in setters that call update(); paintEvent only
// reads.
//
// Repaints stay cheap on large images: the picture is kept as a pyramid of
// halved copies (a third more memory than the picture), and a repaint draws
// only the visible part of the level nearest the zoom, straight from its
// 8-bit pixels. No converted copy is kept, so memory does not grow as the
// operator pans and zooms about. The boundary map, when shown, is kept the
// same way: a pyramid of 8-bit levels in which a pixel is on where any of
// the four it halves was, so that a thin boundary stays visible at any zoom.

#include "imaging/boundarymap.h"
#include "imaging/overlay.h"

#include <QImage>
#include <QLineF>
#include <QVector>
#include <QWidget>

class TMicrographView : public QWidget
{
    Q_OBJECT

public:
    explicit TMicrographView(QWidget *parent = nullptr);

    static constexpr double MinZoom = 1.0 / 16;
    static constexpr double MaxZoom = 16;
    // Halving stops at a level this small.
    static constexpr int SmallestLevel = 256;

    // A new picture, shown whole; a null image clears the view.
    void SetImage(const QImage &display);
    QSize ImageSize() const { return m_levels.isEmpty() ? QSize() : m_levels.first().size(); }
    void SetFields(const QVector<TOverlayField> &fields);
    // Micrometres per image pixel for the scale bar; 0 shows none.
    void SetUmPerPixel(double umPerPixel);
    // While on, a left drag draws a line to calibrate with instead of
    // clicking; the line stays until cleared.
    void SetMeasuring(bool on);
    void SetMeasureLine(const QLineF &line);
    QLineF MeasureLine() const { return m_measureLine; }
    // While on, a left drag draws a rectangle to exclude (AreaDrawn).
    void SetExcluding(bool on);
    bool Excluding() const { return m_excluding; }

    // The boundary map drawn faintly over the image: the pixels it holds
    // (excluded areas left out), in BoundaryColour. The picture is made
    // here once per map; a null map hides it.
    static constexpr QRgb BoundaryColour = qRgba(0x20, 0xFF, 0x80, 0x78);
    // The map comes as white boundaries on black (see
    // TCountingSession::BoundaryPicture).
    void SetBoundaryMap(const QImage &map);
    bool ShowsBoundaries() const { return !m_boundaryLevels.isEmpty(); }
    // The operator's excluded rectangles (always drawn, hatched) and the
    // annotations found in the image (drawn while the boundaries are).
    void SetExcludedAreas(const QVector<QRectF> &byHand, const QVector<QRectF> &annotations);

    double Zoom() const { return m_zoom; }
    // The image point shown at the view's top-left corner.
    QPointF Origin() const { return m_origin; }
    QPointF ToImage(QPointF view) const;
    QPointF ToView(QPointF image) const;
    // Zooms so that the image point under `anchor` (view coordinates) stays
    // where it is.
    void SetZoom(double zoom, QPointF anchor);
    void ZoomBy(double factor, QPointF anchor);
    void ZoomBy(double factor);
    void FitToView();
    void ActualSize();
    void PanBy(QPointF viewDelta);
    // The pyramid level drawn at a zoom: each level halves the one before.
    static int LevelFor(double zoom, int levels);

Q_SIGNALS:
    void Clicked(QPointF imagePos, Qt::KeyboardModifiers modifiers);
    void RightClicked(QPointF imagePos);
    void LineMeasured(QLineF imageLine);
    void AreaDrawn(QRectF imageRect);
    void EnterPressed();
    void BackspacePressed();
    // S and Esc: suggest crossings, drop the suggestion.
    void SuggestPressed();
    void EscapePressed();
    void FileDropped(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class TDrag { None, Pan, Click, Measure, Exclude };

    void ClampOrigin();
    QPointF ViewCentre() const;

    QVector<QImage> m_levels;
    QVector<TOverlayField> m_fields;
    double m_umPerPixel = 0;
    double m_zoom = 1;
    QPointF m_origin;
    bool m_fitted = true; // refit on resize until the operator zooms or pans
    bool m_measuring = false;
    QLineF m_measureLine;
    bool m_excluding = false;
    QRectF m_drawnArea;
    QVector<QImage> m_boundaryLevels;
    QVector<QRectF> m_byHand;
    QVector<QRectF> m_annotations;
    bool m_spaceHeld = false;
    TDrag m_drag = TDrag::None;
    QPointF m_pressAt;
    QPointF m_lastMouse;
};
