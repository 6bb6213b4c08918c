// Texts of journal values shared by the journal window and the command-line tool.
#pragma once

#include <cstdint>
#include <string>

namespace stillpoint::journal {

// "m:ss" below an hour, "h:mm:ss" from an hour on; 0 gives "0:00".
std::string durationText(std::int64_t seconds);
// The local date "YYYY-MM-DD" and time "HH:MM:SS" of a UTC moment at a local offset.
std::string localDateText(std::int64_t utcMs, std::int32_t offsetSeconds);
std::string localTimeText(std::int64_t utcMs, std::int32_t offsetSeconds);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string utcText(std::int64_t utcMs);
// "UTC+01:00", "UTC-05:30".
std::string offsetText(std::int32_t offsetSeconds);

}  // namespace stillpoint::journal
