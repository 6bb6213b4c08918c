// The texts of the statistics panel: the per-second statistics texts, the level mean and maximum
// ("Shamatha: " row) and the band rows' control numbers. All run on the thread that calls them and
// only post copies of their texts.
#pragma once

#include <string>

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

// The three value fields of a band's row: relative amplitude, mean power, maximum power.
struct BandControls {
    int ratio;
    int power;
    int max;
};
BandControls bandControls(Band band);

// printf-style formatting into a std::string (texts here are short).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Level, average and the eight durations, after a second with usable band power. `i` is the
// second's index.
void postStatisticsTexts(const ProgramState& state, UiRequests& ui, int i);

// The level mean and maximum of second i, each second of the session: only when the second's
// 0-100 level history entry and sessionSeconds are both non-zero; updates the maxima first.
void postLevelMeanMaxTexts(ProgramState& state, UiRequests& ui, int i);

// The copy a chart drawing posts afterwards, in the current scale: level mean, level maximum and
// the average, without touching the maxima. The average is posted only while meanLevel100 is not 0.
void repostLevelTextsAfterChart(const ProgramState& state, UiRequests& ui);

}  // namespace stillpoint
