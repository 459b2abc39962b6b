#include "dialogs/micrographview.h"

#include "imaging/micrograph.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A press that moves less than this is a click, not a drag.
constexpr double ClickSlop = 4;
constexpr double WheelStep = 1.25;
constexpr double ArrowStep = 64;
// However far the operator pans, this much of the image stays in view.
constexpr double KeepVisible = 48;
// Beyond a pattern's outline, a field draws its marks, their halos and its
// row number within this many device pixels.
constexpr double FieldReach = 48;
// Rows of a tile's image drawn at a time.
constexpr int ImageBand = 64;

bool SamePattern(const TTestPattern &a, const TTestPattern &b)
{
    if (a.Kind != b.Kind || a.Lines.size() != b.Lines.size() || a.Circles.size() != b.Circles.size())
        return false;
    for (int i = 0; i < a.Lines.size(); ++i)
        if (a.Lines[i].p1() != b.Lines[i].p1() || a.Lines[i].p2() != b.Lines[i].p2())
            return false;
    for (int i = 0; i < a.Circles.size(); ++i)
        if (a.Circles[i].Centre != b.Circles[i].Centre || a.Circles[i].Radius != b.Circles[i].Radius)
            return false;
    return true;
}

bool SameMarks(const QVector<TMark> &a, const QVector<TMark> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TMark &m, const TMark &n) { return m.Pos == n.Pos && m.Weight == n.Weight; });
}

// Exactly equal: QRectF's own comparison forgives small differences, which
// would leave a moved area drawn where it was.
bool SameRects(const QVector<QRectF> &a, const QVector<QRectF> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QRectF &r, const QRectF &q) {
        return r.x() == q.x() && r.y() == q.y() && r.width() == q.width() && r.height() == q.height();
    });
}

bool SameFields(const QVector<TOverlayField> &a, const QVector<TOverlayField> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TOverlayField &f, const TOverlayField &g) {
        return f.Row == g.Row && f.Current == g.Current && SamePattern(f.Pattern, g.Pattern)
            && SameMarks(f.Marks, g.Marks) && SameMarks(f.Proposed, g.Proposed) && SameMarks(f.TurnedOff, g.TurnedOff);
    });
}

// The area (image pixels) a field can draw on, at devicePixel image pixels
// per device pixel.
QRectF FieldReachBounds(const TOverlayField &field, double devicePixel)
{
    QRectF bounds = PatternBounds(field.Pattern);
    for (const QVector<TMark> *marks : {&field.Marks, &field.Proposed, &field.TurnedOff})
        for (const TMark &mark : *marks)
            bounds = bounds.united(QRectF(mark.Pos, QSizeF(0, 0)));
    const double reach = FieldReach * devicePixel;
    return bounds.adjusted(-reach, -reach, reach, reach);
}

QVector<QRectF> FieldReaches(const QVector<TOverlayField> &fields, double devicePixel)
{
    QVector<QRectF> reaches;
    reaches.reserve(fields.size());
    for (const TOverlayField &field : fields)
        reaches.append(FieldReachBounds(field, devicePixel));
    return reaches;
}

// The fields whose marks, halos or numbers reach into the part of the image
// being drawn (their reaches as FieldReaches gives them); the rest cost
// strokes that land outside it.
QVector<TOverlayField> FieldsReaching(const QVector<TOverlayField> &fields, const QVector<QRectF> &reaches,
                                      const QRectF &inImage)
{
    QVector<TOverlayField> seen;
    for (int i = 0; i < fields.size(); ++i)
        if (reaches[i].intersects(inImage))
            seen.append(fields[i]);
    return seen;
}

} // namespace

TMicrographView::TMicrographView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void TMicrographView::SetImage(const QImage &display)
{
    DropBackdrop();
    m_levels.clear();
    m_boundaryLevels.clear();
    m_byHand.clear();
    m_annotations.clear();
    m_measureLine = QLineF();
    if (!display.isNull()) {
        m_levels.append(display);
        // Halve down to a level that fits a small window at 1/16x.
        while (m_levels.last().width() > SmallestLevel || m_levels.last().height() > SmallestLevel) {
            const QImage half = HalfImage(m_levels.last());
            if (half.isNull())
                break;
            m_levels.append(half);
        }
    }
    m_fitted = true;
    FitToView();
}

