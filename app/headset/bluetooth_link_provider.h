// The way to a Bluetooth headset through the system's Bluetooth service: a serial link (RFCOMM)
// handed over as a connected socket, without a /dev/rfcommN device, root or the dialout group.
//
// The program's provider talks to the service over the system bus (app/bluez); tests put a fake in
// its place. The headset control only sees this interface, so it stays free of the toolkit.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace stillpoint {

// Why a serial link could not be had.
enum class BluetoothFailure {
    None,           // connected
    ServiceAbsent,  // no Bluetooth service on the system bus (or no system bus)
    NoAdapter,      // the service knows no adapter
    AdapterOff,     // the adapter is powered off
    UnknownDevice,  // the service knows no device with the address
    NotPaired,      // the device is known but not paired
    OutOfRange,     // the device did not answer the radio call (page timeout, host down)
    Refused,        // the service or the device refused the serial link for another reason
    NoAnswer,       // nothing came back in time
    Stopped,        // the caller's stop request ended the wait
};

struct BluetoothLink {
    BluetoothFailure failure = BluetoothFailure::None;
    // The connected stream socket when failure is None (close-on-exec); the receiver owns it.
    int socket = -1;
    std::string detail;  // the service's error name, when it gave one
};

class BluetoothLinkProvider {
public:
    virtual ~BluetoothLinkProvider() = default;
    // Asks the service for the Serial Port Profile link to the device with `address`
    // ("AA:BB:CC:DD:EE:FF") and waits at most `within` for the connected socket. A stop request ends
    // the wait at once (failure Stopped); a link that arrives after the wait has ended is refused and
    // closed. Blocks; call it from any thread but the UI thread, one call at a time.
    virtual BluetoothLink connectSerialLink(const std::string& address, std::chrono::milliseconds within,
                                            std::stop_token stop) = 0;
    // Asks the service to drop the serial link to `address` (the receiver has closed its socket).
    // Does not wait. Any thread.
    virtual void releaseSerialLink(const std::string& address) = 0;
    // `handler` runs (on a thread of the provider's) when the service drops the link it handed over
    // last and that has not been released: it asks the profile to disconnect, or the device stops
    // being connected. Set it once, before the first connect.
    virtual void setLinkDropped(std::function<void()> handler) { (void)handler; }
};

}  // namespace stillpoint
