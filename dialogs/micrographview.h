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
//
// A click changes only the field being counted, yet a long session keeps
// dozens of fields on the image, each a dashed pattern with a halo and tens
// of marks. So everything under the field being counted (the image, the
// boundaries, the excluded areas, the kept fields and the pattern of the
// field being counted) is kept as square tiles, made again only when one of
// them or the zoom changes; a repaint copies the tiles in view and draws the
// marks and proposals of the field being counted, the line being measured
// and the scale bar over them, in the order a repaint without the tiles
// would. The tiles lie on a grid fixed to the image at the zoom, and the
// view's origin always falls on a whole device pixel of it: a tile is the
// same whichever part of the image is in view, so a pan only copies, and
// draws the tiles it uncovers.

#include "imaging/boundarymap.h"
#include "imaging/overlay.h"

#include <QHash>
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
    // The image point shown at the view's top-left corner: where the
    // operator put it, moved to the nearest whole device pixel of the tile
    // grid.
    QPointF Origin() const;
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
    // Off, every repaint draws everything afresh: the benchmark's "before",
    // and what the kept picture must look like.
    void SetKeepsBackdrop(bool on);
    // Tiles are this many device pixels square; at most MaxTiles are kept,
    // 64 MiB at one device pixel per pixel: seven times the tiles a view of
    // 1400 x 1000 shows, so that the way back over a drag is still kept.
    static constexpr int TileSize = 256;
    static constexpr int MaxTiles = 256;
    int KeptTiles() const { return static_cast<int>(m_tiles.size()); }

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
    // The view's top-left corner on the tile grid, in device pixels.
    QPoint Corner() const;
    QPointF ViewCentre() const;
    // What lies under the field being counted, in one tile, painted alone
    // so that what it shows does not depend on its neighbours; the reaches
    // are the fields' as FieldReaches gives them.
    QImage PaintTile(QPoint tile, qreal ratio, const QVector<QRectF> &keptReaches,
                     const QVector<QRectF> &currentReaches) const;
    // What lies over it, within area (view coordinates).
    void PaintOver(QPainter &painter, const QRect &area) const;
    // Hatches rects (image pixels) drawn where the point `from` of the
    // image, scaled by the zoom, is the painter's origin.
    void HatchAreas(QPainter &painter, const QVector<QRectF> &rects, QPointF from, const QColor &colour,
                    Qt::BrushStyle style) const;
    void DropBackdrop();
    // The `shown` part of a level that is not 32-bit, made RGB32 in the
    // top-left corner of the image returned, which holds it until the
    // next call.
    const QImage &LevelPart(const QImage &level, const QRect &shown) const;

    QVector<QImage> m_levels;
    // The fields drawn whole into the backdrop, and the field being counted
    // (its pattern in the backdrop, the rest over it).
    QVector<TOverlayField> m_keptFields;
    QVector<TOverlayField> m_currentFields;
    bool m_keepsBackdrop = true;
    // The tiles made at m_tileZoom, by their place on the grid (tile
    // columns in the high half of the key), each with the repaint that
    // last showed it, so that the longest unseen go first.
    struct TTile
    {
        QImage Picture;
        quint64 Shown = 0;
    };
    QHash<quint64, TTile> m_tiles;
    // Tiles let go at a change of zoom, to be painted over; at most
    // SpareTiles, a view's worth.
    static constexpr int SpareTiles = 40;
    mutable QVector<QImage> m_spareTiles;
    // Marks are copied from these, at every zoom: their size on the device
    // does not change with it.
    mutable TMarkSprites m_sprites;
    mutable QImage m_levelPart;
    double m_tileZoom = 0;
    qreal m_tileRatio = 0;
    quint64 m_repaints = 0;
    double m_umPerPixel = 0;
    double m_zoom = 1;
    QPointF m_origin; // as the operator put it, not moved to the grid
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
