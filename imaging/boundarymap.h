#pragma once
// The boundary map of a micrograph: which pixels lie on a grain boundary.
// Suggested intercepts are the places where a field's pattern crosses it, and
// the window draws it (Show Boundaries) so that the operator sees exactly
// what the suggestions read.
//
// It is made once per image (and per choice of bright or dark boundaries and
// sensitivity) by whoever shows or counts the image, and handed to
// SuggestIntercepts for every field; a field then costs only a walk along its
// pattern. How the map is found is explained at the top of boundarymap.cpp.
//
// Burned-in annotations (scale bars and their labels, an SEM data strip) are
// found while the map is made and left out of it, as are the rectangles the
// operator excludes by hand.

#include "imaging/suggestoptions.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <vector>

class TBoundaryMap
{
public:
    TBoundaryMap() = default;
    // The map of the whole image. A null image gives a null map.
    TBoundaryMap(const QImage &image, const TSuggestOptions &options);
    // The map of the part of the image inside `area` (clipped to it), in the
    // image's own coordinates, for a caller that needs one field only. Its
    // threshold comes from that part alone.
    TBoundaryMap(const QImage &image, const TSuggestOptions &options, const QRect &area);

    bool IsNull() const { return m_mask.isNull(); }
    QSize Size() const { return m_size; }
    const TSuggestOptions &Options() const { return m_options; }

    // A boundary pixel: on the map and on no annotation or excluded
    // rectangle. Outside the image nothing is.
    bool At(int x, int y) const
    {
        const int mx = x - m_area.x(), my = y - m_area.y();
        if (mx < 0 || my < 0 || mx >= m_mask.width() || my >= m_mask.height())
            return false;
        if (!((m_mask.constScanLine(my)[mx >> 3] >> (mx & 7)) & 1))
            return false;
        return !Excluded(QPointF(x + 0.5, y + 0.5));
    }
    // On an annotation or an excluded rectangle.
    bool Excluded(const QPointF &p) const;

    // The annotations found in the image, and the rectangles the operator
    // excluded (image pixels). Setting the excluded ones needs no new map.
    const QVector<QRectF> &Annotations() const { return m_annotations; }
    const QVector<QRectF> &Exclusions() const { return m_exclusions; }
    void SetExclusions(const QVector<QRectF> &rects) { m_exclusions = rects; }

    // The map as a picture of the image's size: boundary pixels in `colour`,
    // the rest (and everything excluded) transparent. ARGB32.
    QImage Picture(QRgb colour) const;
    // White boundaries on black, Grayscale8, for saving.
    QImage BlackAndWhite() const;

    // The ridge strength that counts as a boundary, in grey levels of an
    // 8-bit scale (for tests and benchmarks).
    double Threshold() const { return m_threshold; }

private:
    void build(const QImage &image, const QRect &area);
    void settleBlobs(const std::vector<QPoint> &blobs, const std::vector<char> &strong);

    QSize m_size;
    QRect m_area;
    QImage m_mask; // Format_MonoLSB, m_area's size; bit 1 = boundary
    QVector<QRectF> m_annotations;
    QVector<QRectF> m_exclusions;
    TSuggestOptions m_options;
    double m_threshold = 0;
};

// Annotations burned into a micrograph: rectangles holding solid uniform
// bars with the text around them, and a uniform strip along the top or bottom
// edge holding the microscope's data. Image pixels.
QVector<QRectF> FindAnnotations(const QImage &image);
