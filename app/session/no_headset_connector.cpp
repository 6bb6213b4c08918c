/*
 * Refuses every connection at once, without waiting, and picks the status text by whether a port
 * was ever found.
 */
#include "control_ids.h"
#include "headset_connector.h"

namespace stillpoint {

bool NoHeadsetConnector::connectHeadset(std::stop_token /*stop*/) {
    ui_.postSetText(IDC_STATUS, state_.portFound.load() ? "Please press 'Start' again or quit and restart the app"
                                                        : "No headset found");
    return false;
}

}  // namespace stillpoint
