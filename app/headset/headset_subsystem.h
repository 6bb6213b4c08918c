// Headset control as the program assembles it: the link library, the port map, the keeper of the
// connection and its packet reader, discovery and the signal watchdog, with the window and the
// session control attached once they exist.
//
// Program order: make it; build the window (which makes the session control) with this as its
// HeadsetConnector and control() as its HeadsetControl; then attach() and startWatchdog(); at the end
// shutdown() (after the window's own shutdown, before the window is destroyed).
#pragma once

#include <filesystem>

#include "bluetooth_connection.h"
#include "bluetooth_link_provider.h"
#include "connection_keeper.h"
#include "headset_connector.h"
#include "headset_choice.h"
#include "headset_discovery.h"
#include "headset_link.h"
#include "program_state.h"
#include "serial_port_lookup.h"
#include "session_commands.h"
#include "session_ports.h"
#include "session_recorder.h"
#include "signal_watchdog.h"
#include "window_relay.h"

namespace stillpoint {

class HeadsetSubsystem final : public HeadsetConnector {
public:
    HeadsetSubsystem(ProgramState& state, SessionClock& clock);
    ~HeadsetSubsystem() override;
    HeadsetSubsystem(const HeadsetSubsystem&) = delete;
    HeadsetSubsystem& operator=(const HeadsetSubsystem&) = delete;

    // The window's request queue and painter (both may be the window itself), the session control,
    // which ends the sessions the watchdog finds lost, and where raw EEG samples are recorded (none:
    // nowhere).
    void attach(UiRequests& ui, Display& display, SessionCommands& commands, SessionRecorder* recorder = nullptr);
    void startWatchdog();
    // Ends the watchdog and the reader, releases the connection and detaches the window and the
    // Bluetooth link provider. Idempotent.
    void shutdown();

    // The way to Bluetooth headsets through the system's Bluetooth service (none: a headset chosen
    // for Bluetooth reports the service absent). Set it before the first Start; it must outlive
    // shutdown().
    void setBluetoothLinkProvider(BluetoothLinkProvider* provider) { bluetooth_.setProvider(provider); }
    // Where the chosen headset is kept (headset.cfg in the current folder unless set).
    void setHeadsetChoiceFile(std::filesystem::path file) { choiceFile_ = std::move(file); }

    // HeadsetConnector: for the Start command, on the session control's thread. The headset chosen
    // in headset.cfg: a Bluetooth headset through the Bluetooth service, otherwise (no file, "serial",
    // a damaged file, noted on the status line) the search of the serial ports.
    bool connectHeadset(std::stop_token stop) override;
    bool readerRunning() const { return keeper_.readerRunning(); }
    // For the session code and the window: ending the reader and releasing the connection.
    HeadsetControl& control() { return keeper_; }

private:
    HedlinkHeadsetLink link_;
    SystemSerialPortLookup ports_;
    WindowRelay window_;
    ConnectionKeeper keeper_;
    HeadsetDiscovery discovery_;
    BluetoothConnection bluetooth_;
    std::filesystem::path choiceFile_ = kHeadsetChoiceFileName;
    SignalWatchdog watchdog_;
};

}  // namespace stillpoint
