// How the Start command reaches the headset.
//
// `connectHeadset` finds and connects the headset on the UI thread inside the Start command. On
// success the packet reader runs, the status line shows the port and the headset picture has been
// chosen; on failure the status line says why ("No headset found" when no port was ever found, else
// "Please press 'Start' again or quit and restart the app") and the Start command ends.
// `readerRunning` tells whether a packet reader reads a connection now, so that a second Start
// never puts a second reader on one connection.
//
// The headset control implements this beside HeadsetControl. Until it is present the program uses
// NoHeadsetConnector, which reports honestly that no headset can be found.
#pragma once

#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

class HeadsetConnector {
public:
    virtual ~HeadsetConnector() = default;
    virtual bool connectHeadset() = 0;
    virtual bool readerRunning() const = 0;
};

// No way to the headset: every Start fails with the status line text of a failed search.
class NoHeadsetConnector final : public HeadsetConnector {
public:
    NoHeadsetConnector(ProgramState& state, UiRequests& ui) : state_(state), ui_(ui) {}
    bool connectHeadset() override;
    bool readerRunning() const override { return false; }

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
