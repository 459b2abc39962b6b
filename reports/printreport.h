#pragma once
// The printed report: the text report's content placed line by line on the
// page. The layout is a plain list of texts with a column in inches and a line
// number; the geometry turns those into device dots for the printer's
// resolution, and PrintReport sends them to a canvas.

#include "reports/reportdata.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class QPdfWriter;

class TPrintCanvas;

struct TPrintItem
{
    QString Text;
    long double Column = 0; // inches right of column 0
    long double Line = 0;
    int PointSize = 10;
    bool Bold = false;
};

// The layout of one report, in print order. False, and no items, when a count
// cell does not convert.
bool PrintItems(const TReportData &data, QVector<TPrintItem> *items);

// The line at which the comments end and the settings begin, less 13: the
// number of comment lines, or one less than that when none has text.
int CommentShift(const TReportData &data);

struct TPageGeometry
{
    int Ppi = 0;
    int LineHeight = 0; // about 6.38 lines per inch

    // Column 0 is 0.75 inch from the left of the printable area, line 0 one
    // line height below its top.
    int X(long double column) const;
    int Y(long double line) const;
};

TPageGeometry PageGeometry(int ppi);

// The distribution graph for the paper: the chart as an SVG drawing and its
// size on screen, whose proportions the paper keeps.
struct TReportGraph
{
    QByteArray Svg;
    QSize Size;
};

// Where the graph goes, in device dots: below the data when it fits on the
// data's last page, else at the top of a page of its own. Six inches wide
// from column 0, or narrower when the paper is, and as tall as the window's
// proportions make that.
struct TGraphPlacement
{
    bool NewPage = false;
    QRect Rect;
};
// lastLine: the data's last line on its page, counted as the geometry does.
TGraphPlacement PlaceGraph(const TPageGeometry &geometry, QSize printable, long double lastLine, QSize graph);

// One print job on the canvas. A line that would run past the bottom of the
// printable area goes on a new page at line 0, and the lines after it keep
// their distances to it. False on a bad count (before any job is started) or
// when the canvas fails; a job that fails part way is aborted.
bool PrintReport(const TReportData &data, TPrintCanvas &canvas);
// With the graph after the data (see PlaceGraph); null prints as above.
bool PrintReport(const TReportData &data, TPrintCanvas &canvas, const TReportGraph *graph);

// The report printed into a PDF file at 600 dpi on the locale's default paper
// (Letter where US measures are used, A4 elsewhere). The file is replaced
// only when the whole document was written. Needs a QGuiApplication, for the
// fonts.
bool PrintReportToPdf(const TReportData &data, const QString &path);

// The same with the writer's paper, resolution and title set by setup, for a
// printer the operator set up in the print dialog.
bool PrintReportToPdf(const TReportData &data, const QString &path,
                      const std::function<void(QPdfWriter &)> &setup, const TReportGraph *graph = nullptr);
// The default paper and resolution as above, with the graph.
bool PrintReportWithGraphToPdf(const TReportData &data, const TReportGraph &graph, const QString &path);
