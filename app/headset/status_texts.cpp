/*
 * Builds the status line texts from port numbers and the refusal details of the permission check.
 */
#include "status_texts.h"

namespace stillpoint {

std::string checkingPortText(int comPort) { return "Checking port COM" + std::to_string(comPort); }

std::string headsetFoundText(int comPort) {
    return "Headset found at port COM" + std::to_string(comPort) + ", connecting...";
}

std::string connectedText(int comPort, const std::string& device) {
    std::string text = "Connected to headset with port COM" + std::to_string(comPort);
    if (!device.empty()) {
        text += " (" + device + ")";
    }
    return text;
}

std::string noHeadsetFoundText(const std::optional<PermissionDenial>& refused) {
    std::string text = "No headset found";
    // Without a refusal the bare sentence stands.
    if (!refused) {
        return text;
    }
    text += ": no permission to open " + refused->device + "; ";
    // Joining the group is advised only where it would grant access; the new login is needed
    // because a running session keeps its old groups.
    if (refused->groupMayOpen) {
        text += "add yourself to the group '" + refused->group + "' and log in again";
    } else {
        text += "ask the administrator for read and write access to it";
    }
    return text;
}

}  // namespace stillpoint
