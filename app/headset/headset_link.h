// The calls the program makes into the headset link library, behind an interface so that the
// discovery, the packet reader and the watchdog can be tested without a device.
//
// HedlinkHeadsetLink forwards each call to the hedlink function of the same meaning; tests use fakes.
// Calls on one connection id come from one thread at a time (the discovery on the UI thread before
// the packet reader starts, then the reader alone, then whoever releases the connection after the
// reader has ended).
#pragma once

#include <string>

namespace stillpoint {

class HeadsetLink {
public:
    virtual ~HeadsetLink() = default;
    // A new connection id (>= 0); negative when none is free.
    virtual int newConnectionId() = 0;
    // Opens the serial port `portName` (for example "\\.\COM3") at `baudRate`, 8N1. 0 when the port
    // is open at that rate; -2 when it cannot be opened; other negative codes for other failures.
    virtual int connectSerial(int connectionId, const std::string& portName, int baudRate) = 0;
    // Reads until `count` good packets arrived or no byte is waiting; never waits. The number of good
    // packets, or negative (-2: not a byte was waiting).
    virtual int readPackets(int connectionId, int count) = 0;
    // 1 when the packet just read stored the data type.
    virtual int valueStatus(int connectionId, int dataType) = 0;
    virtual float value(int connectionId, int dataType) = 0;
    virtual void disconnect(int connectionId) = 0;
    // Disconnects and frees the id.
    virtual void freeConnection(int connectionId) = 0;
};

// The real link library.
class HedlinkHeadsetLink final : public HeadsetLink {
public:
    int newConnectionId() override;
    int connectSerial(int connectionId, const std::string& portName, int baudRate) override;
    int readPackets(int connectionId, int count) override;
    int valueStatus(int connectionId, int dataType) override;
    float value(int connectionId, int dataType) override;
    void disconnect(int connectionId) override;
    void freeConnection(int connectionId) override;
};

}  // namespace stillpoint
