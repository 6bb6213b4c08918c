// Connecting the headset chosen in the Headset window (headset.cfg) through the system's Bluetooth
// service, when the user presses Start.
//
// Status texts, in the order posted: "Connecting to headset NAME (AA:BB:CC:DD:EE:FF)", then
// "Connected to headset NAME (AA:BB:CC:DD:EE:FF)"; on failure one short text of its own that says
// what to do (bluetoothFailureText). The serial link and its first byte together get at most
// kConnectMs; the socket goes to the link library as "fd:N" at 57600 baud, and the session then runs
// as from a serial port (packet reader, watchdog, reconnect on the next Start). The socket this side
// keeps is closed, and the service asked to drop the link, when the connection is released.
//
// Threads: connectHeadset runs on the session control's thread. A stop request ends each wait at
// once; the start then gives up quietly and releases what it opened.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>

#include "bluetooth_link_provider.h"
#include "connection_keeper.h"
#include "headset_link.h"
#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

class BluetoothConnection {
public:
    static constexpr int kBaudRate = 57600;
    static constexpr int kConnectMs = 20000;       // the serial link and its first byte together
    static constexpr int kAfterConnectedMs = 100;  // after reporting the connection, as the port search does

    BluetoothConnection(ProgramState& state, HeadsetLink& link, ConnectionKeeper& keeper, UiRequests& ui,
                        Display& display, SessionClock& clock);

    // The service's side; none: every Start reports the service absent. Set it before the first Start;
    // set none before this object or the provider goes (the provider then calls this no more).
    void setProvider(BluetoothLinkProvider* provider);
    // Where a link that the service drops in a session is reported (the session ends on radio loss).
    void setLinkLostReport(std::function<void()> report) { linkLostReport_ = std::move(report); }

    // True when connected: the reader runs and the status line names the headset. `name` may be empty.
    bool connectHeadset(const std::string& address, const std::string& name, std::stop_token stop);

private:
    void post(const std::string& text);

    ProgramState& state_;
    HeadsetLink& link_;
    ConnectionKeeper& keeper_;
    UiRequests& ui_;
    Display& display_;
    SessionClock& clock_;
    std::atomic<BluetoothLinkProvider*> provider_{nullptr};
    std::function<void()> linkLostReport_;
    std::atomic<bool> holdingLink_{false};  // a link is connected and not yet released
};

// "NAME (AA:BB:CC:DD:EE:FF)", or the address alone when there is no name.
std::string headsetLabel(const std::string& address, const std::string& name);
// "Connecting to headset NAME (AA:BB:CC:DD:EE:FF)"
std::string connectingToHeadsetText(const std::string& label);
// "Connected to headset NAME (AA:BB:CC:DD:EE:FF)"
std::string connectedToHeadsetText(const std::string& label);
// The status line text for a failure (never None or Stopped).
std::string bluetoothFailureText(BluetoothFailure failure, const std::string& label);

}  // namespace stillpoint
