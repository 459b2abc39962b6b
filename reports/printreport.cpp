/*
 * Lays the report out as a flat list of print items, each a text with a column in inches and a
 * line number, then turns that list into device dots and sends it to a print canvas. PrintItems
 * builds the whole layout first, so a count that does not convert stops the job before BeginDoc.
 * PrintReport then pages the items, setting the font only when size or weight changes, and
 * optionally places an SVG graph after the last line. PrintReportToPdf runs the same job into a
 * QPdfWriter over a memory buffer and writes the file only after the job succeeds.
 */
#include "reports/printreport.h"

#include "platform/printcanvas.h"
#include "core/savefile.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>

namespace {

// A comment line sits a quarter inch in from the captions; a count 0.75 inch
// right of its sample number; the four table groups 1.5 inches apart.
constexpr long double CommentColumn = 0.25L;
constexpr long double CountOffset = 0.75L;
constexpr long double GroupColumns[4] = {0.0L, 1.5L, 3.0L, 4.5L};

void Add(QVector<TPrintItem> &items, const QString &text, long double line, bool bold,
         long double column = 0, int pointSize = 10)
{
    items.append(TPrintItem{text, column, line, pointSize, bold});
}

} // namespace

int CommentShift(const TReportData &data)
{
    const int count = static_cast<int>(data.Comments.size());
    return data.HasComments() ? count : count - 1;
}

