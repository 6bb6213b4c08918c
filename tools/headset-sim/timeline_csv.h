#pragma once
// The timeline file: one row per second of comma-separated whole numbers,
//   poor_signal,attention,meditation,delta,theta,alpha1,alpha2,beta1,beta2,gamma1,gamma2
// - Lines end in LF or CRLF. Blanks (spaces, tabs) around fields are ignored.
// - Empty lines and lines whose first non-blank character is '#' are comments.
// - The first line that is not a comment may be the header above (names in any letter case); any other
//   line starting with a letter is an error.
// - poor_signal, attention and meditation are 0..255; band powers are -8388608..16777215 (see
//   second_values.h for how negative and large powers travel).
// - At least one row, at most kMaxTimelineRows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "second_values.h"

namespace headsetsim {

inline constexpr std::size_t kMaxTimelineRows = 200000;  // more than 55 hours

struct TimelineError {
    int line = 0;  // 1-based; 0 when the problem is the file as a whole
    std::string message;
};

struct TimelineParse {
    std::vector<SecondValues> rows;
    std::optional<TimelineError> error;  // set when the text was refused; rows are then empty
};

TimelineParse parseTimeline(std::string_view text);

// The header line, and one row in the same form (neither with a line end).
std::string timelineHeader();
std::string formatTimelineRow(const SecondValues& values);

}  // namespace headsetsim
