// Which device a COM port number stands for, and why a port could not be opened.
//
// SystemSerialPortLookup asks the port map (a ports/COMn entry in the current directory first, then
// the system's serial devices) and the file system; tests use fakes.
#pragma once

#include <optional>
#include <string>

namespace stillpoint {

struct SerialPortEntry {
    int number = 0;
    std::string path;        // what the link library opens for COMn
    std::string device;      // the device behind it once links are followed; empty when it leads nowhere
    bool bluetooth = false;  // the device is a Bluetooth serial (RFCOMM) link
};

// A port that exists but that this user may not open for reading and writing.
struct PermissionDenial {
    std::string device;         // the device (or the path, when it leads nowhere)
    std::string group;          // the group that owns the device; empty when it has no name
    bool groupMayOpen = false;  // the group has read and write access, so joining it helps
};

class SerialPortLookup {
public:
    virtual ~SerialPortLookup() = default;
    // The entry of COM port `number`, or nothing when no device stands behind that number.
    virtual std::optional<SerialPortEntry> find(int number) = 0;
    // Why `path` could not be opened when the reason is a refused permission; nothing otherwise.
    virtual std::optional<PermissionDenial> permissionDenial(const std::string& path) = 0;
};

class SystemSerialPortLookup final : public SerialPortLookup {
public:
    std::optional<SerialPortEntry> find(int number) override;
    std::optional<PermissionDenial> permissionDenial(const std::string& path) override;
};

}  // namespace stillpoint
