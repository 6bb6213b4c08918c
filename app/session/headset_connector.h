// How a Start reaches the headset.
//
// connectHeadset finds and connects the headset. On success the packet reader runs, the status line
// shows the port and the headset picture has been chosen; on failure the status line says why ("No
// headset found" when no port was ever found, else "Please press 'Start' again or quit and restart
// the app") and no reader or connection is left. A stop request ends every wait of the search at
// once; the search then gives up without a word and leaves nothing open.
//
// The headset control implements it; NoHeadsetConnector and NoHeadsetControl stand in where there is
// no way to a headset at all.
#pragma once

#include <stop_token>

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

class HeadsetConnector {
public:
    virtual ~HeadsetConnector() = default;
    // Runs on the session control's thread, never on the UI thread.
    virtual bool connectHeadset(std::stop_token stop) = 0;
};

// No way to the headset: every Start fails with the status line text of a failed search.
class NoHeadsetConnector final : public HeadsetConnector {
public:
    NoHeadsetConnector(ProgramState& state, UiRequests& ui) : state_(state), ui_(ui) {}
    bool connectHeadset(std::stop_token stop) override;

private:
    ProgramState& state_;
    UiRequests& ui_;
};

// No reader and no link connection to end: releasing only forgets the connection number.
class NoHeadsetControl final : public HeadsetControl {
public:
    explicit NoHeadsetControl(ProgramState& state) : state_(state) {}
    void stopReader() override {}
    void releaseConnection() override { state_.connectionId.store(-1); }

private:
    ProgramState& state_;
};

}  // namespace stillpoint
