#pragma once
// The field statistics laboratories report to ASTM E112: the sample standard
// deviation with n - 1, Student's t for the confidence interval, and how many
// fields a relative accuracy target still needs. Plain functions, so the
// evaluation and the tests call the same arithmetic.
//
// The classic statistics (divisor n, a fixed multiplier per level) stay in
// stats.cpp; these are used only when the measurement asks for them.

#include <cstddef>

// The grid holds 100 fields; a need beyond that is reported as one more.
constexpr int MaxFields = 100;
constexpr int FieldsBeyondGrid = MaxFields + 1;

// The two-sided Student t quantile for a confidence level in percent: the
// (1 + level/100)/2 quantile with the given degrees of freedom. NaN when the
// level is not inside (0, 100), the degrees of freedom are below 1, or the
// quantile does not fit a long double.
long double StudentT(double confidenceLevel, int degreesOfFreedom);

// sqrt(sum((x - mean)^2) / (count - 1)) by two passes in extended precision,
// with the first pass's rounding error corrected in the second, so that
// lengths with a large common part keep their spread. NaN for fewer than two
// values.
long double SampleStdDeviation(const double *values, std::size_t count);

// The relative accuracy in percent that `fields` fields would give with this
// mean and standard deviation: t(fields - 1) * s / (sqrt(fields) * mean) * 100,
// in extended precision and rounded to a double like every stored result, so
// that a target equal to it is met; infinity beyond a double. NaN where it
// cannot be computed (fewer than two fields, a level outside (0, 100), a mean
// that is not positive, a value that is not finite).
double RelativeAccuracy(int fields, double mean, double deviation, double confidenceLevel);

// The smallest field count N >= sampleCount whose RelativeAccuracy is at most
// targetPercent, taking the current mean and deviation as the estimates:
// sampleCount itself when the target is met already, FieldsBeyondGrid when
// even MaxFields fields would not meet it, and 0 when the question has no
// answer (fewer than two samples, a target that is not a positive number, or
// any of the inputs RelativeAccuracy refuses).
int FieldsNeeded(int sampleCount, double mean, double deviation, double confidenceLevel, double targetPercent);
