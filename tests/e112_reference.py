#!/usr/bin/env python3
"""Expected values for tst_e112, computed without Boost.

Student's t: the two-sided coverage P(|T| <= t) for integer degrees of freedom
has a closed form as a finite trigonometric series (odd and even degrees of
freedom differ); the quantile is found by bisection on it with 40-digit
arithmetic (mpmath). The sample statistics come from Python's statistics
module over exact fractions. Run it and paste its output into tst_e112.cpp.
"""

from fractions import Fraction
import statistics

import mpmath

mpmath.mp.dps = 40


def coverage(t, dof):
    """P(|T| <= t) for Student's t with an integer number of degrees of freedom."""
    theta = mpmath.atan(t / mpmath.sqrt(dof))
    c, s = mpmath.cos(theta), mpmath.sin(theta)
    if dof % 2 == 1:
        total, term = mpmath.mpf(0), c
        for k in range(1, (dof - 1) // 2 + 1):
            # c, 2/3 c^3, (2*4)/(3*5) c^5, ...
            if k > 1:
                term = term * (2 * k - 2) / (2 * k - 1) * c * c
            total += term
        return 2 / mpmath.pi * (theta + s * total)
    total, term = mpmath.mpf(1), mpmath.mpf(1)
    for k in range(1, dof // 2):
        term = term * (2 * k - 1) / (2 * k) * c * c
        total += term
    return s * total


def student_t(level, dof):
    target = mpmath.mpf(level) / 100
    lo, hi = mpmath.mpf(0), mpmath.mpf(1)
    while coverage(hi, dof) < target:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if coverage(mid, dof) < target:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def counts_for(n):
    if n == 5:
        return [40, 50, 50, 50, 80]
    return [40 + (37 * i) % 41 for i in range(1, n + 1)]


def fields_needed(n, mean, sd, level, target):
    for fields in range(n, 101):
        ra = student_t(level, fields - 1) * sd / (mpmath.sqrt(fields) * mean) * 100
        if ra <= target:
            return fields, ra
    return 101, None


print("// t quantiles")
for level, dof in [(95, 4), (95, 1), (67, 9), (99, 29), (99.9, 99), (90, 10), (90, 4), (50, 1), (99.99, 4)]:
    print(f'QTest::newRow("{level}%, {dof}") << {float(level)!r} << {dof} << {mpmath.nstr(student_t(level, dof), 20)}L;')

print("// evaluations: test line 100 mm, magnification 100, so each length is 1/count mm")
for n in (5, 6, 10, 30, 100):
    counts = counts_for(n)
    lengths = [Fraction(1, c) for c in counts]
    mean = statistics.mean(lengths)
    sd = mpmath.sqrt(mpmath.mpf(statistics.variance(lengths).numerator) / statistics.variance(lengths).denominator)
    se = sd / mpmath.sqrt(n)
    meanf = mpmath.mpf(mean.numerator) / mean.denominator
    for level in (67, 95, 99, 99.9):
        t = student_t(level, n - 1)
        ci = t * se
        needed, ra = fields_needed(n, meanf, sd, level, 10)
        # How far the deciding field count sits from the target, so that no
        # row rests on the last digit of a double.
        margin = "" if ra is None else f"  // margin {mpmath.nstr(10 - ra, 3)}"
        print(f'QTest::newRow("n {n}, {level}%") << {n} << {float(level)!r} << '
              f'{mpmath.nstr(sd, 17)} << {mpmath.nstr(se, 17)} << {mpmath.nstr(ci, 17)} << '
              f'{mpmath.nstr(se / meanf, 17)} << {mpmath.nstr(ci / meanf, 17)} << {needed};{margin}')

print("// fields needed with given estimates")
for n, mean, sd, level, target in [(5, 1, "0.05", 95, 10), (5, 1, "0.2", 95, 10), (10, 2, "0.5", 99, 5),
                                   (6, 1, "0.3", 67, 10), (30, 1, "0.4", 95, 10), (5, 1, "0.6", 99.9, 10)]:
    needed, ra = fields_needed(n, mpmath.mpf(mean), mpmath.mpf(sd), level, target)
    margin = "" if ra is None else f"  // margin {mpmath.nstr(target - ra, 3)}"
    print(f'QTest::newRow("n {n}, s/mean {sd}/{mean}, {level}%, target {target}") << {n} << {float(mean)!r} << {sd} << '
          f'{float(level)!r} << {float(target)!r} << {needed};{margin}')
