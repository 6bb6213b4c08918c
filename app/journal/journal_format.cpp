#include "journal_format.h"

#include <cstdio>
#include <cstdint>
#include <ctime>

namespace stillpoint::journal {

namespace {

// The broken-down UTC time of a count of seconds; false outside the years 0 to 9999, which four
// digits cannot show.
bool brokenDown(std::int64_t seconds, std::tm& tm) {
    tm = std::tm{};
    const auto t = static_cast<std::time_t>(seconds);
    return gmtime_r(&t, &tm) != nullptr && tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900;
}

// Whole seconds, rounded toward the past also before 1970 (no negation: INT64_MIN too).
std::int64_t floorSeconds(std::int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); }

// A moment plus a local offset, held at the ends of the range instead of overflowing.
std::int64_t localSeconds(std::int64_t utcMs, std::int32_t offsetSeconds) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(floorSeconds(utcMs), static_cast<std::int64_t>(offsetSeconds), &sum)) {
        return offsetSeconds < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

}  // namespace

std::string durationText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    const long long h = seconds / 3600;
    const int m = static_cast<int>((seconds % 3600) / 60);
    const int s = static_cast<int>(seconds % 60);
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", m, s);
    }
    return text;
}

std::string localDateText(std::int64_t utcMs, std::int32_t offsetSeconds) {
    std::tm tm;
    if (!brokenDown(localSeconds(utcMs, offsetSeconds), tm)) return "?\?\?\?-\?\?-\?\?";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::string localTimeText(std::int64_t utcMs, std::int32_t offsetSeconds) {
    std::tm tm;
    if (!brokenDown(localSeconds(utcMs, offsetSeconds), tm)) return "??:??:??";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string utcText(std::int64_t utcMs) {
    std::tm tm;
    if (!brokenDown(floorSeconds(utcMs), tm)) return "?\?\?\?-\?\?-\?\?T??:??:??Z";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string offsetText(std::int32_t offsetSeconds) {
    // Widened before the sign is taken: INT32_MIN has no positive counterpart.
    const std::int64_t magnitude = offsetSeconds < 0 ? -static_cast<std::int64_t>(offsetSeconds) : offsetSeconds;
    char text[48];
    std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", offsetSeconds < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 3600), static_cast<long long>((magnitude % 3600) / 60));
    return text;
}

}  // namespace stillpoint::journal