bool PrintItems(const TReportData &data, QVector<TPrintItem> *items)
{
    const TSettingsTexts &s = data.Settings;
    const TResultTexts &r = data.Results;
    QVector<TPrintItem> out;
    Add(out, QStringLiteral("Vorb's Method"), 1.8L, true, 0, 18);
    Add(out, QStringLiteral("Grain Size Measurement Using Vorb's Method"), 3.5L, true);
    Add(out, QStringLiteral("Version ") + QLatin1String(ProgramVersion), 4.5L, false);
    Add(out, QStringLiteral("SESSION"), 6, true);
    Add(out, QStringLiteral("Operator: ") + data.Operator, 7, false);
    Add(out, QStringLiteral("Specimen: ") + data.Specimen, 8, false);
    Add(out, QStringLiteral("Date: ") + ReportDateText(data.StartTime, data.Locale), 9, false);
    Add(out, QStringLiteral("Time: ") + ReportTimeText(data.StartTime, data.Locale), 10, false);
    if (data.HasComments()) {
        Add(out, QStringLiteral("Comments:"), 11, false);
        for (qsizetype i = 0; i < data.Comments.size(); ++i)
            Add(out, data.Comments.at(i), 12 + static_cast<long double>(i), false, CommentColumn);
    }

    // Only the lines from SETTINGS on move by the shift; the comment lines are numbered from 12
    // directly.
    const long double top = CommentShift(data);
    Add(out, QStringLiteral("SETTINGS"), top + 13, true);
    Add(out, QStringLiteral("Confidence Level: ") + s.CLLabel, top + 14, false);
    // E112 mode names its statistics under the level and moves the rest down
    // a line; a Classic page is laid out as it always was.
    const bool statistics = !data.StatisticsLine.isEmpty();
    if (statistics)
        Add(out, data.StatisticsLine, top + 15, false);
    // The planimetric method names itself on the next line and moves the
    // rest down; its results take as many lines as the intercept's.
    const bool planimetric = data.Method == TMeasurementMethod::Planimetric;
    // k grows by one for the statistics line and by one more for the method line, so every later
    // line moves with each optional line. An E112 planimetric report with a zero shift puts the
    // statistics on 15, the method on 16 and Magnification on 17.
    long double k = top + (statistics ? 1 : 0);
    if (!data.MethodLine.isEmpty()) {
        Add(out, data.MethodLine, k + 15, false);
        ++k;
    }
    Add(out, QStringLiteral("Magnification: ") + s.MagnificationLabel, k + 15, false);
    if (planimetric)
        Add(out, QStringLiteral("Test Area: ") + s.TestAreaLabel, k + 16, false);
    else
        Add(out, QStringLiteral("Test Line Length: ") + s.TestLineLabel, k + 16, false);
    Add(out, QStringLiteral("RESULTS"), k + 18, true);
    Add(out, QStringLiteral("Samples: ") + r.SamplesLabel, k + 19, false);
    if (planimetric) {
        Add(out, QStringLiteral("Grains Counted: ") + r.GrainsLabel, k + 20, false);
        Add(out, QStringLiteral("Mean N_A: ") + r.MeanNALabel, k + 21, false);
        Add(out, QStringLiteral("Mean Grain Area: ") + r.GrainAreaLabel, k + 22, false);
    } else {
        Add(out, QStringLiteral("Intercepts Counted: ") + r.InterceptsLabel, k + 20, false);
        Add(out, QStringLiteral("Total Test Line Length: ") + r.TotalTestLineLabel, k + 21, false);
        Add(out, QStringLiteral("Mean Lineal Intercept Length: ") + r.MeanLabel, k + 22, false);
    }
    Add(out, QStringLiteral("Standard Deviation: ") + r.SDevLabel, k + 23, false);
    Add(out, QStringLiteral("Standard Error: ") + r.SELabel, k + 24, false);
    Add(out, QStringLiteral("Relative Error: ") + r.RELabel, k + 25, false);
    Add(out, QStringLiteral("Confidence Interval: ") + r.CILabel, k + 26, false);
    Add(out, QStringLiteral("Relative Interval: ") + r.RCILabel, k + 27, false);
    Add(out, QStringLiteral("ASTM Grain Size: ") + r.ASTMGrainSizeLbl, k + 28, false);

    Add(out, QStringLiteral("DATA"), k + 30, true);
    // Each of the four table groups gets its own Sample and Count headings on the same line.
    for (long double column : GroupColumns) {
        Add(out, QStringLiteral("Sample"), k + 31, false, column);
        Add(out, QStringLiteral("Count"), k + 31, false, column + CountOffset);
    }

    // Down the first group, then down the next, as in the text report.
    const int last = data.LastRow();
    // Each group holds lineCount rows. If the last row is 10, there are 3 lines, and the groups
    // hold rows 1-3, 4-6, 7-9 and 10; slots past the last row print nothing.
    const int lineCount = (last + 3) / 4;
    for (int i = 1; i <= lineCount; ++i) {
        const long double line = k + 31 + i;
        for (int group = 0; group < 4; ++group) {
            const int row = group * lineCount + i;
            if (row > last)
                continue;
            const long double column = GroupColumns[group];
            // The sample number prints even when its cell is empty, so a gap in the counts shows
            // as a numbered row with no count.
            Add(out, QString::number(row).rightJustified(6), line, false, column);
            const QString cell = data.Count(row);
            if (cell.isEmpty())
                continue;
            QString count;
            // A cell that is not a number in data.Locale ends the whole layout with false, and
            // items is left as it was.
            if (!ReportCountText(cell, data.Locale, &count))
                return false;
            Add(out, count.rightJustified(6), line, false, column + CountOffset);
        }
    }
    if (!data.Micrograph.IsEmpty()) {
        // The section starts one blank line below the table's last line; line is pre-incremented,
        // so the first text sits directly under the heading.
        long double line = k + 31 + lineCount + 2;
        Add(out, QStringLiteral("MICROGRAPH"), line, true);
        // The text report's lines; a field's line stands indented under
        // its image's, as there.
        for (const QString &text : ProvenanceLines(data.Micrograph)) {
            // ProvenanceLines indents image lines by two blanks and field lines by four. The
            // blanks are trimmed here, and a four-blank line is placed a quarter inch in instead.
            const bool fieldLine = text.startsWith(QLatin1String("    "));
            Add(out, text.trimmed(), ++line, false, fieldLine ? 0.25L : 0);
        }
    }
    *items = out;
    return true;
}

int TPageGeometry::X(long double column) const
{
    // Column 0 sits 0.75 inch in, so at 600 ppi column 1.5 is at 600 × 2.25 = 1350 dots.
    return static_cast<int>(Ppi * (column + 0.75L));
}

int TPageGeometry::Y(long double line) const
{
    return static_cast<int>(LineHeight * (line + 1));
}

TPageGeometry PageGeometry(int ppi)
{
    TPageGeometry geometry;
    geometry.Ppi = ppi;
    geometry.LineHeight = static_cast<int>(ppi / 6.38L);
    return geometry;
}

