/*
 * Joins directory and file name, adding a backslash only where a non-empty directory lacks a
 * separator.
 */
#include "config_path.h"

namespace qmx {

std::string configFilePath(const char* directory) {
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + kConfigFileName;
}

}  // namespace qmx
