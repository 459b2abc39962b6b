#pragma once
// The trend chart: one specimen's G in time order as an individuals control
// chart (core/controlchart.h), drawn into the graph window's chart control so
// that the trend window and vorb-cli's drawing module show the same picture.
// Kept apart from the trend window so the module links no window's code.

#include "core/controlchart.h"

class TSLGgraph;

// Draws the chart of the series into the control: the points joined in
// order, the centre line, the ±3σ̂ limits dashed, the tolerance limits
// dash-dotted; points outside the limits or the tolerance get a cross.
void DrawTrendChart(TSLGgraph &graph, const TTrendSeries &series);
