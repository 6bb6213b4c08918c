// Whether this process may open a serial device for reading and writing, judged with its effective
// user and groups (the same check the kernel makes when the device is opened).
#pragma once

#include <optional>
#include <string>

#include "serial_port_lookup.h"

namespace stillpoint {

// Nothing when `path` may be opened, does not exist or fails for a reason other than a refused
// permission; otherwise the device, its group and whether that group may open it.
std::optional<PermissionDenial> checkPortPermission(const std::string& path);

}  // namespace stillpoint
