#include "chart_painter.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QPainter>
#include <QPen>
#include <QLine>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QString>

#include "line_stamps.h"

namespace stillpoint {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kGrid(232, 232, 232);
const QColor kPlotFill(248, 248, 248);
const QColor kLevel100Mark(200, 200, 200);
const QColor kLabel(128, 128, 128);

const std::array<ChartSeriesStyle, kChartSeriesCount> kStyles{{
    {QColor(240, 160, 0), 195},    // Distraction
    {QColor(30, 50, 140), 215},    // Sinking
    {QColor(128, 0, 128), 235},    // Level
    {QColor(140, 45, 49), 35},     // Delta
    {QColor(132, 89, 161), 55},    // Theta
    {QColor(74, 138, 176), 75},    // Alpha1
    {QColor(114, 178, 236), 95},   // Alpha2
    {QColor(128, 145, 74), 115},   // Beta1
    {QColor(168, 185, 134), 135},  // Beta2
    {QColor(208, 155, 103), 155},  // Gamma1
    {QColor(248, 195, 109), 175},  // Gamma2
}};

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
// Answers the cell it covered.
QRect label(QPainter& p, int x, int y, const QString& text) {
    p.setPen(kLabel);
    const QRect box = p.fontMetrics().boundingRect(text);
    const QRect cell(x, y, box.width() + 1, p.fontMetrics().height());
    p.fillRect(cell, kWhite);
    p.drawText(cell, Qt::AlignLeft | Qt::AlignTop, text);
    return cell;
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
// integer mean of the run's values. The run of column c ends at the last q with q * plotWidth / span
// = c, found with one division per column.
void averagedPoints(const ByteHistory& h, int span, int plotWidth, int levelScale, std::vector<QPoint>& out) {
    int p = 1;
    while (p <= span) {
        const long long column = static_cast<long long>(p) * plotWidth / span;
        const int q = static_cast<int>(std::min<long long>(((column + 1) * span - 1) / plotWidth, span));
        unsigned sum = 0, sum1 = 0, sum2 = 0, sum3 = 0;  // four chains of additions run side by side
        int i = p;
        for (; i + 3 <= q; i += 4) {
            sum += h[i].load(std::memory_order_relaxed);
            sum1 += h[i + 1].load(std::memory_order_relaxed);
            sum2 += h[i + 2].load(std::memory_order_relaxed);
            sum3 += h[i + 3].load(std::memory_order_relaxed);
        }
        for (; i <= q; ++i) sum += h[i].load(std::memory_order_relaxed);
        sum += sum1 + sum2 + sum3;
        const int count = q - p + 1;
        out.emplace_back(static_cast<int>(column) + kPlotLeft,
                         pixelY(static_cast<int>(sum / static_cast<unsigned>(count)), levelScale));
        p = q + 1;
    }
}

// What a drawing covered, for the window to repaint only that.
class CoveredArea {
public:
    void add(const QRect& rect) { rects_.push_back(rect); }
    // Every point of a series line; the pen and its square caps reach two pixels around them.
    void addPoint(QPoint point) {
        lineLeft_ = std::min(lineLeft_, point.x());
        lineRight_ = std::max(lineRight_, point.x());
        lineTop_ = std::min(lineTop_, point.y());
        lineBottom_ = std::max(lineBottom_, point.y());
    }
    QRegion region() const {
        QRegion region;
        for (const QRect& rect : rects_) region += rect;
        if (lineLeft_ <= lineRight_) {
            region += QRect(QPoint(lineLeft_ - kPenReach, lineTop_ - kPenReach),
                            QPoint(lineRight_ + kPenReach, lineBottom_ + kPenReach));
        }
        return region;
    }

private:
    static constexpr int kPenReach = 3;
    std::vector<QRect> rects_;
    int lineLeft_ = INT_MAX, lineRight_ = INT_MIN, lineTop_ = INT_MAX, lineBottom_ = INT_MIN;
};

void windowPoints(const ByteHistory& h, int windowEnd, int plotWidth, int levelScale, std::vector<QPoint>& out) {
    const int p0 = std::max(windowEnd - 100, 1);
    for (int p = p0; p <= windowEnd; ++p) {
        const int slot = windowEnd < 100 ? p : p - windowEnd + 100;
        out.emplace_back(slot * plotWidth / 100 + kPlotLeft, pixelY(h[p].load(std::memory_order_relaxed), levelScale));
    }
}

constexpr const ChartGeometry& kGeometry = kChartGeometry;

// One drawing: the painter, the layout its parts are drawn by and what it has covered so far.
struct Drawing {
    QPainter& p;
    int levelScale;  // 1: 0-200 scale, 2: 0-100 scale; also pixels per unit
    bool windowMode;
    int span;  // seconds across the plot
    int plotRight;
    int plotWidth;
    CoveredArea covered;

    void fill(const QRect& rect, const QColor& colour) {
        p.fillRect(rect, colour);
        covered.add(rect);
    }
    void text(int x, int y, const QString& s) { covered.add(label(p, x, y, s)); }
    int timeX(int second) const {
        return static_cast<int>(static_cast<long long>(second) * plotWidth / span) + kPlotLeft;
    }
};

// The white frame around the plot, over what the previous drawing left there.
void clearFrame(Drawing& d) {
    const int above = kChartTop - 1;
    const int below = kChartBottom + 1;
    const int right = d.plotRight + kGeometry.plotRightMargin;
    d.fill(edges(kPlotLeft, above, d.plotRight + 1, kChartTop + 1), kWhite);
    d.fill(edges(kGeometry.frameLeft, above, kPlotLeft, below), kWhite);
    d.fill(edges(d.plotRight, above, right, below), kWhite);
    d.fill(edges(kPlotLeft, kChartBottom, right, kGeometry.frameBottom), kWhite);
}

// The plot's background with its outline, the value grid inside it and, on the 0-200 scale, the
// mark of level 100.
void drawPlot(Drawing& d) {
    const QRect plot = edges(kPlotLeft, kChartTop, d.plotRight, kChartBottom);
    d.fill(plot, kPlotFill);
    d.p.setPen(QPen(kGrid, 1));
    d.p.drawRect(plot.adjusted(0, 0, -1, -1));
    for (int k = 1; k <= kGeometry.gridRows; ++k) {
        const int y = kChartTop + kGeometry.gridRowStep * k;
        gridLine(d.p, QPoint(kPlotLeft, y), QPoint(d.plotRight, y), kGrid);
    }
    if (d.levelScale == 1) {
        const int y = pixelY(100, 1);
        gridLine(d.p, QPoint(kPlotLeft, y - 1), QPoint(d.plotRight, y + 1), kGrid);
        gridLine(d.p, QPoint(kPlotLeft, y), QPoint(d.plotRight, y), kLevel100Mark);
    }
}

// The values left of the plot, right-aligned beside their rows.
void drawValueLabels(Drawing& d) {
    static constexpr std::array<int, 6> kOn100Scale{0, 20, 40, 60, 80, 100};
    static constexpr std::array<int, 7> kOn200Scale{0, 40, 80, 100, 120, 160, 200};
    auto valueLabel = [&d](int value) {
        const QString text = QString::number(value);
        d.text(kGeometry.valueLabelRight - kGeometry.digitWidth * static_cast<int>(text.size()),
               pixelY(value, d.levelScale) - kGeometry.labelAboveValue, text);
    };
    if (d.levelScale == 2) {
        for (int value : kOn100Scale) valueLabel(value);
    } else {
        for (int value : kOn200Scale) valueLabel(value);
    }
}

// The time axis: "0" at the plot's left, the tick lines, then the labels over them.
void drawTimeAxis(Drawing& d) {
    d.text(kPlotLeft, kGeometry.timeLabelTop, QStringLiteral("0"));
    std::array<TimeTick, 128> ticks{};
    const int tickCount = timeTicks(d.span, ticks);
    for (int i = 0; i < tickCount; ++i) {
        const int x = d.timeX(ticks[i].second);
        gridLine(d.p, QPoint(x, kChartTop), QPoint(x, kChartBottom), kGrid);
    }
    for (int i = 0; i < tickCount; ++i) {
        if (!ticks[i].labelled) continue;
        d.text(d.timeX(ticks[i].second) - kGeometry.timeLabelShift, kGeometry.timeLabelTop,
               QString::number(ticks[i].second));
    }
}

// The legend column, before the squares of the shown series are drawn into it.
void clearLegend(Drawing& d) {
    d.fill(edges(kGeometry.legendLeft, kGeometry.legendTop, kGeometry.legendRight, kGeometry.legendBottom), kWhite);
    d.fill(edges(kGeometry.stripLeft, kGeometry.stripTop, kGeometry.stripRight, kGeometry.stripBottom), kWhite);
}

// The segments of one series' line in the drawing's view. Separate segments with square ends, never
// a polyline: a line's pixels do not depend on the lines beside it.
void seriesLines(const Drawing& d, const ByteHistory& h, int windowEnd, bool binAverage, std::vector<QPoint>& points,
                 std::vector<QLine>& lines) {
    points.clear();
    if (d.windowMode) {
        const int p0 = std::max(windowEnd - 100, 1);
        points.emplace_back(kPlotLeft + 1, pixelY(h[p0].load(std::memory_order_relaxed), d.levelScale));
        windowPoints(h, windowEnd, d.plotWidth, d.levelScale, points);
    } else {
        points.emplace_back(kPlotLeft + 1, pixelY(h[1].load(std::memory_order_relaxed), d.levelScale));
        if (binAverage) averagedPoints(h, d.span, d.plotWidth, d.levelScale, points);
    }
    lines.clear();
    if (!d.windowMode && !binAverage) {
        fullViewSegments(h, d.span, d.plotWidth, d.levelScale, points.front(), lines);
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) lines.emplace_back(points[i - 1], points[i]);
    }
}

// The legend square and the line of every shown series, in drawing order. The lines go straight
// into the image when the painter draws into one without anything that would change their pixels;
// otherwise through the painter.
void drawSeries(Drawing& d, const ChartInputs& in, const std::array<bool, kChartSeriesCount>& shown) {
    QImage* const image = stampableImage(d.p);
    std::vector<QPoint> points;
    std::vector<QLine> lines;
    std::vector<QLine> notStamped;
    points.reserve(static_cast<std::size_t>(std::min(d.span, 4 * (d.plotWidth + 2)) + 2));
    for (int s = 0; s < kChartSeriesCount; ++s) {
        if (!shown[s] || in.history[s] == nullptr) continue;
        const ChartSeriesStyle& style = kStyles[s];
        d.p.fillRect(edges(kGeometry.legendLeft, style.legendY, kGeometry.legendRight,
                           style.legendY + kGeometry.legendSquareHeight),
                     style.colour);
        seriesLines(d, *in.history[s], in.sampleIndex, in.chartBinAverage, points, lines);
        for (const QLine& line : lines) {
            d.covered.addPoint(line.p1());
            d.covered.addPoint(line.p2());
        }
        if (image != nullptr) {
            notStamped.clear();
            stampLines(*image, lines.data(), static_cast<int>(lines.size()), style.colour, notStamped);
            lines.swap(notStamped);
        }
        if (!lines.empty()) {
            d.p.setPen(chartPen(style.colour));
            d.p.drawLines(lines.data(), static_cast<int>(lines.size()));
        }
    }
}

}  // namespace

