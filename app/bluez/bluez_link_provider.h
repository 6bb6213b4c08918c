// The serial link to a Bluetooth headset from the system's Bluetooth service (BlueZ) over the system
// bus: our client profile for the Serial Port Profile is registered with ProfileManager1, the device
// is asked for it with Device1.ConnectProfile, and the service hands the connected RFCOMM socket to
// our Profile1.NewConnection. No root, no dialout group, no /dev/rfcommN.
//
// The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the system's own.
//
// Threads: every D-Bus call and every call the service makes to us runs on a thread of this object's
// own ("sp-bluez") and is asynchronous there; connectSerialLink only waits for that thread's answer.
// A link offered for another device, a second one for the same attempt, one that comes after the
// attempt ended, or a descriptor that is not a socket, is refused and closed.
#pragma once

#include <memory>

#include <QThread>

#include "bluetooth_link_provider.h"

namespace stillpoint::bluez {

class LinkWorker;

class BluezLinkProvider final : public BluetoothLinkProvider {
public:
    BluezLinkProvider();
    ~BluezLinkProvider() override;
    BluezLinkProvider(const BluezLinkProvider&) = delete;
    BluezLinkProvider& operator=(const BluezLinkProvider&) = delete;

    BluetoothLink connectSerialLink(const std::string& address, std::chrono::milliseconds within,
                                    std::stop_token stop) override;
    void releaseSerialLink(const std::string& address) override;
    void setLinkDropped(std::function<void()> handler) override;

private:
    QThread thread_;
    LinkWorker* worker_ = nullptr;  // lives on thread_
};

}  // namespace stillpoint::bluez
