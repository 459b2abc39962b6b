#pragma once
// The operator's choices for suggested intercepts (suggest.h), apart from
// the image so that options can be read and kept without QtGui.

struct TSuggestOptions
{
    // Boundaries brighter than the grains (SEM and inverted images) instead
    // of dark boundaries on bright grains (etched, bright-field optical).
    bool BrightBoundaries = false;
    // 0..1. Higher finds fainter boundaries and risks false ones; the middle
    // suits ordinary micrographs.
    double Sensitivity = 0.5;
};

inline bool operator==(const TSuggestOptions &a, const TSuggestOptions &b)
{
    return a.BrightBoundaries == b.BrightBoundaries && a.Sensitivity == b.Sensitivity;
}

inline bool operator!=(const TSuggestOptions &a, const TSuggestOptions &b)
{
    return !(a == b);
}
