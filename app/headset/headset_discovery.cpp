#include "headset_discovery.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "control_ids.h"
#include "first_byte_allowance.h"
#include "headset_picture.h"
#include "port_map.h"
#include "status_texts.h"

namespace stillpoint {

HeadsetDiscovery::HeadsetDiscovery(ProgramState& state, HeadsetLink& link, SerialPortLookup& ports,
                                   ConnectionKeeper& keeper, UiRequests& ui, Display& display, SessionClock& clock)
    : state_(state), link_(link), ports_(ports), keeper_(keeper), ui_(ui), display_(display), clock_(clock) {}

void HeadsetDiscovery::post(const std::string& text) { ui_.postSetText(IDC_STATUS, text); }

bool HeadsetDiscovery::connectHeadset(std::stop_token stop) {
    SerialPortEntry connected;
    refused_.reset();
    if (state_.portFound) {
        reconnect(connected, stop);
    } else {
        scan(connected, stop);
    }
    if (stop.stop_requested()) {
        keeper_.releaseConnection();  // stopped by the user: nothing is kept and nothing reported
        return false;
    }
    if (connectResult_ != 0) {
        post(state_.portFound ? std::string(kPressStartAgainText) : noHeadsetFoundText(refused_));
        return false;
    }
    post(connectedText(state_.comPort, connected.device));
    clock_.sleepUnlessStopped(kAfterConnectedMs, stop);
    showHeadsetPicture(connected);
    return true;
}

void HeadsetDiscovery::reconnect(SerialPortEntry& connected, std::stop_token stop) {
    if (state_.connectionId >= 0) {
        keeper_.releaseConnection();
        if (!clock_.sleepUnlessStopped(kAfterFreeMs, stop)) {
            connectResult_ = -1;
            return;
        }
    }
    const int id = link_.newConnectionId();
    if (id < 0) {
        connectResult_ = -1;
        return;
    }
    connectResult_ = link_.connectSerial(id, portNameText_, kBaudRate);
    if (connectResult_ != 0) {
        // The remembered port stays; the next Start tries it again with a new connection.
        link_.freeConnection(id);
        return;
    }
    keeper_.track(id);
    if (std::optional<SerialPortEntry> port = ports_.find(state_.comPort)) {
        connected = *port;
    }
    // A radio link takes the same time to come up as on the first search.
    if (!awaitRadioLink(connected, stop)) {
        return;  // stopped: connectHeadset releases the connection
    }
    keeper_.startReader(connected.path);
}

void HeadsetDiscovery::scan(SerialPortEntry& connected, std::stop_token stop) {
    const int id = link_.newConnectionId();
    if (id < 0) {
        connectResult_ = -1;
        return;
    }
    keeper_.track(id);
    connectResult_ = -1;
    portScanResult_ = -1;
    int comPort = kFirstPort;
    for (; comPort <= kLastPort && portScanResult_ < 0 && !stop.stop_requested(); ++comPort) {
        state_.comPort = comPort;
        const std::optional<SerialPortEntry> port = ports_.find(comPort);
        if (!port) {
            continue;  // no device behind this number: nothing to open
        }
        const std::string name = portmap::comPortName(comPort);
        connectResult_ = link_.connectSerial(id, name, kBaudRate);
        if (connectResult_ == 0) {
            post(checkingPortText(comPort));
            const bool settled = awaitRadioLink(*port, stop) && clock_.sleepUnlessStopped(kSettleMs, stop);
            if (settled && link_.readPackets(id, 1) == 1) {
                portScanResult_ = 0;
                portNameText_ = name;
                connected = *port;
                post(headsetFoundText(comPort));
            } else {
                connectResult_ = -1;
                link_.disconnect(id);  // a silent port is closed before the next is tried
            }
        } else if (connectResult_ == -2 && !refused_) {
            refused_ = ports_.permissionDenial(port->path);
        }
    }
    state_.comPort = comPort - 1;  // the port that answered, or the last one tried
    if (portScanResult_ < 0) {
        keeper_.releaseConnection();  // nothing found: the connection is not kept for the next scan
        if (connectResult_ == 0) {
            connectResult_ = -1;
        }
        return;
    }
    state_.portFound = true;
    post(headsetFoundText(comPort - 1));
    keeper_.startReader(connected.path);
}

bool HeadsetDiscovery::awaitRadioLink(const SerialPortEntry& port, std::stop_token stop) {
    if (needsFirstByteTime(port)) {
        const std::unique_ptr<PortDataWait> wait = keeper_.makeWait(port.path);
        awaitFirstByte(*wait, clock_, stop);
    }
    return !stop.stop_requested();
}

bool awaitFirstByte(PortDataWait& wait, SessionClock& clock, std::stop_token stop, std::int64_t allowanceMs) {
    constexpr int kSliceMs = 100;  // how soon a stop request is seen while waiting for the byte
    const std::int64_t deadline = clock.monotonicMs() + allowanceMs;
    // The slices are bounded too: a clock that stands still (a test's) never makes the wait endless.
    for (std::int64_t slices = 0; slices <= allowanceMs / kSliceMs && !stop.stop_requested(); ++slices) {
        const std::int64_t left = deadline - clock.monotonicMs();
        if (left <= 0) {
            return false;
        }
        if (wait.waitForInput(std::chrono::milliseconds(std::min<std::int64_t>(left, kSliceMs)))) {
            return true;
        }
    }
    return false;
}

void HeadsetDiscovery::showHeadsetPicture(const SerialPortEntry& port) {
    state_.headsetKind = headsetKindOf(port);
    display_.showPicture(PictureSlot::Headset, headsetPictureOf(state_.headsetKind));
}

}  // namespace stillpoint
