#pragma once
// The same 100 counts for every benchmark: whole and half counts around 60,
// as a class would type them.

#include "core/samplecounts.h"

#include <QLocale>

inline QString BenchCountText(int row)
{
    const double count = 35 + (row * 37) % 61 + ((row % 3 == 0) ? 0.5 : 0.0);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count, 'g', 15);
}

inline void FillBenchCounts(TSampleCounts &counts)
{
    for (int row = 1; row <= TSampleCounts::RowTotal; ++row)
        counts.SetCount(row, BenchCountText(row));
}
