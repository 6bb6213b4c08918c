// Finding and connecting the headset when the user presses Start.
//
// The first successful Start of a run scans COM1 to COM255: a number the port map knows no device
// for is skipped without touching the link library; a port that opens is given 2.1 s to settle and
// counts as the headset when one read then brings a good packet; a port that stays silent is closed
// before the next is tried. Later Starts reconnect straight to the port found. After connecting,
// the packet reader starts, the status line names the port (and the device behind it) and the
// headset picture shows the kind of link.
//
// Status texts, in the order posted: "Checking port COMn" for each port that opens; "Headset found
// at port COMn, connecting..." (twice, as the scan ends); then "Connected to headset with port COMn
// (device)". On failure: "No headset found" (with the device and the fix when a port refused
// permission), or "Please press 'Start' again or quit and restart the app" when a port was found
// before in this run.
//
// A Bluetooth serial link (RFCOMM) opens at once on Linux and sets its radio link up afterwards, often
// in 1 to 5 s: such a port is first given the first-byte allowance (first_byte_allowance.h), then the
// settle time; a later Start's reconnect gives it the same allowance before its reader starts.
//
// Threads: connectHeadset runs on the session control's thread. A stop request ends each wait at
// once; the search then gives up quietly and releases what it opened. The connection has no other
// user until the reader starts.
#pragma once

#include <stop_token>
#include <string>

#include "connection_keeper.h"
#include "headset_link.h"
#include "program_state.h"
#include "serial_port_lookup.h"
#include "session_ports.h"

namespace stillpoint {

class HeadsetDiscovery {
public:
    static constexpr int kBaudRate = 57600;
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 255;
    static constexpr int kSettleMs = 2100;         // before a newly opened port's first read
    static constexpr int kAfterFreeMs = 1000;      // after freeing an old connection on reconnect
    static constexpr int kAfterConnectedMs = 100;  // after reporting the connection

    HeadsetDiscovery(ProgramState& state, HeadsetLink& link, SerialPortLookup& ports, ConnectionKeeper& keeper,
                     UiRequests& ui, Display& display, SessionClock& clock);

    // True when connected: the reader runs, the status line names the port and the headset picture
    // is shown. False otherwise, with the failure on the status line (none when stopped).
    bool connectHeadset(std::stop_token stop = {});

    // The name handed to the link library for the port found, e.g. "\\.\COM5"; empty before.
    const std::string& portName() const { return portNameText_; }

private:
    // Each sets connectResult_ and, when connected, leaves the connection tracked and its port in
    // `connected`.
    void reconnect(SerialPortEntry& connected, std::stop_token stop);
    void scan(SerialPortEntry& connected, std::stop_token stop);
    // A port that needs first-byte time: waits until its first byte arrives, at most the first-byte
    // allowance; false when stopped.
    bool awaitRadioLink(const SerialPortEntry& port, std::stop_token stop);
    void post(const std::string& text);
    void showHeadsetPicture(const SerialPortEntry& port);

    ProgramState& state_;
    HeadsetLink& link_;
    SerialPortLookup& ports_;
    ConnectionKeeper& keeper_;
    UiRequests& ui_;
    Display& display_;
    SessionClock& clock_;

    std::string portNameText_;
    int connectResult_ = 0;
    int portScanResult_ = 0;
    std::optional<PermissionDenial> refused_;  // the first port that refused permission in the last scan
};

}  // namespace stillpoint
