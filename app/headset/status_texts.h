// The status line texts of headset discovery.
#pragma once

#include <optional>
#include <string>

#include "serial_port_lookup.h"

namespace stillpoint {

inline constexpr char kPressStartAgainText[] = "Please press 'Start' again or quit and restart the app";

// "Checking port COM5"
std::string checkingPortText(int comPort);
// "Headset found at port COM5, connecting..."
std::string headsetFoundText(int comPort);
// "Connected to headset with port COM5", followed by " (/dev/rfcomm0)" when the device is known.
std::string connectedText(int comPort, const std::string& device);
// "No headset found"; when a port refused permission, the text names the device and the fix.
std::string noHeadsetFoundText(const std::optional<PermissionDenial>& refused);

}  // namespace stillpoint
