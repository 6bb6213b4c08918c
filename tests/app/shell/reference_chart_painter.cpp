// The chart painter as it was before the drawing was made fast, kept as the reference whose pixels the
// painter must reproduce exactly: frame, labels and legend drawn the same way, every series drawn with
// QPainter::drawLines (the full view as one segment per pixel column, which the chart test shows equal
// to a line through every second), the averaged full view summing every run of seconds per column.
#include "reference_chart_painter.h"

#include <algorithm>
#include <vector>

#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

namespace stillpoint::reference_chart {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kGrid(232, 232, 232);
const QColor kPlotFill(248, 248, 248);
const QColor kLevel100Mark(200, 200, 200);
const QColor kLabel(128, 128, 128);

// Rectangles are given as left, top, right, bottom with the right and bottom edges excluded.
QRect edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// A horizontal or slanted line from a to b; the end point itself is not drawn.
void gridLine(QPainter& p, QPoint a, QPoint b, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    if (a.y() == b.y()) {
        if (b.x() > a.x()) p.drawLine(a, QPoint(b.x() - 1, b.y()));
        return;
    }
    if (a.x() == b.x()) {
        if (b.y() > a.y()) p.drawLine(a, QPoint(a.x(), b.y() - 1));
        return;
    }
    p.drawLine(a, b);
}

// Text with its top-left corner at the point, on a white background like the window's labels.
void label(QPainter& p, int x, int y, const QString& text) {
    p.setPen(kLabel);
    const QRect box = p.fontMetrics().boundingRect(text);
    const QRect cell(x, y, box.width() + 1, p.fontMetrics().height());
    p.fillRect(cell, kWhite);
    p.drawText(cell, Qt::AlignLeft | Qt::AlignTop, text);
}

int pixelY(int value, int levelScale) { return kChartBottom - value * levelScale; }

// The segments of the full view without averaging: a line through every second. Seconds that share
// one pixel column only stroke that column between their lowest and highest value, so each column
// becomes one vertical segment plus the segment arriving from the previous column's last second;
// with square ends that covers exactly the pixels of the line through every second.
void fullViewSegments(const ByteHistory& h, int span, int plotWidth, int levelScale, QPoint start,
                      std::vector<QLine>& out) {
    QPoint previous = start;
    int p = 1;
    while (p <= span) {
        const int x = static_cast<int>(static_cast<long long>(p) * plotWidth / span) + kPlotLeft;
        // The last index that still falls in this column.
        const int nextX = x + 1 - kPlotLeft;
        int q = static_cast<int>((static_cast<long long>(nextX) * span + plotWidth - 1) / plotWidth) - 1;
        q = std::clamp(q, p, span);
        const int first = h[p].load(std::memory_order_relaxed);
        int lo = first, hi = first, last = first;
        for (int i = p + 1; i <= q; ++i) {
            last = h[i].load(std::memory_order_relaxed);
            lo = std::min(lo, last);
            hi = std::max(hi, last);
        }
        const QPoint firstPoint(x, pixelY(first, levelScale));
        out.emplace_back(previous, firstPoint);
        if (hi != lo) out.emplace_back(QPoint(x, pixelY(lo, levelScale)), QPoint(x, pixelY(hi, levelScale)));
        previous = QPoint(x, pixelY(last, levelScale));
        p = q + 1;
    }
}

// Full view with bin averaging: one point per pixel column at the last index of its run, at the
// integer mean of the run's values.
void averagedPoints(const ByteHistory& h, int span, int plotWidth, int levelScale, std::vector<QPoint>& out) {
    int p = 1;
    while (p <= span) {
        const int x = static_cast<int>(static_cast<long long>(p) * plotWidth / span) + kPlotLeft;
        long long sum = h[p].load(std::memory_order_relaxed);
        int count = 1;
        int q = p + 1;
        for (; q <= span; ++q) {
            const int xq = static_cast<int>(static_cast<long long>(q) * plotWidth / span) + kPlotLeft;
            if (xq != x) break;
            sum += h[q].load(std::memory_order_relaxed);
            ++count;
        }
        out.emplace_back(x, pixelY(static_cast<int>(sum / count), levelScale));
        p = q;
    }
}

void windowPoints(const ByteHistory& h, int windowEnd, int plotWidth, int levelScale, std::vector<QPoint>& out) {
    const int p0 = std::max(windowEnd - 100, 1);
    for (int p = p0; p <= windowEnd; ++p) {
        const int slot = windowEnd < 100 ? p : p - windowEnd + 100;
        out.emplace_back(slot * plotWidth / 100 + kPlotLeft, pixelY(h[p].load(std::memory_order_relaxed), levelScale));
    }
}

}  // namespace

