// Where the library's configuration file lives.
#pragma once

#include <string>

namespace qmx {

constexpr const char* kConfigFileName = "config.ini";

// The directory given to QMX_SIG_Init joined with kConfigFileName by the platform's separator. An empty
// directory names the current one.
std::string configFilePath(const char* directory);

}  // namespace qmx
