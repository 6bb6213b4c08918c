/*
 * Splits the count by division and remainder; the largest nonzero unit picks the format, so 3605
 * gives "1:00:05".
 */
#include "seconds_to_text.h"

#include <cstdio>

namespace stillpoint {

std::string secondsToText(int seconds) {
    if (seconds <= 0) {
        return {};
    }
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    // With a 32-bit int the longest text is "596523:14:07", 13 bytes with its terminator.
    char text[24];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, rest);
    } else if (minutes > 0) {
        std::snprintf(text, sizeof text, "%d:%02d", minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%d", rest);
    }
    return text;
}

}  // namespace stillpoint