TGraphPlacement PlaceGraph(const TPageGeometry &geometry, QSize printable, long double lastLine, QSize graph)
{
    TGraphPlacement placement;
    const int left = geometry.X(0);
    // At 600 ppi on a 4800-dot-wide area, left is 450 and the width is min(3600, 4350) = 3600. An
    // 800×600 graph is then 2700 dots tall, and a graph of zero width gets height 0.
    const int width = std::max(1, std::min(6 * geometry.Ppi, printable.width() - left));
    const int height = graph.width() > 0
                           ? static_cast<int>(static_cast<long double>(width) * graph.height() / graph.width())
                           : 0;
    // One blank line between the table and the graph, as between the
    // report's sections.
    int top = geometry.Y(lastLine + 2);
    if (top + height > printable.height()) {
        placement.NewPage = true;
        top = geometry.Y(0);
    }
    placement.Rect = QRect(left, top, width, height);
    return placement;
}

bool PrintReport(const TReportData &data, TPrintCanvas &canvas)
{
    return PrintReport(data, canvas, nullptr);
}

bool PrintReport(const TReportData &data, TPrintCanvas &canvas, const TReportGraph *graph)
{
    // Every count is converted before the job starts, so a bad one never
    // leaves a half-printed page in the printer.
    QVector<TPrintItem> items;
    if (!PrintItems(data, &items))
        return false;
    if (!canvas.BeginDoc())
        return false;

    const TPageGeometry geometry = PageGeometry(canvas.PixelsPerInch());
    const int pageHeight = canvas.PrintableSize().height();
    long double pageStart = 0; // the report line that is line 0 of this page
    bool pageEmpty = true;
    // The value -1 matches no real size or weight, so the first item always sets both on the
    // canvas.
    int pointSize = -1;
    int bold = -1;
    for (const TPrintItem &item : items) {
        // Lines are counted from the item that opened the page, so the gaps between items survive
        // a page break.
        long double line = item.Line - pageStart;
        // What starts a page stays there even if the page is too short for
        // it; a new page would be no taller.
        if (!pageEmpty && geometry.Y(line) + geometry.LineHeight > pageHeight) {
            if (!canvas.NewPage()) {
                // A failed page break aborts the job so the canvas is not left with a document
                // open.
                canvas.Abort();
                return false;
            }
            pageStart = item.Line;
            line = 0;
        }
        pageEmpty = false;
        if (item.PointSize != pointSize) {
            pointSize = item.PointSize;
            canvas.SetFontSize(pointSize);
        }
        if (int(item.Bold) != bold) {
            bold = item.Bold;
            canvas.SetBold(item.Bold);
        }
        canvas.TextOut(geometry.X(item.Column), geometry.Y(line), item.Text);
    }
    if (graph) {
        // lastLine is the last item's line on its current page, which is what PlaceGraph measures
        // from.
        const long double lastLine = items.isEmpty() ? 0 : items.constLast().Line - pageStart;
        const TGraphPlacement placement = PlaceGraph(geometry, canvas.PrintableSize(), lastLine, graph->Size);
        // Because of short-circuiting, DrawSvg runs only after any needed page break has
        // succeeded.
        if ((placement.NewPage && !canvas.NewPage()) || !canvas.DrawSvg(placement.Rect, graph->Svg)) {
            canvas.Abort();
            return false;
        }
    }
    return canvas.EndDoc();
}

bool PrintReportToPdf(const TReportData &data, const QString &path,
                      const std::function<void(QPdfWriter &)> &setup, const TReportGraph *graph)
{
    // Composed in memory, so that a failed job never reaches the file.
    QByteArray pdf;
    {
        // The buffer, writer and canvas end with this scope before the bytes in pdf reach
        // SaveFileWhole; a failed job returns before any file is touched.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setup(writer);
        TPainterPrintCanvas canvas(&writer);
        if (!PrintReport(data, canvas, graph))
            return false;
    }
    return SaveFileWhole(path, pdf);
}

namespace {

// The setup holds data by reference, so it must run while data is alive; both callers pass it
// straight into PrintReportToPdf, which calls it there.
std::function<void(QPdfWriter &)> DefaultPdfSetup(const TReportData &data)
{
    return [&data](QPdfWriter &writer) {
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Vorb's Method"));
        writer.setTitle(QStringLiteral("Vorb's Method"));
        const bool us = data.Locale.measurementSystem() == QLocale::ImperialUSSystem;
        writer.setPageSize(QPageSize(us ? QPageSize::Letter : QPageSize::A4));
    };
}

} // namespace

bool PrintReportToPdf(const TReportData &data, const QString &path)
{
    return PrintReportToPdf(data, path, DefaultPdfSetup(data));
}

bool PrintReportWithGraphToPdf(const TReportData &data, const TReportGraph &graph, const QString &path)
{
    return PrintReportToPdf(data, path, DefaultPdfSetup(data), &graph);
}
