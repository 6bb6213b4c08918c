// The statistics of a stored session as the journal window shows them beside its chart: a title
// (date and start, duration, how it ended) and rows of a label with up to three values, in the
// level scale the chart shows, as the main window's panel shows them; and the session's verdict
// and advice. Plain texts: the window lays them out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "journal_records.h"

namespace stillpoint::journal {

// Band names as people read them: "Delta", ..., "Gamma2".
inline constexpr std::array<const char*, kBandCount> kBandTitles = {"Delta", "Theta", "Alpha1", "Alpha2",
                                                                    "Beta1", "Beta2", "Gamma1", "Gamma2"};

struct StatisticsRow {
    std::string label;
    std::vector<std::string> values;  // one to three
    bool operator==(const StatisticsRow&) const = default;
};

struct SessionStatistics {
    std::string title;  // "2025-11-02 08:05:09, 10:00, ended: Stop"
    std::string note;   // why there are no rows (a session without end values), or empty
    std::vector<StatisticsRow> rows;
};

// `scale200`: the levels on the 0-200 scale (otherwise 0-100).
SessionStatistics sessionStatistics(const SessionRecord& record, bool scale200);

// The verdict, a blank line and the advice (either may be missing); empty without end values.
std::string sessionAdvice(const SessionRecord& record);

}  // namespace stillpoint::journal
