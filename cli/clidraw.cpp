// The drawing module of vorb-cli: see clidraw.h.

#include "cli/clidraw.h"

#include "dialogs/graphform.h"
#include "dialogs/trendchart.h"
#include "platform/slggraph.h"
#include "reports/printreport.h"

#include <QApplication>

namespace {

QCoreApplication *CreateApplication(int &argc, char **argv)
{
    // Returns a QApplication, which widgets and painting need, rather than a bare
    // QCoreApplication; the caller owns it.
    return new QApplication(argc, argv);
}

bool SaveGraph(const TInterceptResults &results, const TIntervalHistogram &histogram, TMeasurementMethod method,
               const QString &specimen, const QString &path, QString *error)
{
    // A fresh graph form for each call is reset with the specimen as its title before the single
    // evaluation is drawn.
    TGraphForm graph;
    graph.ResetGraph(specimen);
    graph.UpdateGraph(results, histogram, method);
    return graph.SavePicture(path, error);
}

bool PrintWithGraph(const TReportData &report, const TInterceptResults &results,
                    const TIntervalHistogram &histogram, const QString &path)
{
    TGraphForm graph;
    graph.ResetGraph(report.Specimen);
    graph.UpdateGraph(results, histogram, report.Method);
    // The graph's SVG drawing and its current size are handed to the PDF printer in place of the
    // window itself.
    const TReportGraph drawing{graph.SLGgraph1->SvgDrawing(), graph.SLGgraph1->size()};
    return PrintReportWithGraphToPdf(report, drawing, path);
}

bool SaveTrend(const TTrendSeries &series, const QString &path, QString *error)
{
    TSLGgraph graph;
    DrawTrendChart(graph, series);
    return graph.SavePicture(path, error);
}

// Fields are given by position, so this order must follow TCliDrawing's declaration; Version lets
// the loader refuse a mismatched table.
const TCliDrawing Drawing{TCliDrawing::CurrentVersion, CreateApplication, PrintReportToPdf, SaveGraph,
                          PrintWithGraph, SaveTrend};

} // namespace

extern "C" Q_DECL_EXPORT const TCliDrawing *VorbCliDrawing()
{
    // Returns the address of the module's static table, which stays valid as long as the module is
    // loaded.
    return &Drawing;
}
