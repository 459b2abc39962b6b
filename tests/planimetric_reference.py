#!/usr/bin/env python3
"""Expected panel texts of the planimetric method for tst_planimetric.

Computed from the formulas alone, without the program's code: each field's
N_A = (M^2 / A) * count (count + 1 for a rectangle) as an exact fraction, the
mean and the dispersion on those, Student's t from the regularized incomplete
beta function (mpmath, 40 digits) rather than from a quantile routine, and the
texts rounded half away from zero from the exact values. A row whose value
lies within a millionth of a last digit of a rounding boundary is refused, so
that no row rests on the last bit of a double. Run it and paste its output
into tst_planimetric.cpp.
"""

from fractions import Fraction
import math

import mpmath

mpmath.mp.dps = 40

K = {67: 1, 95: 2, 99: Fraction(257, 100), 99.9: 3}


def student_t(level, dof):
    """The two-sided quantile: P(|T| <= t) = 1 - I_{dof/(dof+t^2)}(dof/2, 1/2)."""
    target = mpmath.mpf(level) / 100

    def coverage(t):
        return 1 - mpmath.betainc(mpmath.mpf(dof) / 2, mpmath.mpf(1) / 2, 0, dof / (dof + t * t), regularized=True)

    lo, hi = mpmath.mpf(0), mpmath.mpf(1)
    while coverage(hi) < target:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if coverage(mid) < target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def fixed(value, decimals, precision=15):
    """F(precision, decimals) with "," groups of three and "." before the decimals."""
    if isinstance(value, Fraction):
        value = mp(value)
    value = mpmath.mpf(value)
    scaled = abs(value) * mpmath.mpf(10) ** decimals
    frac = scaled - mpmath.floor(scaled)
    # Distance from a tie, in last digits; a row this close would test
    # the double's last bit, not the formula.
    if abs(frac - mpmath.mpf(1) / 2) < mpmath.mpf("1e-6"):
        raise SystemExit(f"{value} is too close to a rounding boundary at {decimals} decimals")
    digits = int(mpmath.floor(scaled + mpmath.mpf(1) / 2))
    assert len(str(digits)) <= precision
    text = str(digits).rjust(decimals + 1, "0")
    whole, part = text[: len(text) - decimals], text[len(text) - decimals:]
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    out = ",".join(groups) + ("." + part if decimals else "")
    return ("-" + out) if value < 0 and digits != 0 else out


def decimals_for(value):
    for decimals, step in enumerate((100, 10, 1, Fraction(1, 10), Fraction(1, 100), Fraction(1, 1000))):
        if abs(value) >= step:
            return decimals
    return 6


def mp(fraction):
    return mpmath.mpf(fraction.numerator) / fraction.denominator


def fields_needed(n, mean, sd, level, target):
    for fields in range(n, 101):
        ra = student_t(level, fields - 1) * sd / (mpmath.sqrt(fields) * mean) * 100
        if ra <= target:
            return fields
    return 101


CASES = [
    # name, magnification, area mm^2, shape, level, mode, counts
    ("1984 per mm2, G 8.00", 200, 5000, "circle", 95, "classic", [248] * 5),
    ("16 per mm2, G 1.05", 100, 5000, "circle", 95, "classic", [8] * 5),
    ("rectangle corners", 100, 5000, "rectangle", 95, "classic", [49, 50.5, 47, 52, 48.5]),
    ("circle halves, classic 95", 240, 5000, "circle", 95, "classic", [52, 47.5, 61, 55, 43.5, 58, 50]),
    ("circle halves, classic 99", 240, 5000, "circle", 99, "classic", [52, 47.5, 61, 55, 43.5, 58, 50]),
    ("circle halves, e112 95", 240, 5000, "circle", 95, "e112", [52, 47.5, 61, 55, 43.5, 58, 50]),
    ("rectangle, e112 99.9", 400, 3000, "rectangle", 99.9, "e112", [41, 38.5, 45, 50, 36, 44.5]),
    ("coarse, G below 0", 10, 5000, "circle", 67, "classic", [50, 52, 47, 49.5, 51]),
    ("fine, groups", 1000, 5000, "circle", 95, "e112", [55, 61.5, 49, 58, 52.5, 60, 57, 53]),
    ("four fields, no dispersion", 100, 5000, "circle", 95, "classic", [50, 55, 45.5, 60]),
]

for name, mag, area, shape, level, mode, counts in CASES:
    extra = 1 if shape == "rectangle" else 0
    values = [Fraction(mag * mag, 1) / area * (Fraction(c).limit_denominator(2) + extra) for c in counts]
    n = len(values)
    mean = sum(values) / n
    d = decimals_for(mean)
    area_um2 = 1_000_000 / mean
    texts = [fixed(min(values), d) + " /mm\u00b2", fixed(max(values), d) + " /mm\u00b2",
             fixed(mean, d) + " /mm\u00b2", fixed(area_um2, decimals_for(area_um2)) + " \u00b5m\u00b2"]
    needed = 0
    if n >= 5:
        if mode == "classic":
            var = sum(v * v for v in values) / n - mean * mean
            sd = mpmath.sqrt(mp(var))
            se = sd / mpmath.sqrt(n)
            ci = mp(Fraction(K[level])) * se
        else:
            var = sum((v - mean) ** 2 for v in values) / (n - 1)
            sd = mpmath.sqrt(mp(var))
            se = sd / mpmath.sqrt(n)
            ci = student_t(level, n - 1) * se
            needed = fields_needed(n, mp(mean), sd, level, 10)
        g = mpmath.mpf("3.321928") * mpmath.log10(mp(mean)) - mpmath.mpf("2.954")
        texts += [fixed(sd, d) + " /mm\u00b2", fixed(se, d) + " /mm\u00b2", fixed(se / mp(mean) * 100, 2) + "%",
                  fixed(ci, d) + " /mm\u00b2", fixed(ci / mp(mean) * 100, 2) + "%", fixed(g, 2)]
    else:
        texts += [""] * 6
    counts_text = ", ".join(repr(float(c)) for c in counts)
    row = " << ".join(f'QStringLiteral("{t}")' for t in texts)
    print(f'QTest::newRow("{name}") << {mag}.0 << {area}.0 << {"true" if extra else "false"} << {float(level)!r} '
          f'<< {"true" if mode == "e112" else "false"} << QList<double>{{{counts_text}}}\n    << {row} << {needed};')
