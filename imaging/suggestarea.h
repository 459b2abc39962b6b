#pragma once
// Suggested grains on a test area (the planimetric count): every grain the
// boundary map shows inside a field's test circle or test rectangle, marked
// once, as marks to accept or undo like the suggested intercepts.
//
// A grain is a connected region of pixels that are not boundary, taken
// 4-connected so that a boundary one pixel wide on a diagonal still parts two
// grains. The map is read only around the pattern, so a field costs the same
// on a small image and a large one.

#include "imaging/boundarymap.h"
#include "imaging/pattern.h"
#include "imaging/suggestoptions.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>

struct TAreaSuggestion
{
    // One mark per grain, at the point of its part inside the area farthest
    // from its boundaries: weight 1 for a grain wholly inside, 0.5 for one
    // the outline cuts. A rectangle's four corner grains get no mark (the
    // evaluation counts them as a quarter each).
    QVector<TMark> Marks;
    // Grains with a part inside the area that touch an annotation or an
    // excluded rectangle: their extent is unknown, so they are left out; one
    // point inside the area for each, so that the window can show and name
    // them.
    QVector<QPointF> LeftOut;
    // Regions too small to be grains (see MinGrainPixels) that were dropped.
    int Specks = 0;
};

// A region of fewer pixels than this, counted inside the part of the map
// read, is a speck (a gap in a wide boundary or a pocket at a triple point),
// never a grain: max(MinGrainPixels, median wholly-inside grain / 25).
constexpr int MinGrainPixels = 12;
constexpr int SpeckFraction = 25;

// The marks for a test area on this map, leaving out the grains that hold a
// point of `marked` (grains the operator marked already). Test lines, a null
// map or a pattern off the map give nothing.
TAreaSuggestion SuggestGrains(const TBoundaryMap &map, const TTestPattern &pattern,
                              const QVector<QPointF> &marked = {});

// The part of an image of this size that SuggestGrains reads for the
// pattern: its bounds grown by a quarter of their size on every side (at
// least 8 pixels), so that a grain the outline cuts is seen whole enough to
// be marked once.
QRect GrainWindow(const TTestPattern &pattern, QSize image);

// The same with a map made for that window alone: for a caller with one
// field, since the map costs far more than the grains.
TAreaSuggestion SuggestGrains(const QImage &image, const TTestPattern &pattern,
                              const TSuggestOptions &options = TSuggestOptions(), const QVector<QPointF> &marked = {});
