#include "app/reportcommands.h"

#include "app/mainform.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "platform/printcanvas.h"
#include "core/defs.h"
#include "core/samplecounts.h"
#include "core/savefile.h"
#include "reports/csvreport.h"
#include "reports/printreport.h"
#include "reports/textreport.h"

#include <QPdfWriter>
#include <QPrinter>

namespace {

// A printer that prints to a PDF file writes it as the page is composed,
// truncating the file first, and never tells of a failed write (a full disk,
// /dev/full). The page is therefore composed in memory with the printer's own
// paper, margins and resolution, and the file replaced only when all of it
// was written.
TReportGraphSource &GraphSource()
{
    static TReportGraphSource source;
    return source;
}

TReportWrittenHook &WrittenHook()
{
    static TReportWrittenHook hook;
    return hook;
}

void TellWritten(const QString &path, TLogFileKind kind)
{
    if (WrittenHook())
        WrittenHook()(path, kind);
}

bool PrintToPdfFile(QPrinter &printer, const TReportData &data, const TReportGraph *graph)
{
    return PrintReportToPdf(data, printer.outputFileName(), [&printer](QPdfWriter &writer) {
        writer.setPdfVersion(printer.pdfVersion());
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
    }, graph);
}

bool SaveCsvReport(const QString &path, const TMicrographProvenance &micrograph)
{
    QByteArray bytes;
    return CsvReportBytes(MeasurementSettings, InterceptResults, SampleCounts(), QLocale(), &bytes, micrograph)
           && SaveFileWhole(path, bytes);
}

} // namespace

TSaveDialog &SaveDialog1()
{
    static TSaveDialog dialog = [] {
        TSaveDialog d;
        d.DefaultExt = QStringLiteral("txt");
        d.Filters = QStringList{QStringLiteral("Text (*.TXT)"), QStringLiteral("All files (*)"), CsvFilter()};
        d.OverwritePrompt = true;
        return d;
    }();
    return dialog;
}

TPrintDialog &PrintDialog1()
{
    // Made on first use, once the application object exists, and kept to the
    // end: a printer torn down after the application can hang on its spooler.
    static TPrintDialog *dialog = new TPrintDialog;
    return *dialog;
}

TReportData CollectReportData()
{
    TReportData data = ReportDataFromRecords(QLocale());
    if (!MainForm)
        return data;
    // The panels' texts as they stand, whatever made them.
    const TPanelTexts shown = MainForm->ShownTexts();
    data.Settings = shown.Settings;
    data.Results = shown.Results;
    return data;
}

QString SaveReportCommand(QWidget *parent, const TReportSource &collect)
{
    TSaveDialog &dialog = SaveDialog1();
    if (!dialog.Execute(parent))
        return QString();
    const QString path = dialog.FileName;
    const bool csv = dialog.SelectedFilter == CsvFilter()
                     || path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    const TReportData data = collect();
    if (!(csv ? SaveCsvReport(path, data.Micrograph) : SaveTextReport(path, data))) {
        Beep();
        MessageDlg(QStringLiteral("Unable to save the results as file ") + path, TMsgKind::Error);
        return QString();
    }
    TellWritten(path, csv ? TLogFileKind::Csv : TLogFileKind::Report);
    return csv ? QString() : path;
}

void PrintReportCommand(QWidget *parent, const TReportSource &collect)
{
    TPrintDialog &dialog = PrintDialog1();
    if (!dialog.Execute(parent))
        return;
    QPrinter &printer = dialog.Printer();
    printer.setDocName(QStringLiteral("Vorb's Method"));
    TReportGraph graph;
    const bool withGraph = dialog.IncludeGraph && GraphSource();
    if (withGraph)
        graph = GraphSource()();
    bool printed = false;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        printed = PrintToPdfFile(printer, collect(), withGraph ? &graph : nullptr);
        if (printed)
            TellWritten(printer.outputFileName(), TLogFileKind::Pdf);
    } else {
        TPainterPrintCanvas canvas(&printer);
        printed = PrintReport(collect(), canvas, withGraph ? &graph : nullptr);
    }
    if (!printed) {
        Beep();
        MessageDlg(QStringLiteral("Unable to print the results."), TMsgKind::Error);
    }
}

QString CsvFilter()
{
    return QStringLiteral("CSV (*.csv)");
}

TReportGraphSource SetReportGraphSource(TReportGraphSource source)
{
    TReportGraphSource old = std::move(GraphSource());
    GraphSource() = std::move(source);
    return old;
}

void SetReportWrittenHook(TReportWrittenHook hook)
{
    WrittenHook() = std::move(hook);
}
