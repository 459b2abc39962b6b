#include "core/graphfit.h"

#include "core/defs.h"
#include "core/numfmt.h"

#include <cmath>

namespace GraphFit {

TBarSpan BarSpan(double lo, double w, int k)
{
    const long double left = static_cast<long double>(lo) + (k - 1) * static_cast<long double>(w);
    return TBarSpan{left, left + w};
}

// The range keeps half a bin's room left of the first bar, as it always
// has; on the right it ends where the last bar ends.
bool KeepXRange(double x0, double x1, double m, double s, double lo, double w)
{
    // The first two tests divide by the mean and the deviation; without a
    // positive pair there is nothing to keep the range for.
    if (!(m > 0) || !(s > 0))
        return false;
    const long double span = static_cast<long double>(x1) - x0;
    // Half the span against the mean, not the range's midpoint: a range that
    // starts near 0 and reaches twice the mean is the one worth keeping.
    if (std::fabs(span / 2 - m) / m > 0.1L)
        return false;
    const long double sixth = std::fabs(span / 6 / s);
    if (sixth < 0.75L || sixth > 1.25L)
        return false;
    if (static_cast<long double>(lo) - static_cast<long double>(w) / 2 < x0)
        return false;
    if (BarSpan(lo, w, BinCountTotal).Right > x1)
        return false;
    return true;
}

void FitXRange(double m, double s, double lo, double w, double *x0, double *x1)
{
    long double left = static_cast<long double>(m) - 3 * static_cast<long double>(s);
    const long double firstBar = static_cast<long double>(lo) - static_cast<long double>(w) / 2;
    if (firstBar < left)
        left = firstBar;
    if (left < 0)
        left = 0;
    long double right = left + 6 * static_cast<long double>(s);
    const long double lastBar = BarSpan(lo, w, BinCountTotal).Right;
    if (lastBar > right)
        right = lastBar;
    if (right - left < 2) {
        left = static_cast<long double>(m) - 1;
        if (left < 0)
            left = 0;
        right = left + 2;
    }
    *x0 = static_cast<double>(left);
    *x1 = static_cast<double>(right);
}

long double CurveStart(long double m, long double s, long double x0)
{
    long double i = std::ceil((m - x0) / s);
    if (!(i >= 3))
        i = 3;
    // The quotient is rounded, so the i it gives can be one off either way.
    if (i > 3 && m - (i - 1) * s <= x0)
        i -= 1;
    long double start = m - i * s;
    if (start > x0)
        start = m - (i + 1) * s;
    // With i beyond 2^64 the next step no longer changes the product; the
    // axis start itself is then the first point at or left of it.
    if (start > x0)
        start = x0;
    return start;
}

int DensityDecimals(long double top, int current)
{
    if (top >= 100)
        return 0;
    if (top >= 10)
        return 1;
    if (top >= 1)
        return 2;
    return current;
}

} // namespace GraphFit

double ScaleLength(double mm, double mean)
{
    return static_cast<double>(ScaleToUnit(mm, LengthUnitFor(mean)));
}

QString LengthAxisLabel(double mean)
{
    switch (LengthUnitFor(mean)) {
    case TLengthUnit::Nanometre:
        return QStringLiteral("Mean Lineal Intercept, nanometers");
    case TLengthUnit::Micrometre:
        return QStringLiteral("Mean Lineal Intercept, microns");
    case TLengthUnit::Metre:
        return QStringLiteral("Mean Lineal Intercept, meters");
    case TLengthUnit::Millimetre:
        break;
    }
    return QStringLiteral("Mean Lineal Intercept, millimeters");
}

long double NormalDensity(long double x, long double m, long double s)
{
    constexpr long double TwoPi = 6.283185307179586476925286766559L;
    const long double z = (x - m) / s;
    return std::exp(-z * z / 2) / (s * std::sqrt(TwoPi));
}
