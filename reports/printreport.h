#pragma once
// The printed report: the text report's content placed line by line on the
// page. The layout is a plain list of texts with a column in inches and a line
// number; the geometry turns those into device dots for the printer's
// resolution, and PrintReport sends them to a canvas.

#include "reports/reportdata.h"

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

// One print job on the canvas. A line that would run past the bottom of the
// printable area goes on a new page at line 0, and the lines after it keep
// their distances to it. False on a bad count (before any job is started) or
// when the canvas fails; a job that fails part way is aborted.
bool PrintReport(const TReportData &data, TPrintCanvas &canvas);

// The report printed into a PDF file at 600 dpi on the locale's default paper
// (Letter where US measures are used, A4 elsewhere). The file is replaced
// only when the whole document was written. Needs a QGuiApplication, for the
// fonts.
bool PrintReportToPdf(const TReportData &data, const QString &path);

// The same with the writer's paper, resolution and title set by setup, for a
// printer the operator set up in the print dialog.
bool PrintReportToPdf(const TReportData &data, const QString &path,
                      const std::function<void(QPdfWriter &)> &setup);