void TMicrographView::SetBoundaryMap(const QImage &map)
{
    DropBackdrop();
    m_boundaryLevels.clear();
    if (!map.isNull()) {
        const QSize size = map.size();
        const QImage grey = map.convertToFormat(QImage::Format_Grayscale8);
        QImage level(size, QImage::Format_Indexed8);
        level.setColorTable({qRgba(0, 0, 0, 0), BoundaryColour});
        for (int y = 0; y < size.height(); ++y) {
            const uchar *in = grey.constScanLine(y);
            uchar *line = level.scanLine(y);
            for (int x = 0; x < size.width(); ++x)
                line[x] = in[x] ? 1 : 0;
        }
        m_boundaryLevels.append(level);
        // As many halvings as the image has, each keeping any boundary of
        // the four pixels it halves.
        while (m_boundaryLevels.size() < m_levels.size()) {
            const QImage &full = m_boundaryLevels.last();
            QImage half((full.width() + 1) / 2, (full.height() + 1) / 2, QImage::Format_Indexed8);
            half.setColorTable(full.colorTable());
            for (int y = 0; y < half.height(); ++y) {
                const uchar *a = full.constScanLine(2 * y);
                const uchar *b = full.constScanLine(std::min(2 * y + 1, full.height() - 1));
                uchar *out = half.scanLine(y);
                for (int x = 0; x < half.width(); ++x) {
                    const int x1 = std::min(2 * x + 1, full.width() - 1);
                    out[x] = a[2 * x] | a[x1] | b[2 * x] | b[x1];
                }
            }
            m_boundaryLevels.append(half);
        }
    }
    update();
}

void TMicrographView::SetExcludedAreas(const QVector<QRectF> &byHand, const QVector<QRectF> &annotations)
{
    if (SameRects(byHand, m_byHand) && SameRects(annotations, m_annotations))
        return;
    DropBackdrop();
    m_byHand = byHand;
    m_annotations = annotations;
    update();
}

