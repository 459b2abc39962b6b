/*
 * Holds the text helpers both report writers share: the bounds-checked count lookup, the last
 * filled row and the comment test that shape the table and session lines, and the locale-bound
 * date, time and count texts. It also holds the fixed texts and line builder of the micrograph
 * section. The reader in reportreader.cpp accepts only what these functions write, so a text
 * changed here changes what it accepts.
 */
#include "reports/reportdata.h"

#include "core/numfmt.h"
#include "core/texts.h"


QString TReportData::Count(int row) const
{
    // Row 0 and anything above RowTotal read as empty instead of indexing past the array.
    if (row < 1 || row > TSampleCounts::RowTotal)
        return QString();
    return Counts[static_cast<size_t>(row - 1)];
}

int TReportData::LastRow() const
{
    // The search runs down from the top and stops at row 2, so row 1 is returned whether or not it
    // holds a count.
    for (int row = TSampleCounts::RowTotal; row > 1; --row) {
        if (!Counts[static_cast<size_t>(row - 1)].isEmpty())
            return row;
    }
    return 1;
}

bool TReportData::HasComments() const
{
    for (const QString &line : Comments) {
        if (!line.isEmpty())
            return true;
    }
    return false;
}

void SetPanelTexts(TReportData &data, const TMeasurementSettings &settings,
                   const TInterceptResults &results)
{
    data.Settings = SettingsTexts(settings, data.Locale);
    data.Results = ResultTexts(results, data.Locale, settings.Method);
    data.StatisticsLine = StatisticsSettingText(settings, data.Locale);
    data.Method = settings.Method;
    data.MethodLine = MethodSettingText(settings);
}

QString ReportDateText(const QDateTime &time, const QLocale &locale)
{
    return locale.toString(time.date(), QLocale::ShortFormat);
}

QString ReportTimeText(const QDateTime &time, const QLocale &locale)
{
    return LongTimeText(time.time(), locale);
}

bool ReportCountText(const QString &cell, const QLocale &locale, QString *text)
{
    double value = 0;
    if (!TextToFloat(cell, locale, &value))
        return false;
    // Eighteen significant digits are all a double can hold, so a count is
    // never cut to fewer; halves round away from zero like every other
    // number the program writes.
    *text = FormatFixed(value, 18, 1, QLocale::c());
    return true;
}


const QStringList &CalibrationSourceTexts()
{
    // The order is fixed: CalibrationSourceText picks these texts by position, 0 to 3.
    static const QStringList texts{QStringLiteral("typed"), QStringLiteral("measured on the scale bar"),
                                   QStringLiteral("read from the file"), QStringLiteral("not recorded")};
    return texts;
}

QString UnknownHashText()
{
    return QStringLiteral("not known: the file changed after it was counted on");
}

QStringList ProvenanceLines(const TMicrographProvenance &provenance)
{
    QStringList lines;
    for (const TProvenanceImage &image : provenance.Images) {
        // Image lines are indented two blanks and field lines four; PrintItems tells the two apart
        // by the four-blank indent.
        lines << QStringLiteral("  Image: ") + image.File
              << QStringLiteral("  SHA-256: ") + image.Sha256
              << QStringLiteral("  Calibration: %1 \u00b5m/px, %2").arg(image.Calibration, image.CalibrationSource)
              << QStringLiteral("  Fields: %1").arg(image.Fields.size());
        for (const TProvenanceField &field : image.Fields)
            lines << QStringLiteral("    Row %1: %2, seed %3").arg(field.Row).arg(field.PatternKind, field.Seed);
    }
    return lines;
}
