/*
 * Fails every Start, posting to the status line a text chosen by whether a port was found.
 */
#include "headset_connector.h"

#include "control_ids.h"

namespace stillpoint {

bool NoHeadsetConnector::connectHeadset() {
    ui_.postSetText(IDC_STATUS, state_.portFound.load()
                                    ? "Please press 'Start' again or quit and restart the app"
                                    : "No headset found");
    return false;
}

}  // namespace stillpoint
