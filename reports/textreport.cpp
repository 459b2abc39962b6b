/*
 * Writes a TReportData as the plain-text report. ReportLines builds every line in a fixed order:
 * title, SESSION, SETTINGS, GRAIN SIZE, the DATA table and an optional MICROGRAPH section.
 * TextReportBytes joins the lines as UTF-8 with CR LF after each, and WriteReport and
 * SaveTextReport send those bytes to a device or a file. Any count cell that cannot be put into
 * report form makes the whole chain return false before anything is written.
 */
#include "reports/textreport.h"
#include "core/savefile.h"

#include <QIODevice>

namespace {

// The width of "  Comments: ", so continuation comment lines line up under the first one.
const QString CommentIndent(12, QLatin1Char(' '));
const QString SlotSeparator(4, QLatin1Char(' '));

} // namespace

// Row number right-aligned in 4 characters, count right-aligned in 10; rightJustified does not
// truncate, so a longer count widens the slot. Row 7 holding "61.5" gives "   7      61.5"; an
// empty row gives its number followed by 14 spaces.
bool FormatDataPair(const TReportData &data, int row, QString *slot)
{
    const QString number = QString::number(row).rightJustified(4);
    const QString cell = data.Count(row);
    if (cell.isEmpty()) {
        *slot = number + QString(14, QLatin1Char(' '));
        return true;
    }
    QString count;
    // The cell text, in data.Locale's syntax, must convert to the table's form; if it cannot, the
    // whole report fails.
    if (!ReportCountText(cell, data.Locale, &count))
        return false;
    *slot = number + count.rightJustified(10);
    return true;
}

bool ReportLines(const TReportData &data, QStringList *lines)
{
    const TSettingsTexts &s = data.Settings;
    const TResultTexts &r = data.Results;
    QStringList out;
    out << QStringLiteral("Vorb's Method")
        << QStringLiteral("Grain Size Measurement Using Vorb's Method")
        << QStringLiteral("Version ") + QLatin1String(ProgramVersion)
        << QString()
        << QStringLiteral("SESSION")
        << QStringLiteral("  Operator: ") + data.Operator
        << QStringLiteral("  Specimen: ") + data.Specimen
        << QStringLiteral("  Date: ") + ReportDateText(data.StartTime, data.Locale)
        << QStringLiteral("  Time: ") + ReportTimeText(data.StartTime, data.Locale);
    // Only the first comment line carries the label; the rest are indented by CommentIndent.
    if (data.HasComments()) {
        for (qsizetype i = 0; i < data.Comments.size(); ++i)
            out << (i == 0 ? QStringLiteral("  Comments: ") : CommentIndent) + data.Comments.at(i);
    }
    out << QString()
        << QStringLiteral("SETTINGS")
        << QStringLiteral("  Confidence Level: ") + s.CLLabel;
    // Only E112 mode names its statistics: a Classic report reads as it
    // always has.
    if (!data.StatisticsLine.isEmpty())
        out << QStringLiteral("  ") + data.StatisticsLine;
    if (!data.MethodLine.isEmpty())
        out << QStringLiteral("  ") + data.MethodLine;
    // The method decides between Test Area and Test Line, and between the grain lines and the
    // intercept lines, and it adds Mean Grain Area.
    const bool planimetric = data.Method == TMeasurementMethod::Planimetric;
    out << QStringLiteral("  Magnification: ") + s.MagnificationLabel;
    if (planimetric)
        out << QStringLiteral("  Test Area: ") + s.TestAreaLabel;
    else
        out << QStringLiteral("  Test Line: ") + s.TestLineLabel;
    out << QString()
        << QStringLiteral("GRAIN SIZE")
        << QStringLiteral("  Samples: ") + r.SamplesLabel
        << QStringLiteral("  Confidence Level: ") + s.CLLabel;
    if (planimetric) {
        out << QStringLiteral("  Total Grains: ") + r.GrainsLabel
            << QStringLiteral("  Mean N_A: ") + r.MeanNALabel;
    } else {
        out << QStringLiteral("  Total Intercepts: ") + r.InterceptsLabel
            << QStringLiteral("  Total Line Length: ") + r.TotalTestLineLabel
            << QStringLiteral("  Mean Lineal Intercept Length: ") + r.MeanLabel;
    }
    out << QStringLiteral("  Standard Deviation: ") + r.SDevLabel
        << QStringLiteral("  Standard Error: ") + r.SELabel
        << QStringLiteral("  Relative Error: ") + r.RELabel
        << QStringLiteral("  Confidence Interval: ") + r.CILabel
        << QStringLiteral("  Relative Interval: ") + r.RCILabel;
    if (planimetric)
        out << QStringLiteral("  Mean Grain Area: ") + r.GrainAreaLabel;
    out << QStringLiteral("  ASTM Grain Size: ") + r.ASTMGrainSizeLbl
        << QString()
        << QStringLiteral("DATA")
        << QStringLiteral("Sample   Count    ").repeated(3) + QStringLiteral("Sample   Count");

    // The table runs down the first column, then down the next, so that the
    // samples read in order column by column.
    const int last = data.LastRow();
    const int lineCount = (last + 3) / 4;
    for (int i = 1; i <= lineCount; ++i) {
        QString line;
        for (int column = 0; column < 4; ++column) {
            if (column > 0)
                line += SlotSeparator;
            const int row = column * lineCount + i;
            if (row > last)
                continue;
            QString slot;
            if (!FormatDataPair(data, row, &slot))
                return false;
            line += slot;
        }
        out << line;
    }
    // Only a measurement counted on micrographs has this section, so a
    // report of typed counts reads as it always has.
    if (!data.Micrograph.IsEmpty())
        out << QString() << QStringLiteral("MICROGRAPH") << ProvenanceLines(data.Micrograph);
    *lines = out;
    return true;
}

bool TextReportBytes(const TReportData &data, QByteArray *bytes)
{
    QStringList lines;
    if (!ReportLines(data, &lines))
        return false;
    QByteArray out;
    for (const QString &line : lines) {
        // Every line, including the last, ends in CR LF.
        out += line.toUtf8();
        out += "\r\n";
    }
    *bytes = out;
    return true;
}

bool WriteReport(QIODevice &file, const TReportData &data)
{
    QByteArray bytes;
    if (!TextReportBytes(data, &bytes))
        return false;
    // A short write counts as failure, just like a failed formatting.
    return file.write(bytes) == bytes.size();
}

bool SaveTextReport(const QString &path, const TReportData &data)
{
    QByteArray bytes;
    // The file is not touched when the bytes cannot be built, because the && stops first.
    return TextReportBytes(data, &bytes) && SaveFileWhole(path, bytes);
}
