/*
 * Turns a trend series into drawing calls on the graph control. DrawTrendChart asks TrendChart for
 * the centre, the limits and the out-of-range flags. It then sizes the X axis to the number of
 * points and both Y axes to every value that will be drawn, before drawing the horizontal lines,
 * the joining line and one mark per point. Mark and Horizontal work in axis units, so they rely on
 * the axes being set first.
 */
#include "dialogs/trendchart.h"

#include "core/numfmt.h"
#include "platform/slggraph.h"

#include <algorithm>
#include <cmath>

namespace {

// A mark of half-size r pixels around a point, in axis units.
void Mark(TSLGgraph &g, double x, double y, bool cross)
{
    const TAxis &xa = g.XAxis();
    const TAxis &ya = g.YAxis();
    // Axis units per pixel, times 4: whatever the scale, the diamond reaches 4 pixels from the
    // point and the cross reaches 6.
    const double rx = 4 * xa.ScalePerDivision() / xa.DivisionWidth();
    const double ry = 4 * ya.ScalePerDivision() / ya.DivisionWidth();
    if (cross) {
        g.MoveScaledTo(float(x - 1.5 * rx), float(y - 1.5 * ry));
        g.LineScaledTo(float(x + 1.5 * rx), float(y + 1.5 * ry));
        g.MoveScaledTo(float(x - 1.5 * rx), float(y + 1.5 * ry));
        g.LineScaledTo(float(x + 1.5 * rx), float(y - 1.5 * ry));
        return;
    }
    g.MoveScaledTo(float(x - rx), float(y));
    g.LineScaledTo(float(x), float(y + ry));
    g.LineScaledTo(float(x + rx), float(y));
    g.LineScaledTo(float(x), float(y - ry));
    g.LineScaledTo(float(x - rx), float(y));
}

void Horizontal(TSLGgraph &g, double y, double xEnd, const QColor &color, Qt::PenStyle style)
{
    g.SetPenColor(color);
    g.SetPenStyle(style);
    g.MoveScaledTo(0, float(y));
    g.LineScaledTo(float(xEnd), float(y));
}

} // namespace

void DrawTrendChart(TSLGgraph &g, const TTrendSeries &series)
{
    const TControlChart chart = TrendChart(series);
    const int n = static_cast<int>(series.G.size());
    // X: the points 1 to n with room either side, in at most 10 divisions.
    const int xStep = std::max(1, (n + 1 + 9) / 10);
    TAxis &x = g.XAxis();
    x.SetOriginValue(0);
    x.SetScalePerDivision(xStep);
    x.SetNumberOfDivisions((n + 1 + xStep - 1) / xStep);
    // Spreads about 630 pixels over the divisions, but never less than 30 each; 9 divisions get 70
    // each.
    x.SetDivisionWidth(std::max(30, 630 / x.NumberOfDivisions()));
    x.SetNumberOfDecimals(0);
    x.SetAxisLabel(QStringLiteral("Measurement, in time order"));
    // Y: every point, limit and tolerance inside, on round steps.
    double lo = 0;
    double hi = 1;
    if (n > 0) {
        lo = *std::min_element(series.G.begin(), series.G.end());
        hi = *std::max_element(series.G.begin(), series.G.end());
    }
    for (const std::optional<double> &v :
         {chart.HasLimits ? std::optional<double>(chart.Lower) : std::nullopt,
          chart.HasLimits ? std::optional<double>(chart.Upper) : std::nullopt, series.SpecLow, series.SpecHigh}) {
        if (v && std::isfinite(*v)) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
    }
    // The 0.5 floor keeps a series of equal values from giving a zero span and so a zero step.
    const double span = std::max(hi - lo, 0.5);
    double step = std::pow(10.0, std::floor(std::log10(span / 10)));
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // Takes the first of 1, 2, 2.5, 5 and 10 times the power of ten whose 10 divisions hold
        // the span plus 10%. A span of 3 gives a base of 0.1: 33, 16.5 and 13.2 fail before 5
        // gives 6.6, so the step is 0.5.
        if (span * 1.1 / (f * std::pow(10.0, std::floor(std::log10(span / 10)))) <= 10) {
            step = f * std::pow(10.0, std::floor(std::log10(span / 10)));
            break;
        }
    }
    // Starts on a whole step at least 5% of the span below the lowest value. A low of 7.2 with
    // step 0.5 gives floor(7.05 / 0.5) = 14, so the axis runs from 7.0 to 12.0.
    const double origin = std::floor((lo - span * 0.05) / step) * step;
    for (TAxis *y : {&g.YAxis(), &g.YAxis2()}) {
        y->SetOriginValue(origin);
        y->SetScalePerDivision(step);
        y->SetNumberOfDivisions(10);
        y->SetDivisionWidth(33);
        y->SetNumberOfDecimals(step < 0.1 ? 2 : 1);
    }
    g.YAxis().SetAxisLabel(QStringLiteral("ASTM Grain Size G"));
    g.YAxis2().SetAxisLabel(QString());
    g.SetTitle(series.Specimen);
    g.SetUseSecondYAxis(false);
    g.Refresh();

    const double xEnd = x.EndValue();
    if (n > 0)
        Horizontal(g, chart.Centre, xEnd, QColor(0, 128, 0), Qt::SolidLine);
    if (chart.HasLimits) {
        Horizontal(g, chart.Lower, xEnd, Qt::red, Qt::DashLine);
        Horizontal(g, chart.Upper, xEnd, Qt::red, Qt::DashLine);
    }
    for (const std::optional<double> &limit : {series.SpecLow, series.SpecHigh}) {
        if (limit)
            Horizontal(g, *limit, xEnd, Qt::blue, Qt::DashDotLine);
    }
    g.SetPenStyle(Qt::SolidLine);
    g.SetPenColor(Qt::black);
    for (int i = 0; i < n; ++i) {
        if (i == 0)
            g.MoveScaledTo(1, float(series.G[0]));
        else
            g.LineScaledTo(float(i + 1), float(series.G[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Either flag makes the mark a red, heavier cross; any other point gets a black diamond.
        const bool outside = chart.OutOfControl[k] || chart.OutOfTolerance[k];
        g.SetPenColor(outside ? Qt::red : Qt::black);
        g.SetPenWidth(outside ? 2 : 1);
        Mark(g, i + 1, series.G[k], outside);
    }
    g.SetPenWidth(1);
    g.SetPenColor(Qt::black);
}