QPen chartPen(const QColor& colour) { return QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); }

const ChartSeriesStyle& chartSeriesStyle(ChartSeries series) { return kStyles[static_cast<std::size_t>(series)]; }

ChartInputs chartInputsFrom(const ProgramState& s) {
    ChartInputs in;
    in.sampleIndex = s.sampleIndex.load();
    in.historyEnded = s.historyEnded.load();
    in.window100s = s.window100s.load();
    in.chartHold = s.chartHold.load();
    in.algoInited = s.algoInited.load();
    in.chartBinAverage = s.chartBinAverage.load();
    in.levelScale = s.levelScale.load();
    auto set = [&in](ChartSeries series, bool shown, const ByteHistory& history) {
        in.shown[static_cast<std::size_t>(series)] = shown;
        in.history[static_cast<std::size_t>(series)] = &history;
    };
    set(ChartSeries::Distraction, s.showDistraction.load(), s.distractionHistory);
    set(ChartSeries::Sinking, s.showSinking.load(), s.sinkingHistory);
    set(ChartSeries::Level, s.showLevel.load(), in.levelScale == 2 ? s.level100History : s.level200History);
    for (std::size_t b = 0; b < kBandCount; ++b) {
        set(static_cast<ChartSeries>(static_cast<int>(ChartSeries::Delta) + static_cast<int>(b)), s.showBand[b].load(),
            s.bandHistory[b]);
    }
    return in;
}

