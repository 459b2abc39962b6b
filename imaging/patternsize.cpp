/*
 * Turns the fields counted so far into a proposed pattern size and the sentence the window shows
 * for it. ProposePatternSize adds up the mark weights and specimen lengths of the usable fields,
 * takes their ratio as crossings per millimetre, and solves for a magnification or a test line.
 * PatternSizeText only formats a proposal it is given.
 */
#include "imaging/patternsize.h"

#include <algorithm>
#include <cmath>

TPatternSizeProposal ProposePatternSize(const QVector<TField> &fields, const QVector<TFieldImage> &images,
                                        double testLineMm, double magnification, double target)
{
    TPatternSizeProposal out;
    double crossings = 0;
    double lengthMm = 0; // on the specimen
    for (const TField &field : fields) {
        // A field whose image index is out of range or uncalibrated adds nothing, and is not
        // counted in Fields.
        if (field.Image < 0 || field.Image >= images.size() || !IsCalibration(images[field.Image].UmPerPixel))
            continue;
        crossings += MarksTotal(field.Marks);
        // Image pixels times µm per pixel, over 1000, gives millimetres on the specimen.
        lengthMm += PatternLength(field.Pattern) * images[field.Image].UmPerPixel / 1000;
        ++out.Fields;
    }
    // The negated comparisons also turn away NaN values.
    if (out.Fields == 0 || !(crossings > 0) || !(lengthMm > 0) || !(testLineMm > 0) || !(magnification > 0))
        return out;
    out.Known = true;
    out.MeanPerField = crossings / out.Fields;
    out.CrossingsPerMm = crossings / lengthMm;
    // target = P_L · testLine / M, solved for M or for the test line.
    out.Magnification = std::max(1.0, std::round(out.CrossingsPerMm * testLineMm / target));
    out.TestLineMm = std::max(1.0, std::round(target * magnification / out.CrossingsPerMm));
    return out;
}

QString PatternSizeText(const TPatternSizeProposal &proposal, double testLineMm, double magnification,
                        const QLocale &locale)
{
    if (!proposal.Known)
        return QStringLiteral("No crossings counted yet: a pattern size is proposed once a field with crossings "
                              "has been entered.");
    const auto number = [&locale](double v, int decimals) { return locale.toString(v, 'f', decimals); };
    return QStringLiteral("%1 crossings per field so far (%2). For about %3 per field: magnification "
                          "\u00d7%4 with the %5 mm test line, or a %6 mm test line at \u00d7%7.")
        .arg(number(proposal.MeanPerField, 1),
             proposal.Fields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(proposal.Fields))
        .arg(number(TargetCrossingsPerField, 0), number(proposal.Magnification, 0), number(testLineMm, 0),
             number(proposal.TestLineMm, 0), number(magnification, 0));
}
