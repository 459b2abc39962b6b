#pragma once
// The arithmetic of the distribution graph, kept apart from the window so the
// fitting rules can be checked number by number without a window system.
// Lengths reach the graph in mm and are drawn in the unit that the results
// panel uses, chosen from the mean.

#include <QString>

// In the display unit.
namespace GraphFit {

// Bar k (1 to 7) stands over its own bin, [lo + (k - 1) w, lo + k w]: the
// lengths it counts lie under it. The last bin holds only the maximum and
// still reaches a whole width past it, to lo + 7 w.
struct TBarSpan
{
    long double Left;
    long double Right;
};
TBarSpan BarSpan(double lo, double w, int k);

// The current X range stays while the mean sits near half its span, its
// sixth is near one standard deviation and every bar fits inside it.
bool KeepXRange(double x0, double x1, double m, double s, double lo, double w);
// A range of six standard deviations from three below the mean, widened to
// hold every bar, never starting below 0 and never narrower than 2 units.
void FitXRange(double m, double s, double lo, double w, double *x0, double *x1);
// The first m - i*s (i = 3, 4, ...) at or left of x0, found without
// stepping: a deviation tiny against m - x0 would need billions of steps.
long double CurveStart(long double m, long double s, long double x0);
// The density axis's decimals for an axis top t, or `current` below 1.
int DensityDecimals(long double top, int current);

} // namespace GraphFit

// A length in mm in the display unit chosen from the mean.
double ScaleLength(double mm, double mean);
// The X axis's caption for that unit.
QString LengthAxisLabel(double mean);
// The normal density with mean m and standard deviation s, all in the
// display unit.
long double NormalDensity(long double x, long double m, long double s);