int timeTicks(int chartSpan, std::array<TimeTick, 128>& out) {
    int n = 0;
    auto add = [&](int t, bool labelled) {
        if (t <= chartSpan && t >= 1 && n < static_cast<int>(out.size())) out[n++] = {t, labelled};
    };
    if (chartSpan < 1) return 0;
    if (chartSpan <= 9) {
        for (int t = 1; t <= 10; ++t) add(t, true);
        return n;
    }
    int digits = 0;
    int first = chartSpan;
    while (first >= 10) {
        first /= 10;
        ++digits;
    }
    ++digits;  // decimal digits of the span
    int unit = 1;
    for (int i = 0; i < digits - 2; ++i) unit *= 10;

    int labelStep, labelLast, gridFirst, gridStep, gridLast;
    if (first == 1) {
        labelStep = 2;
        labelLast = 20;
        gridFirst = 1;
        gridStep = 1;
        gridLast = 20;
    } else if (first == 2) {
        labelStep = 4;
        labelLast = 28;
        gridFirst = 1;
        gridStep = 1;
        gridLast = 30;
    } else if (first <= 4) {
        labelStep = 5;
        labelLast = 50;
        gridFirst = 1;
        gridStep = 1;
        gridLast = 50;
    } else {
        labelStep = 10;
        labelLast = 100;
        gridFirst = 5;
        gridStep = 5;
        gridLast = 100;
    }
    for (int k = gridFirst; k <= gridLast; k += gridStep) {
        const bool labelled = k % labelStep == 0 && k <= labelLast;
        add(unit * k, labelled);
    }
    return n;
}

ChartResult paintChart(QPainter& p, int width, const ChartInputs& in) {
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
    result.plotRight = width - kGeometry.plotRightMargin;
    result.plotWidth = result.plotRight - kPlotLeft;
    result.chartSpan = result.windowMode ? 100 : in.sampleIndex;

    // With every series off the level series is switched on.
    std::array<bool, kChartSeriesCount> shown = in.shown;
    if (std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) {
        shown[static_cast<std::size_t>(ChartSeries::Level)] = true;
        result.levelSwitchedOn = true;
    }

    Drawing d{p, in.levelScale == 2 ? 2 : 1, result.windowMode, result.chartSpan, result.plotRight, result.plotWidth,
              {}};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    clearFrame(d);
    drawPlot(d);
    drawValueLabels(d);
    drawTimeAxis(d);
    clearLegend(d);
    drawSeries(d, in, shown);
    p.restore();
    result.covered = d.covered.region();
    return result;
}

}  // namespace stillpoint
