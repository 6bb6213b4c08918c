/*
 * Brings up a Bluetooth headset session: a provider hands over a connected socket, the link
 * library gets its number as text, and the keeper takes charge of the cleanup before the reader
 * starts. Failures before the hand-over to the keeper are undone here with closeLink; later ones
 * go through releaseConnection, which runs the same closure. The flag holdingLink_ ties the two
 * sides together: it lets a drop seen by the provider count as a lost link only while a connection
 * is held.
 */
#include "bluetooth_connection.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "control_ids.h"
#include "first_byte_allowance.h"
#include "headset_picture.h"
#include "port_data_wait.h"

namespace stillpoint {

std::string headsetLabel(const std::string& address, const std::string& name) {
    return name.empty() ? address : name + " (" + address + ")";
}

std::string connectingToHeadsetText(const std::string& label) { return "Connecting to headset " + label; }

std::string connectedToHeadsetText(const std::string& label) { return "Connected to headset " + label; }

std::string bluetoothFailureText(BluetoothFailure failure, const std::string& label) {
    switch (failure) {
        case BluetoothFailure::ServiceAbsent:
            return "Bluetooth is not running on this computer. Start the Bluetooth service and press Start.";
        case BluetoothFailure::NoAdapter: return "No Bluetooth adapter found. Plug one in and press Start.";
        case BluetoothFailure::AdapterOff: return "Bluetooth is off. Turn it on and press Start.";
        case BluetoothFailure::UnknownDevice:
            return "Headset " + label + " is unknown to Bluetooth. Pair it in the Headset window (key h).";
        case BluetoothFailure::NotPaired:
            return "Headset " + label + " is not paired. Pair it in the Headset window (key h).";
        case BluetoothFailure::OutOfRange:
            return "Headset " + label + " did not answer. Turn it on, bring it closer and press Start.";
        case BluetoothFailure::Refused:
            return "Headset " + label + " refused the connection. Turn it off and on, then press Start.";
        // These leave the switch for the timeout text below it, so the function returns a text for
        // every value.
        case BluetoothFailure::NoAnswer:
        case BluetoothFailure::None:
        case BluetoothFailure::Stopped: break;
    }
    return "Headset " + label + " did not answer in time. Turn it on and press Start.";
}

BluetoothConnection::BluetoothConnection(ProgramState& state, HeadsetLink& link, ConnectionKeeper& keeper,
                                         UiRequests& ui, Display& display, SessionClock& clock)
    : state_(state), link_(link), keeper_(keeper), ui_(ui), display_(display), clock_(clock) {}

void BluetoothConnection::setProvider(BluetoothLinkProvider* provider) {
    // The exchange hands the old pointer to exactly one caller. Passing the provider already set
    // clears its handler and then installs it again.
    if (BluetoothLinkProvider* previous = provider_.exchange(provider)) {
        previous->setLinkDropped({});  // it calls this object no more
    }
    if (provider != nullptr) {
        provider->setLinkDropped([this] {
            // Runs on a provider thread. Drops before the link is tracked or after closeLink has
            // begun are ignored, so an intended release is not reported as a loss.
            if (holdingLink_.load() && linkLostReport_) {
                linkLostReport_();
            }
        });
    }
}

void BluetoothConnection::post(const std::string& text) { ui_.postSetText(IDC_STATUS, text); }

bool BluetoothConnection::connectHeadset(const std::string& address, const std::string& name, std::stop_token stop) {
    const std::string label = headsetLabel(address, name);
    keeper_.releaseConnection();  // a connection left from the last session goes first
    post(connectingToHeadsetText(label));
    const std::int64_t deadline = clock_.monotonicMs() + kConnectMs;

    BluetoothLinkProvider* provider = provider_.load();
    BluetoothLink got;
    // A fresh BluetoothLink says None, which would pass for success with socket -1 when there is
    // no provider.
    got.failure = BluetoothFailure::ServiceAbsent;
    if (provider != nullptr) {
        got = provider->connectSerialLink(address, std::chrono::milliseconds(kConnectMs), stop);
    }
    if (stop.stop_requested() || got.failure == BluetoothFailure::Stopped) {
        // A stop can coincide with a finished connect, so a socket may already be here. It belongs
        // to this side and must be closed.
        if (got.socket >= 0) {
            ::close(got.socket);
            provider->releaseSerialLink(address);
        }
        return false;
    }
    if (got.failure != BluetoothFailure::None) {
        post(bluetoothFailureText(got.failure, label));
        return false;
    }

    // From here the socket is released with the connection: closed, and the service asked to drop it.
    const int socket = got.socket;
    // Captures by value because the keeper may run it long after this call has returned. The flag
    // goes down first, so the drop that follows is not reported.
    auto closeLink = [this, socket, provider, address] {
        holdingLink_ = false;
        ::close(socket);
        provider->releaseSerialLink(address);
    };
    const int id = link_.newConnectionId();
    if (id < 0) {
        closeLink();
        post(bluetoothFailureText(BluetoothFailure::Refused, label));
        return false;
    }
    const std::string descriptor = "fd:" + std::to_string(socket);
    if (link_.connectSerial(id, descriptor, kBaudRate) != 0) {
        link_.freeConnection(id);
        closeLink();
        post(bluetoothFailureText(BluetoothFailure::Refused, label));
        return false;
    }
    // From here the keeper runs closeLink, so calling it directly as well would close the
    // descriptor twice. The flag is raised after track, because track releases any connection
    // still kept and that one's closeLink would lower it again.
    keeper_.track(id, closeLink);
    holdingLink_ = true;

    // The first byte, within what is left of the connect time. Our own descriptor of the socket is the
    // one watched (the link library reads its duplicate); it stays open until the reader has ended.
    const std::unique_ptr<PortDataWait> wait = makeDescriptorDataWait(socket);
    // If the service took 6000 ms of the 20000, about 14000 ms are left for the byte; with nothing
    // left the wait returns false at once.
    if (!awaitFirstByte(*wait, clock_, stop, deadline - clock_.monotonicMs())) {
        keeper_.releaseConnection();
        if (!stop.stop_requested()) {
            post(bluetoothFailureText(BluetoothFailure::NoAnswer, label));
        }
        return false;
    }
    keeper_.startReader(makeDescriptorDataWait(socket));
    post(connectedToHeadsetText(label));
    clock_.sleepUnlessStopped(kAfterConnectedMs, stop);
    state_.headsetKind = kHeadsetKindBluetooth;
    display_.showPicture(PictureSlot::Headset, headsetPictureOf(kHeadsetKindBluetooth));
    return true;
}

}  // namespace stillpoint