ChartResult paintChartReference(QPainter& p, int width, const ChartInputs& in) {
    ChartResult result;
    result.windowMode = in.window100s && !in.chartHold && in.algoInited;
    if (in.sampleIndex > kHistoryFullLimit && !in.historyEnded) {
        result.outcome = ChartOutcome::HistoryFull;
        return result;
    }
    if (in.sampleIndex <= 0) {
        result.outcome = ChartOutcome::NothingToDraw;
        return result;
    }
    result.outcome = ChartOutcome::Drawn;
    const int levelScale = in.levelScale == 2 ? 2 : 1;
    const int plotRight = width - 30;
    const int plotWidth = width - 60;
    const int span = result.windowMode ? 100 : in.sampleIndex;
    const int windowEnd = in.sampleIndex;
    result.chartSpan = span;
    result.plotRight = plotRight;
    result.plotWidth = plotWidth;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);

    // Clear around the plot.
    p.fillRect(edges(30, 273, width - 29, 275), kWhite);
    p.fillRect(edges(1, 273, 30, 475), kWhite);
    p.fillRect(edges(plotRight, 273, plotRight + 30, 475), kWhite);
    p.fillRect(edges(30, 474, plotRight + 30, 494), kWhite);

    // Plot background with its outline.
    const QRect plot = edges(kPlotLeft, kChartTop, plotRight, kChartBottom);
    p.fillRect(plot, kPlotFill);
    p.setPen(QPen(kGrid, 1));
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Value grid, and on the 0-200 scale the mark of level 100.
    for (int k = 1; k <= 9; ++k) {
        gridLine(p, QPoint(kPlotLeft, kChartTop + 20 * k), QPoint(plotRight, kChartTop + 20 * k), kGrid);
    }
    if (levelScale == 1) {
        gridLine(p, QPoint(kPlotLeft, 373), QPoint(plotRight, 375), kGrid);
        gridLine(p, QPoint(kPlotLeft, 374), QPoint(plotRight, 374), kLevel100Mark);
    }

    // Value labels.
    if (levelScale == 2) {
        label(p, 18, 467, QStringLiteral("0"));
        label(p, 10, 427, QStringLiteral("20"));
        label(p, 10, 387, QStringLiteral("40"));
        label(p, 10, 347, QStringLiteral("60"));
        label(p, 10, 307, QStringLiteral("80"));
        label(p, 2, 267, QStringLiteral("100"));
    } else {
        label(p, 18, 467, QStringLiteral("0"));
        label(p, 10, 427, QStringLiteral("40"));
        label(p, 10, 387, QStringLiteral("80"));
        label(p, 2, 367, QStringLiteral("100"));
        label(p, 2, 347, QStringLiteral("120"));
        label(p, 2, 307, QStringLiteral("160"));
        label(p, 2, 267, QStringLiteral("200"));
    }

    // Time axis: grid lines first, then the labels over them.
    label(p, kPlotLeft, 476, QStringLiteral("0"));
    std::array<TimeTick, 128> ticks{};
    const int tickCount = timeTicks(span, ticks);
    for (int i = 0; i < tickCount; ++i) {
        const int x = static_cast<int>(static_cast<long long>(ticks[i].second) * plotWidth / span) + kPlotLeft;
        gridLine(p, QPoint(x, kChartTop), QPoint(x, kChartBottom), kGrid);
    }
    for (int i = 0; i < tickCount; ++i) {
        if (!ticks[i].labelled) continue;
        const int x = static_cast<int>(static_cast<long long>(ticks[i].second) * plotWidth / span) + kPlotLeft;
        label(p, x - 6, 476, QString::number(ticks[i].second));
    }

    // With every series off the level series is switched on.
    std::array<bool, kChartSeriesCount> shown = in.shown;
    if (std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) {
        shown[static_cast<std::size_t>(ChartSeries::Level)] = true;
        result.levelSwitchedOn = true;
    }

    // Legend.
    p.fillRect(edges(955, 35, 962, 246), kWhite);
    p.fillRect(edges(1233, 183, 1240, 214), kWhite);

    std::vector<QPoint> points;
    std::vector<QLine> lines;
    points.reserve(static_cast<std::size_t>(std::min(span, 4 * (plotWidth + 2)) + 2));
    for (int s = 0; s < kChartSeriesCount; ++s) {
        if (!shown[s] || in.history[s] == nullptr) continue;
        const ChartSeriesStyle& style = chartSeriesStyle(static_cast<ChartSeries>(s));
        p.fillRect(edges(955, style.legendY, 962, style.legendY + 11), style.colour);

        const ByteHistory& h = *in.history[s];
        points.clear();
        if (result.windowMode) {
            const int p0 = std::max(windowEnd - 100, 1);
            points.emplace_back(kPlotLeft + 1, pixelY(h[p0].load(std::memory_order_relaxed), levelScale));
            windowPoints(h, windowEnd, plotWidth, levelScale, points);
        } else {
            points.emplace_back(kPlotLeft + 1, pixelY(h[1].load(std::memory_order_relaxed), levelScale));
            if (in.chartBinAverage) averagedPoints(h, span, plotWidth, levelScale, points);
        }
        // Separate segments with square ends: the raster engine fills each one directly, where a
        // stroked polyline of thousands of points would be outlined as one path.
        lines.clear();
        if (!result.windowMode && !in.chartBinAverage) {
            fullViewSegments(h, span, plotWidth, levelScale, points.front(), lines);
        } else {
            for (std::size_t i = 1; i < points.size(); ++i) lines.emplace_back(points[i - 1], points[i]);
        }
        p.setPen(chartPen(style.colour));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    p.restore();
    return result;
}

}  // namespace stillpoint::reference_chart
