#pragma once
// Suggested intercepts: the boundary crossings of a field's pattern, read
// from the image's boundary map (boundarymap.h), offered to the operator as
// marks to accept or undo. The map is made once per image; a field then
// costs only the walk along its pattern.
//
// How the crossings are found is explained at the top of suggest.cpp.

#include "imaging/boundarymap.h"
#include "imaging/pattern.h"
#include "imaging/suggestoptions.h"

#include <QImage>
#include <QVector>

// Marks for the pattern in image pixels: weight 1 at each boundary crossing
// and, for straight lines, weight 0.5 at an end that lies on a boundary
// (an end inside a grain crosses nothing and gets no mark). Circles have no
// ends. Marks come line by line (first end, crossings in order, last end) or
// circle by circle in order of angle from Centre + (Radius, 0). Nothing is
// marked on annotations or excluded rectangles. A null map or an empty
// pattern gives no marks.
QVector<TMark> SuggestIntercepts(const TBoundaryMap &map, const TTestPattern &pattern);

// The same with a map made for this pattern's neighbourhood alone: for a
// caller with one field, since the map costs far more than the walk.
QVector<TMark> SuggestIntercepts(const QImage &image, const TTestPattern &pattern,
                                 const TSuggestOptions &options = TSuggestOptions());
