// Headset control as the program assembles it: the link library, the port map, the keeper of the
// connection and its packet reader, discovery and the signal watchdog, with the window attached once
// it exists.
//
// Program order: make it; build the window with connectHeadset/readerRunning and control(); then
// attachWindow() and startWatchdog(); at the end shutdown() (after the window's own shutdown, before
// the window is destroyed).
#pragma once

#include "connection_keeper.h"
#include "headset_discovery.h"
#include "headset_link.h"
#include "program_state.h"
#include "serial_port_lookup.h"
#include "session_ports.h"
#include "signal_watchdog.h"
#include "window_relay.h"

namespace stillpoint {

class HeadsetSubsystem {
public:
    HeadsetSubsystem(ProgramState& state, SoundOutput& sound, SessionClock& clock);
    ~HeadsetSubsystem();
    HeadsetSubsystem(const HeadsetSubsystem&) = delete;
    HeadsetSubsystem& operator=(const HeadsetSubsystem&) = delete;

    // The window's request queue and painter (both may be the window itself).
    void attachWindow(UiRequests& ui, Display& display);
    void startWatchdog();
    // Ends the watchdog and the reader, releases the connection and detaches the window. Idempotent.
    void shutdown();

    // For the Start command (UI thread).
    bool connectHeadset() { return discovery_.connectHeadset(); }
    bool readerRunning() const { return keeper_.readerRunning(); }
    // For the session code and the window: ending the reader and releasing the connection.
    HeadsetControl& control() { return keeper_; }

private:
    HedlinkHeadsetLink link_;
    SystemSerialPortLookup ports_;
    WindowRelay window_;
    ConnectionKeeper keeper_;
    HeadsetDiscovery discovery_;
    SignalWatchdog watchdog_;
};

}  // namespace stillpoint
