#include "port_map.h"
#include "port_permission.h"
#include "serial_port_lookup.h"

namespace stillpoint {

std::optional<SerialPortEntry> SystemSerialPortLookup::find(int number) {
    std::optional<portmap::ComPortInfo> info;
    try {
        info = portmap::describeComPort(number);
    } catch (...) {  // only running out of memory throws; the port then counts as absent
        return std::nullopt;
    }
    if (!info) {
        return std::nullopt;
    }
    return SerialPortEntry{info->number, info->path, info->device, info->bluetooth};
}

std::optional<PermissionDenial> SystemSerialPortLookup::permissionDenial(const std::string& path) {
    return checkPortPermission(path);
}

}  // namespace stillpoint
