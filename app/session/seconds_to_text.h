// The duration format of every time field: "7", "1:05", "1:00:05"; empty for 0 seconds.
#pragma once

#include <string>

namespace stillpoint {

// h:mm:ss from one hour on, m:ss from one minute on, plain seconds below; the empty text for 0.
// Negative durations are shown as 0 (empty).
std::string secondsToText(int seconds);

}  // namespace stillpoint
