// Texts of journal values shared by the journal window and the command-line tool. Every function
// gives a text for every value a journal can hold (a hand-edited one too): a moment the calendar
// cannot show reads as question marks, never as undefined arithmetic.
#pragma once

#include <cstdint>
#include <string>

namespace stillpoint::journal {

// "m:ss" below an hour, "h:mm:ss" from an hour on; 0 and less give "0:00".
std::string durationText(std::int64_t seconds);
// The local date "YYYY-MM-DD" and time "HH:MM:SS" of a UTC moment at a local offset.
std::string localDateText(std::int64_t utcMs, std::int32_t offsetSeconds);
std::string localTimeText(std::int64_t utcMs, std::int32_t offsetSeconds);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string utcText(std::int64_t utcMs);
// "UTC+01:00", "UTC-05:30".
std::string offsetText(std::int32_t offsetSeconds);

}  // namespace stillpoint::journal
