#include "journal_format.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace stillpoint::journal {

namespace {

std::tm brokenDown(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Whole seconds, rounded toward the past also before 1970.
std::int64_t floorSeconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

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
    const std::tm tm = brokenDown(floorSeconds(utcMs) + offsetSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::string localTimeText(std::int64_t utcMs, std::int32_t offsetSeconds) {
    const std::tm tm = brokenDown(floorSeconds(utcMs) + offsetSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string utcText(std::int64_t utcMs) {
    const std::tm tm = brokenDown(floorSeconds(utcMs));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string offsetText(std::int32_t offsetSeconds) {
    const int magnitude = std::abs(offsetSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 3600,
                  (magnitude % 3600) / 60);
    return text;
}

}  // namespace stillpoint::journal
