#pragma once
// vorb-cli's drawn outputs, --pdf and --graph. They need QtWidgets,
// QtPrintSupport and QtSvg, and merely loading those libraries costs more
// than a whole --json run; so the drawing lives in a module of its own
// (vorb-cli-draw.so) that vorb-cli opens only when one of them is asked for.
//
// The module links the core's functions statically, but none of the
// measurement records: a copy of its own would hold zeros wherever vorb-cli's
// hold the measurement. Whatever it draws from is therefore handed over in
// the calls below (tst_cli checks that the module holds no record).

#include "core/controlchart.h"
#include "core/defs.h"

#include <QString>

class QCoreApplication;
struct TReportData;

struct TCliDrawing
{
    // Bumped whenever this table changes, so that a module left over from
    // another build is refused instead of called wrongly.
    static constexpr int CurrentVersion = 3;
    int Version;

    // The QApplication that fonts and painting need; argc must outlive it.
    QCoreApplication *(*CreateApplication)(int &argc, char **argv);
    // The printed report into a PDF file at 600 dpi.
    bool (*PrintReportToPdf)(const TReportData &report, const QString &path);
    // The graph window's picture after a new measurement (its title is the
    // specimen) and one evaluation, into a PNG or SVG file by the path's
    // extension. On failure returns false with the reason in *error.
    bool (*SaveGraph)(const TInterceptResults &results, const TIntervalHistogram &histogram,
                      TMeasurementMethod method, const QString &specimen, const QString &path, QString *error);
    // The printed report with that same graph after the data.
    bool (*PrintReportWithGraphToPdf)(const TReportData &report, const TInterceptResults &results,
                                      const TIntervalHistogram &histogram, const QString &path);
    // The trend window's control chart of G, into a PNG or SVG file.
    bool (*SaveTrend)(const TTrendSeries &series, const QString &path, QString *error);
};

// The module's one entry point, an extern "C" function of this name.
#define VORB_CLI_DRAWING_SYMBOL "VorbCliDrawing"
