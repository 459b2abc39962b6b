#pragma once
// The pattern size that gives about the crossings per field E112 asks for,
// from what the fields counted so far show of this specimen: their total
// crossings over their total length on the specimen is the number of
// crossings per millimetre of test line, P_L. A field of true length L then
// holds about P_L · L crossings, and the true length is the test line over
// the magnification, so either may be changed to reach the target.
// Nothing here changes a setting; the operator decides.

#include "imaging/fields.h"

#include <QLocale>
#include <QString>
#include <QVector>

// E112 wants enough crossings per field that the count's own error stays
// small; about 50 is the usual aim.
constexpr double TargetCrossingsPerField = 50;

struct TPatternSizeProposal
{
    bool Known = false;          // some field counted some crossings
    int Fields = 0;
    double MeanPerField = 0;     // crossings per field so far
    double CrossingsPerMm = 0;   // P_L on the specimen
    // Keeping the test line, the magnification that gives the target; keeping
    // the magnification, the test line (mm on the image) that does. Rounded
    // to whole numbers, as the settings show them, and at least 1.
    double Magnification = 0;
    double TestLineMm = 0;
};

// From the kept fields and the calibrations of their images, for the
// measurement's test line and magnification.
TPatternSizeProposal ProposePatternSize(const QVector<TField> &fields, const QVector<TFieldImage> &images,
                                        double testLineMm, double magnification,
                                        double target = TargetCrossingsPerField);

// The proposal as the window shows it; a sentence saying why there is none
// when nothing was counted yet.
QString PatternSizeText(const TPatternSizeProposal &proposal, double testLineMm, double magnification,
                        const QLocale &locale = QLocale());
