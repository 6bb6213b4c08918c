/*
 * Builds the two status lines that carry a library error code, each telling the user to press
 * Start again.
 */
#include "session_texts.h"

#include "statistics_texts.h"

namespace stillpoint {

std::string initFailureText(int code) {
    return formatText("QmxCalc inited failure [%d]. Press Start to try again.", code);
}

std::string startFailureText(int code) {
    return formatText("The signal library did not start (code %d). Press Start to try again.", code);
}

}  // namespace stillpoint
