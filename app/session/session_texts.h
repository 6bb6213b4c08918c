// Status line texts of the session control: how a session or its start ended, and what to do.
#pragma once

#include <string>

namespace stillpoint {

// The status line of an idle window, also after a search or a start the user stopped.
inline constexpr char kIdleStatusText[] = "Please wear and turn on headset before pressing 'Start'";
inline constexpr char kEegSignalLostText[] = "EEG signal lost. Clean the contacts.";
inline constexpr char kRadioSignalLostText[] = "Radio signal lost. Check the battery.";
// The library stopped on poor signal before the session counted its first second.
inline constexpr char kNoCleanSignalText[] = "No clean signal from the headset. Adjust the headset and press Start.";

// "QmxCalc inited failure [5]. Press Start to try again."
std::string initFailureText(int code);
// "The signal library did not start (code 3). Press Start to try again."
std::string startFailureText(int code);

}  // namespace stillpoint
