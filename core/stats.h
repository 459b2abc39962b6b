#pragma once
// EvaluateCounts: the one recomputation of every result and the histogram
// from the whole count column. There is no incremental update.

#include "core/defs.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <stdexcept>

class TSampleCounts;

// Where an evaluation reports. The desktop program shows the row messages in
// an error box and refreshes its panels and graph in Finished; vorb-cli
// writes the messages to standard error.
struct TEvaluationHooks
{
    std::function<void(const QString &message)> RowMessage;
    // Runs at the end of every evaluation that did not fail: ShowResults, then
    // UpdateGraph. Whatever it throws goes back to EvaluateCounts' caller.
    std::function<void()> Finished;
};

extern TEvaluationHooks EvaluationHooks;

// The mean was zero or negative, so G has no logarithm to take. The record
// keeps what the evaluation wrote up to that point and Finished is not run.
class ECalculationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString Message() const { return QString::fromUtf8(what()); }
};

// The confidence multiplier k, chosen by exact equality; false for a level
// outside the table.
bool ConfidenceMultiplier(double level, long double *k);

// One field's value from its count, in extended precision and stored as a
// double: the intercept length TestLineLength / c / Magnification (divided in
// that order), or planimetric N_A = (M² / A) * c, with c + 1 for a rectangle.
// False when it cannot be computed (a zero count, magnification or area, a
// value beyond a double).
bool FieldValue(const TMeasurementSettings &settings, double count, double *value);

// G = 3.321928 log10(N_A) - 2.954, the planimetric grain size number.
long double PlanimetricGrainSize(double meanNA);

void EvaluateCounts(const TMeasurementSettings &settings, const TSampleCounts &counts,
                    TInterceptResults &results, TIntervalHistogram &histogram,
                    const TEvaluationHooks &hooks, const QLocale &locale = QLocale());

// The process-wide records, hooks and the default locale.
void EvaluateCounts();