void TMicrographView::SetExcluding(bool on)
{
    m_excluding = on;
    if (on)
        m_measuring = false;
    setCursor(on || m_measuring ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void TMicrographView::SetFields(const QVector<TOverlayField> &fields)
{
    QVector<TOverlayField> kept;
    QVector<TOverlayField> current;
    for (const TOverlayField &field : fields)
        (field.Current ? current : kept).append(field);
    // The backdrop holds the kept fields and the current field's pattern.
    const auto patterns = [](const QVector<TOverlayField> &fields) {
        QVector<TOverlayField> outlines;
        for (const TOverlayField &field : fields)
            outlines.append({field.Pattern, {}, 0, field.Current, {}, {}});
        return outlines;
    };
    if (!SameFields(kept, m_keptFields) || !SameFields(patterns(current), patterns(m_currentFields))) {
        m_keptFields = kept;
        DropBackdrop();
    }
    m_currentFields = current;
    update();
}

void TMicrographView::SetKeepsBackdrop(bool on)
{
    m_keepsBackdrop = on;
    DropBackdrop();
    update();
}

void TMicrographView::DropBackdrop()
{
    // A few are painted over rather than allocated afresh: a zoom step
    // repaints every tile in view.
    for (auto it = m_tiles.begin(); it != m_tiles.end() && m_spareTiles.size() < SpareTiles; ++it)
        m_spareTiles.append(std::move(it.value().Picture));
    m_tiles.clear();
}

void TMicrographView::SetUmPerPixel(double umPerPixel)
{
    m_umPerPixel = umPerPixel;
    update();
}

void TMicrographView::SetMeasuring(bool on)
{
    m_measuring = on;
    if (on)
        m_excluding = false;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void TMicrographView::SetMeasureLine(const QLineF &line)
{
    m_measureLine = line;
    update();
}

QPointF TMicrographView::ToImage(QPointF view) const
{
    return Origin() + view / m_zoom;
}

QPointF TMicrographView::ToView(QPointF image) const
{
    return (image - Origin()) * m_zoom;
}

QPointF TMicrographView::ViewCentre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

void TMicrographView::SetZoom(double zoom, QPointF anchor)
{
    // From where the operator put the view, not where it is shown: a
    // difference of a fraction of a pixel would grow with every step.
    const QPointF fixed = m_origin + anchor / m_zoom;
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    m_origin = fixed - anchor / m_zoom;
    m_fitted = false;
    ClampOrigin();
    update();
}

void TMicrographView::ZoomBy(double factor, QPointF anchor)
{
    SetZoom(m_zoom * factor, anchor);
}

void TMicrographView::ZoomBy(double factor)
{
    const QPointF cursor = mapFromGlobal(QCursor::pos());
    ZoomBy(factor, rect().contains(cursor.toPoint()) ? cursor : ViewCentre());
}

void TMicrographView::FitToView()
{
    const QSize size = ImageSize();
    if (size.isEmpty()) {
        m_zoom = 1;
        m_origin = QPointF();
        update();
        return;
    }
    m_zoom = std::clamp(std::min(width() / double(size.width()), height() / double(size.height())), MinZoom, MaxZoom);
    m_origin = QPointF(size.width() / 2.0, size.height() / 2.0) - ViewCentre() / m_zoom;
    m_fitted = true;
    update();
}

void TMicrographView::ActualSize()
{
    SetZoom(1, ViewCentre());
}

void TMicrographView::PanBy(QPointF viewDelta)
{
    m_origin -= viewDelta / m_zoom;
    m_fitted = false;
    ClampOrigin();
    update();
}

void TMicrographView::ClampOrigin()
{
    const QSize size = ImageSize();
    if (size.isEmpty())
        return;
    const double keep = KeepVisible / m_zoom;
    m_origin.setX(std::clamp(m_origin.x(), keep - width() / m_zoom, size.width() - keep));
    m_origin.setY(std::clamp(m_origin.y(), keep - height() / m_zoom, size.height() - keep));
}

QPoint TMicrographView::Corner() const
{
    const double scale = m_zoom * devicePixelRatioF();
    return QPoint(static_cast<int>(std::lround(m_origin.x() * scale)),
                  static_cast<int>(std::lround(m_origin.y() * scale)));
}

QPointF TMicrographView::Origin() const
{
    return QPointF(Corner()) / (m_zoom * devicePixelRatioF());
}

int TMicrographView::LevelFor(double zoom, int levels)
{
    // The level nearest the zoom, on a scale of halvings: it is drawn at
    // most 1.41 times larger or smaller, so a repaint reads no more than
    // twice the pixels it shows, whatever the zoom.
    if (!(zoom > 0) || levels <= 1)
        return 0;
    return std::clamp(static_cast<int>(std::lround(-std::log2(zoom))), 0, levels - 1);
}

namespace {

quint64 TileKey(int column, int row)
{
    return (quint64(quint32(column)) << 32) | quint32(row);
}

} // namespace

void TMicrographView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_levels.isEmpty()) {
        painter.fillRect(event->rect(), QColor(0x30, 0x30, 0x30));
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("Open an image (Ctrl+O) or drop an image file here."));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (m_tileZoom != m_zoom || m_tileRatio != ratio) {
        DropBackdrop();
        m_tileZoom = m_zoom;
        m_tileRatio = ratio;
    }
    ++m_repaints;
    // The view's top-left corner on the grid, a whole device pixel there.
    const QPoint corner = Corner();
    const QRect damaged = event->rect();
    const QRectF onDevice(QPointF(damaged.topLeft()) * ratio, QSizeF(damaged.size()) * ratio);
    const auto tileOf = [](double device) { return static_cast<int>(std::floor(device / TileSize)); };
    const int left = tileOf(corner.x() + onDevice.left());
    const int right = tileOf(corner.x() + onDevice.right() - 1e-9);
    const int top = tileOf(corner.y() + onDevice.top());
    const int bottom = tileOf(corner.y() + onDevice.bottom() - 1e-9);
    // The tiles not kept yet are painted first, each with the fields that
    // reach into it.
    QHash<quint64, QImage> painted;
    QVector<QRectF> keptReaches;
    QVector<QRectF> currentReaches;
    bool reachesFound = false;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const quint64 key = TileKey(column, row);
            if (m_keepsBackdrop && m_tiles.contains(key))
                continue;
            if (!reachesFound) {
                keptReaches = FieldReaches(m_keptFields, 1 / m_zoom);
                currentReaches = FieldReaches(m_currentFields, 1 / m_zoom);
                reachesFound = true;
            }
            QImage picture = PaintTile(QPoint(column, row), ratio, keptReaches, currentReaches);
            if (m_keepsBackdrop)
                m_tiles[key].Picture = picture;
            else
                painted.insert(key, picture);
        }
    }
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const QPointF atView = QPointF(column * TileSize - corner.x(), row * TileSize - corner.y()) / ratio;
            if (!m_keepsBackdrop) {
                painter.drawImage(atView, painted.value(TileKey(column, row)));
                continue;
            }
            TTile &tile = m_tiles[TileKey(column, row)];
            tile.Shown = m_repaints;
            painter.drawImage(atView, tile.Picture);
        }
    }
    if (m_tiles.size() > MaxTiles) {
        // The tiles unseen longest go; those just shown never do.
        std::vector<std::pair<quint64, quint64>> byAge;
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
            byAge.emplace_back(it.value().Shown, it.key());
        std::sort(byAge.begin(), byAge.end());
        for (size_t i = 0; i < byAge.size() && m_tiles.size() > MaxTiles && byAge[i].first < m_repaints; ++i)
            m_tiles.remove(byAge[i].second);
    }
    PaintOver(painter, damaged);
}

