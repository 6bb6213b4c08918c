// An independent reference for the chart painter's pixels, in the chart test and as the baseline of
// the chart benchmark: every series drawn by QPainter as the line its view is defined to be.
#pragma once

#include <QPainter>

#include "chart_painter.h"

namespace stillpoint::shell_test::reference_chart {

ChartResult paintChartReference(QPainter& painter, int width, const ChartInputs& inputs);

}  // namespace stillpoint::shell_test::reference_chart
