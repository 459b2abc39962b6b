/*
 * Builds the table of functions linked into this binary, with wrappers that forward to the map and
 * suggestion functions, plus FindAnnotations as it is.
 */
#include "imaging/suggest.h"
#include "imaging/suggestarea.h"
#include "imaging/suggestmodule.h"

namespace {

TBoundaryMap MakeMap(const QImage &image, const TSuggestOptions &options)
{
    return TBoundaryMap(image, options);
}

QImage BlackAndWhite(const TBoundaryMap &map)
{
    return map.BlackAndWhite();
}

QVector<TMark> Intercepts(const TBoundaryMap &map, const TTestPattern &pattern)
{
    return SuggestIntercepts(map, pattern);
}

TAreaSuggestion Grains(const TBoundaryMap &map, const TTestPattern &pattern, const QVector<QPointF> &marked)
{
    return SuggestGrains(map, pattern, marked);
}

} // namespace

const TSuggestFunctions &LinkedSuggestFunctions()
{
    // Built once, on the first call; the entries follow the field order of TSuggestFunctions, with
    // the version first.
    static const TSuggestFunctions table{TSuggestFunctions::CurrentVersion, MakeMap, BlackAndWhite, FindAnnotations,
                                         Intercepts, Grains};
    return table;
}