QImage TMicrographView::PaintTile(QPoint tile, qreal ratio, const QVector<QRectF> &keptReaches,
                                  const QVector<QRectF> &currentReaches) const
{
    // A tile let go at the last change of zoom is painted over. Tiles are
    // opaque: without an alpha channel a repaint copies them instead of
    // blending them.
    QImage picture = m_spareTiles.isEmpty() ? QImage(TileSize, TileSize, QImage::Format_RGB32) : m_spareTiles.takeLast();
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    // The painter draws in the view's units from the tile's corner; `from`
    // is that corner in the zoomed image.
    const QPointF from = QPointF(tile) * (TileSize / ratio);
    const QRectF area(from, QSizeF(TileSize, TileSize) / ratio);
    const QRectF inImage(area.topLeft() / m_zoom, area.bottomRight() / m_zoom);

    const int level = LevelFor(m_zoom, static_cast<int>(m_levels.size()));
    // Around the image, the view's background; the image covers the rest.
    const QRectF imageArea(QPointF(0, 0), QSizeF(ImageSize()) * m_zoom);
    if (!imageArea.contains(area) || m_levels.first().hasAlphaChannel()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(QPointF(0, 0), area.size()), QColor(0x30, 0x30, 0x30));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const double levelScale = std::ldexp(1.0, level); // image pixels per level pixel
    const QImage &source = m_levels[level];
    // The level's pixels that the tile shows, and two more about them, so
    // that smoothing reads at the tile's edge what it reads inside it.
    const QRect shown = QRect(QPoint(static_cast<int>(std::floor(inImage.left() / levelScale)) - 2,
                                     static_cast<int>(std::floor(inImage.top() / levelScale)) - 2),
                              QPoint(static_cast<int>(std::ceil(inImage.right() / levelScale)) + 2,
                                     static_cast<int>(std::ceil(inImage.bottom() / levelScale)) + 2))
                            .intersected(source.rect());
    if (!shown.isEmpty()) {
        // Qt scales 32-bit pixels by its fastest paths; an 8-bit level would
        // be converted pixel by pixel as it is read.
        const bool direct = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied;
        const QImage &part = direct ? source : LevelPart(source, shown);
        // In bands of rows: Qt hands a fill of more than a few dozen rows to
        // its pool of threads, and the hand-over costs more than the rows.
        // A band's clip lies on whole device pixels, so the tile is the one
        // a single fill would give.
        for (int band = 0; band < TileSize; band += ImageBand) {
            painter.save();
            painter.setClipRect(QRectF(0, band / ratio, TileSize / ratio, ImageBand / ratio));
            painter.translate(-from);
            painter.scale(m_zoom * levelScale, m_zoom * levelScale);
            // A reduced level is smoothed; at 1x and above pixels stay
            // square, so grain boundaries are seen as the camera saw them.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
            if (direct)
                painter.drawImage(QPointF(shown.topLeft()), source, QRectF(shown));
            else
                painter.drawImage(QPointF(shown.topLeft()), part, QRectF(QPointF(0, 0), QSizeF(shown.size())));
            // The boundaries' pixels stay square at every zoom: a smoothed
            // boundary would look wider than the one Suggest reads.
            if (level < m_boundaryLevels.size()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(QPointF(shown.topLeft()), m_boundaryLevels[level], QRectF(shown));
            }
            painter.restore();
        }
    }

    // Excluded areas, hatched so the image stays visible through them: the
    // operator's always, the ones found in the image with the boundaries.
    if (ShowsBoundaries())
        HatchAreas(painter, m_annotations, from, QColor(0x56, 0xB4, 0xE9), Qt::FDiagPattern);
    HatchAreas(painter, m_byHand, from, QColor(0xE6, 0x9F, 0x00), Qt::BDiagPattern);

    // A field wholly outside the tile is not drawn at all: at a high zoom
    // most of them are.
    const QVector<TOverlayField> seen = FieldsReaching(m_keptFields, keptReaches, inImage);
    const QVector<TOverlayField> current = FieldsReaching(m_currentFields, currentReaches, inImage);
    painter.translate(-from);
    painter.scale(m_zoom, m_zoom);
    DrawFields(painter, seen, 1 / m_zoom, TFieldParts::Whole, &m_sprites);
    // At a high zoom the pattern's long strokes cost more than all its
    // marks: they stay here, and a click draws only the marks anew.
    DrawFields(painter, current, 1 / m_zoom, TFieldParts::Patterns);
    return picture;
}

