#pragma once
// Suggested intercepts: the boundary crossings read from the image along a
// field's test pattern, offered to the operator as marks to accept or undo.
// Only the pattern is sampled, never the whole image, so a suggestion costs
// the same on a 24-megapixel image as on a small one.
//
// The image may be 8-bit grey, 16-bit grey (Format_Grayscale16), RGB or any
// other QImage format; colour is read as its grey value. How the crossings
// are found is explained at the top of suggest.cpp.

#include "imaging/pattern.h"
#include "imaging/suggestoptions.h"

#include <QImage>
#include <QVector>

// Marks for the pattern in image pixels: weight 1 at each boundary crossing,
// 1.5 where the pattern runs through a triple junction too closely to tell
// whether it crosses one boundary there or two, and, for straight lines,
// weight 0.5 at each end that lies inside a grain rather than on a boundary.
// Circles have no ends. Marks come line by line
// (first end, crossings in order, last end) or circle by circle in order of
// angle from Centre + (Radius, 0). An empty image or pattern gives no marks.
QVector<TMark> SuggestIntercepts(const QImage &image, const TTestPattern &pattern,
                                 const TSuggestOptions &options = TSuggestOptions());
