/*
 * Maps port names to paths by parsing the name and, for a COM number, looking first in the ports
 * directory and then in a freshly scanned device list. resolvePortName and describeComPort both go
 * through resolveComPort, so they agree on a number as long as the directories do not change.
 * Nothing is cached: adding or removing a device can shift the numbers of the system ports listed
 * after it.
 */
#include "port_map.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace stillpoint::portmap {
namespace {

namespace fs = std::filesystem;

// Character-device major number of Bluetooth RFCOMM ttys.
constexpr unsigned kRfcommMajor = 216;
constexpr int kMaxComNumber = 9999;

// The number after `prefix` when `name` is prefix followed by decimal digits only.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix) {
    // A bare prefix is refused too, so "rfcomm" without a number does not match.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    // Nine digits reach at most 999999999, which fits an int, so the loop below cannot overflow.
    if (digits.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Devices named <prefix><number> in `dir`, in numeric order.
std::vector<std::pair<int, std::string>> numberedEntries(const std::string& dir, std::string_view prefix) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // The error_code forms do not throw on a directory error: a missing directory gives an empty
    // list, and a failure midway ends the loop with the entries found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (auto n = numberAfter(name, prefix)) found.emplace_back(*n, name);
    }
    // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10; sorting by name would swap
    // them.
    std::sort(found.begin(), found.end());
    return found;
}

// An on-board UART has a device behind it and a port type other than 0 (unknown).
bool hasUartHardware(const Roots& roots, const std::string& name) {
    const fs::path tty = fs::path(roots.sysClassTty) / name;
    std::error_code ec;
    if (!fs::exists(tty / "device", ec)) return false;
    std::ifstream typeFile(tty / "type");
    if (!typeFile) return true;  // drivers without a type attribute: the device link is enough
    int type = 0;
    if (!(typeFile >> type)) return true;
    return type != 0;
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;  // a dangling link still counts as an entry
}

}  // namespace

std::optional<int> comPortNumber(std::string_view name) {
    if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
    if (name.size() < 4) return std::nullopt;
    std::string upper(name.substr(0, 3));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "COM") return std::nullopt;
    std::string_view digits = name.substr(3);
    // At least one digit is present here, since the name has four or more characters. Refusing a
    // leading zero leaves one spelling per number: COM7 is accepted, COM07 is not.
    if (digits.front() == '0' || digits.size() > 4) return std::nullopt;
    auto n = numberAfter(digits, "");
    if (!n || *n < 1 || *n > kMaxComNumber) return std::nullopt;
    return n;
}

std::string comPortName(int number) { return "\\\\.\\COM" + std::to_string(number); }

std::vector<std::string> listSystemPorts(const Roots& roots) {
    std::vector<std::string> ports;
    for (std::string_view prefix : {"rfcomm", "ttyUSB", "ttyACM"}) {
        for (auto& [number, name] : numberedEntries(roots.devDir, prefix)) ports.push_back(roots.devDir + "/" + name);
    }
    for (auto& [number, name] : numberedEntries(roots.devDir, "ttyS")) {
        if (hasUartHardware(roots, name)) ports.push_back(roots.devDir + "/" + name);
    }
    return ports;
}

std::optional<std::string> resolveComPort(int number, const Roots& roots) {
    if (number < 1) return std::nullopt;
    std::string link = roots.portsDir + "/COM" + std::to_string(number);
    if (entryExists(link)) return link;
    std::vector<std::string> ports = listSystemPorts(roots);
    // COM numbers start at 1 and the list at 0. With rfcomm0, ttyUSB0 and ttyUSB1 present, COM3 is
    // element 2, ttyUSB1, and COM4 is nothing. Entries in the ports directory do not shift this
    // count.
    if (static_cast<size_t>(number) > ports.size()) return std::nullopt;
    return ports[static_cast<size_t>(number) - 1];
}

std::optional<std::string> resolvePortName(std::string_view name, const Roots& roots) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return std::string(name);
    // A well-formed COM name that maps to nothing ends here with no result. One that fails to
    // parse, such as COM0, falls through and becomes a relative path.
    if (auto n = comPortNumber(name)) return resolveComPort(*n, roots);
    return std::string(name);
}

std::string deviceBehind(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

bool isBluetoothRfcomm(const std::string& path, const Roots& roots) {
    std::string device = deviceBehind(path);
    if (device.empty()) return false;
    struct stat st {};
    if (::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == kRfcommMajor) return true;
    fs::path p(device);
    // Both sides are resolved before comparing, so the test also holds when devDir is itself
    // reached through a symbolic link.
    std::string devDir = deviceBehind(roots.devDir);
    return !devDir.empty() && p.parent_path() == fs::path(devDir) &&
           numberAfter(p.filename().string(), "rfcomm").has_value();
}

std::optional<ComPortInfo> describeComPort(int number, const Roots& roots) {
    std::optional<std::string> path = resolveComPort(number, roots);
    if (!path) return std::nullopt;
    ComPortInfo info;
    info.number = number;
    info.path = *path;
    info.device = deviceBehind(*path);
    info.fromPortsDir = *path == roots.portsDir + "/COM" + std::to_string(number);
    info.bluetooth = isBluetoothRfcomm(*path, roots);
    return info;
}

}  // namespace stillpoint::portmap