const QImage &TMicrographView::LevelPart(const QImage &level, const QRect &shown) const
{
    // Grown to the largest part asked for, never shrunk; a part is a tile's
    // worth of the level and two pixels about it.
    if (m_levelPart.width() < shown.width() || m_levelPart.height() < shown.height())
        m_levelPart = QImage(std::max(m_levelPart.width(), shown.width()), std::max(m_levelPart.height(), shown.height()),
                             QImage::Format_RGB32);
    if (level.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < shown.height(); ++y) {
            const uchar *in = level.constScanLine(shown.top() + y) + shown.left();
            auto *out = reinterpret_cast<QRgb *>(m_levelPart.scanLine(y));
            int x = 0;
#ifdef __SSE2__
            // Sixteen pixels at a time: each grey byte spread over red,
            // green and blue, opaque.
            const __m128i zero = _mm_setzero_si128();
            const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
            for (; x + 16 <= shown.width(); x += 16) {
                const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
                const __m128i halves[2] = {_mm_unpacklo_epi8(grey, zero), _mm_unpackhi_epi8(grey, zero)};
                for (int h = 0; h < 2; ++h) {
                    for (int q = 0; q < 2; ++q) {
                        const __m128i g = q == 0 ? _mm_unpacklo_epi16(halves[h], zero) : _mm_unpackhi_epi16(halves[h], zero);
                        const __m128i rgb = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 8 * h + 4 * q), _mm_or_si128(rgb, opaque));
                    }
                }
            }
#endif
            for (; x < shown.width(); ++x)
                out[x] = 0xff000000u | 0x010101u * in[x];
        }
    } else {
        const QImage converted = level.copy(shown).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            std::copy_n(converted.constScanLine(y), size_t(shown.width()) * 4, m_levelPart.scanLine(y));
    }
    return m_levelPart;
}

void TMicrographView::PaintOver(QPainter &painter, const QRect &area) const
{
    // The area being drawn lies over the kept fields, so that it is seen
    // whole while the operator drags it.
    if (m_drag == TDrag::Exclude && !m_drawnArea.isNull())
        HatchAreas(painter, {m_drawnArea.normalized()}, Origin() * m_zoom, QColor(0xE6, 0x9F, 0x00),
                   Qt::BDiagPattern);

    const QRectF inImage(ToImage(QPointF(area.topLeft())), ToImage(QPointF(area.bottomRight()) + QPointF(1, 1)));
    const QVector<TOverlayField> seen =
        FieldsReaching(m_currentFields, FieldReaches(m_currentFields, 1 / m_zoom), inImage);
    painter.save();
    painter.translate(-Origin() * m_zoom);
    painter.scale(m_zoom, m_zoom);
    DrawFields(painter, seen, 1 / m_zoom, TFieldParts::MarksAndNumbers, &m_sprites);
    painter.restore();

    if (!m_measureLine.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QLineF line(ToView(m_measureLine.p1()), ToView(m_measureLine.p2()));
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(line);
        painter.setPen(QPen(QColor(0x56, 0xB4, 0xE9), 2));
        painter.drawLine(line);
    }
    DrawScaleBar(painter, QRectF(rect()), m_umPerPixel / m_zoom);
}

