#pragma once
// The boundary map, the suggestions and the annotation finder behind one
// table of functions. Their image filters bring OpenCV, which at start-up
// loads its own maths and thread libraries and costs the program more memory
// than its whole main window; the desktop program therefore opens them as a
// module (vorb-suggest.so) the first time an image is opened, and starts
// without them.
//
// The module holds no measurement record and keeps nothing between calls:
// everything it works on is handed over.
//
// The loader (TSuggestModule) is made by whoever owns the counting session
// and handed to it; tests and tools that link the functions hand over the
// linked table (LinkedSuggestFunctions, in vorb_suggest) instead.

#include "imaging/boundarymap.h"
#include "imaging/pattern.h"
#include "imaging/suggestarea.h"
#include "imaging/suggestoptions.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

struct TSuggestFunctions
{
    // Bumped whenever this table or a type it passes changes, so that a
    // module left over from another build is refused instead of called
    // wrongly.
    static constexpr int CurrentVersion = 1;
    int Version;

    // The whole image's map (see TBoundaryMap).
    TBoundaryMap (*MakeMap)(const QImage &image, const TSuggestOptions &options);
    // White boundaries on black, the size of the image.
    QImage (*BlackAndWhite)(const TBoundaryMap &map);
    QVector<QRectF> (*FindAnnotations)(const QImage &image);
    QVector<TMark> (*SuggestIntercepts)(const TBoundaryMap &map, const TTestPattern &pattern);
    TAreaSuggestion (*SuggestGrains)(const TBoundaryMap &map, const TTestPattern &pattern,
                                     const QVector<QPointF> &marked);
};

// The module's one entry point, an extern "C" function of this name that
// returns the table.
#define VORB_SUGGEST_SYMBOL "VorbSuggest"

// The table of the functions linked into this binary. Defined in vorb_suggest
// alone: whatever calls it links OpenCV.
const TSuggestFunctions &LinkedSuggestFunctions();

class TSuggestModule
{
public:
    // Opens the module file at `path` on first use. A missing or broken
    // module leaves Functions() null and Error() saying why.
    explicit TSuggestModule(const QString &path);
    // The functions at hand, already linked.
    explicit TSuggestModule(const TSuggestFunctions &linked);
    TSuggestModule(const TSuggestModule &) = delete;
    TSuggestModule &operator=(const TSuggestModule &) = delete;

    // The table, loading the module the first time; null when it cannot be
    // had. A failed load is not tried again.
    const TSuggestFunctions *Functions();
    QString Error() const { return m_error; }
    // Whether the module was opened (or the table was at hand from the
    // start); for start-up's checks that nothing was loaded early.
    bool Loaded() const { return m_functions != nullptr; }

private:
    QString m_path;
    const TSuggestFunctions *m_functions = nullptr;
    bool m_tried = false;
    QString m_error;
};
