// Where the session chart lies in the window's client area, in pixels: x to the right and y down
// from the area's top-left corner; a rectangle runs from its left and top edges to its right and
// bottom edges, which are excluded. The plot's right edge follows the width of the client area;
// everything else stands here, once. No Qt: the state record keeps the chart's top too.
#pragma once

namespace stillpoint {

struct ChartGeometry {
    // The plot: background, outline and grid. Value 0 lies on `bottom`, each unit of value
    // `levelScale` pixels higher; the value grid has `gridRows` rows every `gridRowStep` pixels below
    // the top outline.
    int plotLeft = 30;
    int top = 274;
    int bottom = 474;
    int plotRightMargin = 30;  // from the plot's right edge to the client area's right edge
    int gridRows = 9;
    int gridRowStep = 20;

    // The white frame cleared around the plot before each drawing: from one row above the plot down
    // to `frameBottom` (the time labels), from `frameLeft` to the client area's right edge.
    int frameLeft = 1;
    int frameBottom = 494;

    // Value labels end at x `valueLabelRight`, `digitWidth` pixels a digit, with their top
    // `labelAboveValue` pixels above their value's row. Time labels have their top at
    // `timeLabelTop` and start `timeLabelShift` pixels left of their tick ("0" at the plot's left).
    int valueLabelRight = 26;
    int digitWidth = 8;
    int labelAboveValue = 7;
    int timeLabelTop = 476;
    int timeLabelShift = 6;

    // The legend: a square `legendSquareHeight` pixels high per shown series (its top is the
    // series' legendY), in the column from `legendLeft` to `legendRight` cleared from `legendTop` to
    // `legendBottom`.
    int legendLeft = 955;
    int legendRight = 962;
    int legendTop = 35;
    int legendBottom = 246;
    int legendSquareHeight = 11;

    // A strip left of the averaging box, cleared together with the legend.
    int stripLeft = 1233;
    int stripTop = 183;
    int stripRight = 1240;
    int stripBottom = 214;
};
inline constexpr ChartGeometry kChartGeometry{};

inline constexpr int kChartTop = kChartGeometry.top;
inline constexpr int kChartBottom = kChartGeometry.bottom;  // y of value 0
inline constexpr int kPlotLeft = kChartGeometry.plotLeft;

}  // namespace stillpoint
