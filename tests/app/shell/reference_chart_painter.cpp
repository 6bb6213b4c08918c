// The reference for the chart painter's pixels. The frame (plot, grid, labels, the cleared legend)
// is the painter's own drawing with no series, which the chart test checks on its own. Every series
// is drawn here straight from what its view shows, one QPainter line segment from each point to the
// next with the series pen, under a clip so that no line is stamped into the image:
//   window view    the last 100 seconds (all of them before second 100); second p lies in slot
//                  p - end + 100 (p before second 100) at x = slot * plotWidth / 100;
//   full view      every second i at x = i * plotWidth / span;
//   averaged view  one point per pixel column, at the integer mean of the seconds whose x falls in it;
// each line starting at the plot's left edge plus one at the value of the view's first second. None
// of the painter's shortcuts (merged columns, running sums, stamps) is used.
#include "reference_chart_painter.h"

#include <algorithm>
#include <vector>

#include <QPaintDevice>
#include <QPoint>
#include <QRect>

namespace stillpoint::shell_test::reference_chart {
namespace {

int yOf(const ByteHistory& h, int second, int levelScale) {
    return kChartBottom - h[second].load(std::memory_order_relaxed) * levelScale;
}

std::vector<QPoint> windowView(const ByteHistory& h, int end, int plotWidth, int levelScale) {
    const int first = std::max(end - 100, 1);
    std::vector<QPoint> points{{kPlotLeft + 1, yOf(h, first, levelScale)}};
    for (int p = first; p <= end; ++p) {
        const int slot = end < 100 ? p : p - end + 100;
        points.emplace_back(slot * plotWidth / 100 + kPlotLeft, yOf(h, p, levelScale));
    }
    return points;
}

int columnOf(int second, int span, int plotWidth) {
    return static_cast<int>(static_cast<long long>(second) * plotWidth / span) + kPlotLeft;
}

std::vector<QPoint> fullView(const ByteHistory& h, int span, int plotWidth, int levelScale) {
    std::vector<QPoint> points{{kPlotLeft + 1, yOf(h, 1, levelScale)}};
    for (int i = 1; i <= span; ++i) points.emplace_back(columnOf(i, span, plotWidth), yOf(h, i, levelScale));
    return points;
}

std::vector<QPoint> averagedView(const ByteHistory& h, int span, int plotWidth, int levelScale) {
    std::vector<QPoint> points{{kPlotLeft + 1, yOf(h, 1, levelScale)}};
    long long sum = 0;
    int count = 0;
    for (int i = 1; i <= span; ++i) {
        sum += h[i].load(std::memory_order_relaxed);
        ++count;
        const int x = columnOf(i, span, plotWidth);
        if (i == span || columnOf(i + 1, span, plotWidth) != x) {
            points.emplace_back(x, kChartBottom - static_cast<int>(sum / count) * levelScale);
            sum = 0;
            count = 0;
        }
    }
    return points;
}

}  // namespace

ChartResult paintChartReference(QPainter& p, int width, const ChartInputs& in) {
    p.save();
    p.setClipRect(QRect(0, 0, p.device()->width(), p.device()->height()));

    ChartInputs frameOnly = in;
    frameOnly.history.fill(nullptr);
    const ChartResult result = paintChart(p, width, frameOnly);
    if (result.outcome != ChartOutcome::Drawn) {
        p.restore();
        return result;
    }

    const ChartGeometry& g = kChartGeometry;
    const int levelScale = in.levelScale == 2 ? 2 : 1;
    std::array<bool, kChartSeriesCount> shown = in.shown;
    if (result.levelSwitchedOn) shown[static_cast<std::size_t>(ChartSeries::Level)] = true;
    for (int s = 0; s < kChartSeriesCount; ++s) {
        if (!shown[s] || in.history[s] == nullptr) continue;
        const ChartSeriesStyle& style = chartSeriesStyle(static_cast<ChartSeries>(s));
        p.fillRect(QRect(g.legendLeft, style.legendY, g.legendRight - g.legendLeft, g.legendSquareHeight),
                   style.colour);

        const ByteHistory& h = *in.history[s];
        const std::vector<QPoint> points =
            result.windowMode    ? windowView(h, in.sampleIndex, result.plotWidth, levelScale)
            : in.chartBinAverage ? averagedView(h, result.chartSpan, result.plotWidth, levelScale)
                                 : fullView(h, result.chartSpan, result.plotWidth, levelScale);
        p.setPen(chartPen(style.colour));
        for (std::size_t i = 1; i < points.size(); ++i) p.drawLine(points[i - 1], points[i]);
    }
    p.restore();
    return result;
}

}  // namespace stillpoint::shell_test::reference_chart
