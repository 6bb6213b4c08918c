// The chart painter as it was before it was made fast: the reference for the painter's pixels, in the
// chart test and as the baseline of the chart benchmark.
#pragma once

#include <QPainter>

#include "chart_painter.h"

namespace stillpoint::reference_chart {

ChartResult paintChartReference(QPainter& painter, int width, const ChartInputs& inputs);

}  // namespace stillpoint::reference_chart