void TMicrographView::HatchAreas(QPainter &painter, const QVector<QRectF> &rects, QPointF from,
                                 const QColor &colour, Qt::BrushStyle style) const
{
    // The outline's dashes are laid from the rectangle's corners in the
    // zoomed image, so that they line up across tiles.
    const QRectF visible = painter.transform().inverted().mapRect(QRectF(painter.viewport())).translated(from);
    for (const QRectF &r : rects) {
        const QRectF zoomed(r.topLeft() * m_zoom, r.bottomRight() * m_zoom);
        painter.fillRect(zoomed.translated(-from), QBrush(colour, style));
        const QVector<QLineF> sides{{zoomed.topLeft(), zoomed.topRight()},
                                    {zoomed.topRight(), zoomed.bottomRight()},
                                    {zoomed.bottomRight(), zoomed.bottomLeft()},
                                    {zoomed.bottomLeft(), zoomed.topLeft()}};
        painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(DashedLines(sides, 4, 2, visible.adjusted(-4, -4, 4, 4)).translated(-from));
    }
}

void TMicrographView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fitted)
        FitToView();
    else
        ClampOrigin();
}

void TMicrographView::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        ZoomBy(std::pow(WheelStep, notches), event->position());
    event->accept();
}

void TMicrographView::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_lastMouse = event->position();
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld)) {
        m_drag = TDrag::Pan;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton && m_excluding && !m_levels.isEmpty()) {
        m_drag = TDrag::Exclude;
        m_drawnArea = QRectF(ToImage(m_pressAt), ToImage(m_pressAt));
    } else if (event->button() == Qt::LeftButton && m_measuring && !m_levels.isEmpty()) {
        m_drag = TDrag::Measure;
        SetMeasureLine(QLineF(ToImage(m_pressAt), ToImage(m_pressAt)));
    } else if (event->button() == Qt::LeftButton) {
        m_drag = TDrag::Click;
    } else if (event->button() == Qt::RightButton && !m_levels.isEmpty()) {
        Q_EMIT RightClicked(ToImage(event->position()));
    }
    event->accept();
}

void TMicrographView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF now = event->position();
    switch (m_drag) {
    case TDrag::Pan:
        PanBy(now - m_lastMouse);
        break;
    case TDrag::Measure:
        SetMeasureLine(QLineF(m_measureLine.p1(), ToImage(now)));
        break;
    case TDrag::Exclude:
        m_drawnArea.setBottomRight(ToImage(now));
        update();
        break;
    case TDrag::Click:
        // A left drag that is not a click moves the image like any pan.
        if (QLineF(m_pressAt, now).length() > ClickSlop) {
            m_drag = TDrag::Pan;
            PanBy(now - m_pressAt);
        }
        break;
    case TDrag::None:
        break;
    }
    m_lastMouse = now;
}

void TMicrographView::mouseReleaseEvent(QMouseEvent *event)
{
    const TDrag drag = m_drag;
    m_drag = TDrag::None;
    setCursor(m_spaceHeld ? Qt::OpenHandCursor : m_measuring || m_excluding ? Qt::CrossCursor : Qt::ArrowCursor);
    if (drag == TDrag::Click && event->button() == Qt::LeftButton && !m_levels.isEmpty())
        Q_EMIT Clicked(ToImage(event->position()), event->modifiers());
    else if (drag == TDrag::Measure)
        Q_EMIT LineMeasured(m_measureLine);
    else if (drag == TDrag::Exclude) {
        m_drawnArea.setBottomRight(ToImage(event->position()));
        const QRectF area = m_drawnArea.normalized();
        m_drawnArea = QRectF();
        update();
        Q_EMIT AreaDrawn(area);
    }
    event->accept();
}

void TMicrographView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            m_spaceHeld = true;
            setCursor(Qt::OpenHandCursor);
        }
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomBy(WheelStep);
        break;
    case Qt::Key_Minus:
        ZoomBy(1 / WheelStep);
        break;
    case Qt::Key_0:
        FitToView();
        break;
    case Qt::Key_1:
        ActualSize();
        break;
    case Qt::Key_Left:
        PanBy(QPointF(ArrowStep, 0));
        break;
    case Qt::Key_Right:
        PanBy(QPointF(-ArrowStep, 0));
        break;
    case Qt::Key_Up:
        PanBy(QPointF(0, ArrowStep));
        break;
    case Qt::Key_Down:
        PanBy(QPointF(0, -ArrowStep));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT EnterPressed();
        break;
    case Qt::Key_Backspace:
        Q_EMIT BackspacePressed();
        break;
    case Qt::Key_S:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        Q_EMIT SuggestPressed();
        break;
    case Qt::Key_Escape:
        Q_EMIT EscapePressed();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMicrographView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        setCursor(m_measuring || m_excluding ? Qt::CrossCursor : Qt::ArrowCursor);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TMicrographView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void TMicrographView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    Q_EMIT FileDropped(urls.first().toLocalFile());
}
