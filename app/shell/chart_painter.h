// The session chart: plot, grid, value and time labels, the colour legend and one line per series,
// drawn from the histories in window client coordinates (origin top left, pixels).
//
// The painter is a plain function over a QPainter, so it draws onto the window's canvas as well as
// into an image in a test or a benchmark. It holds no lock and touches no widget: the caller serialises
// drawings (the chart lock) and acts on the result (switching the level series on, ending a session
// whose history is full, repainting what the drawing covered).
//
// Speed: the averaged full view takes one division per pixel column, and the series lines of a
// drawing into an image are stamped straight into it (line_stamps.h), with exactly the pixels
// QPainter would set; the chart test compares every view with QPainter drawing the same lines.
#pragma once

#include <array>
#include <cstdint>

#include <QColor>
#include <QPen>
#include <QRegion>

#include "chart_geometry.h"
#include "program_state.h"

class QPainter;

namespace stillpoint {

// The eleven series in drawing order; later series lie on top.
enum class ChartSeries : int {
    Distraction = 0,
    Sinking,
    Level,
    Delta,
    Theta,
    Alpha1,
    Alpha2,
    Beta1,
    Beta2,
    Gamma1,
    Gamma2,
};
inline constexpr int kChartSeriesCount = 11;

struct ChartSeriesStyle {
    QColor colour;
    int legendY;  // top of the series' square in the legend column (chart_geometry.h)
};
const ChartSeriesStyle& chartSeriesStyle(ChartSeries series);

// The 2-pixel pen of a series line.
QPen chartPen(const QColor& colour);

inline constexpr int kHistoryFullLimit = kHistoryLimit;  // a drawing past this index ends the session

// What one drawing reads. Histories are read while the event handler may write the next entry.
struct ChartInputs {
    int sampleIndex = 0;
    // The session already ended at its full history: a drawing past the limit shows it (the
    // histories hold more entries than the limit) instead of ending it again.
    bool historyEnded = false;
    bool window100s = false;
    bool chartHold = false;  // a full-view redraw: the whole session whatever window100s says
    bool algoInited = false;
    bool chartBinAverage = false;
    int levelScale = 1;  // 1: 0-200 scale, 2: 0-100 scale; also pixels per unit
    std::array<bool, kChartSeriesCount> shown{};
    std::array<const ByteHistory*, kChartSeriesCount> history{};
};

// The inputs of a drawing taken from the state record (level series by the current scale).
ChartInputs chartInputsFrom(const ProgramState& state);

enum class ChartOutcome {
    Drawn,          // the chart was drawn
    NothingToDraw,  // no second recorded yet
    HistoryFull,    // the history is full and the session not yet ended: nothing drawn, it must end
};

struct ChartResult {
    ChartOutcome outcome = ChartOutcome::NothingToDraw;
    bool levelSwitchedOn = false;  // no series was shown, so the level series was drawn and must be ticked
    bool windowMode = false;
    int chartSpan = 0;
    int plotRight = 0;
    int plotWidth = 0;
    QRegion covered;  // every pixel the drawing may have changed; empty when nothing was drawn
};

// Draws the chart for a client area `width` pixels wide.
ChartResult paintChart(QPainter& painter, int width, const ChartInputs& inputs);

// The seconds at which the time axis has a tick for a span, with the labelled ones flagged.
struct TimeTick {
    int second;
    bool labelled;
};
// Fills `out` (at most 128 ticks) and answers how many; ticks beyond the span are left out.
int timeTicks(int chartSpan, std::array<TimeTick, 128>& out);

}  // namespace stillpoint
