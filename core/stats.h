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

void EvaluateCounts(const TMeasurementSettings &settings, const TSampleCounts &counts,
                    TInterceptResults &results, TIntervalHistogram &histogram,
                    const TEvaluationHooks &hooks, const QLocale &locale = QLocale());

// The process-wide records, hooks and the default locale.
void EvaluateCounts();
