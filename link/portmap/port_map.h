// The port map: which Linux device a COM port number stands for.
//
// COMn is, in this order:
//   1. the entry "ports/COMn" of the current directory, when it exists (normally a symbolic link to
//      a device; users and the headset simulator create these);
//   2. otherwise the n-th device of the system port list (listSystemPorts): Bluetooth serial links
//      /dev/rfcomm*, then /dev/ttyUSB*, then /dev/ttyACM*, then the on-board /dev/ttyS* that have
//      hardware behind them, each group in numeric order. COM1 is the first device of the list.
//
// Nothing here opens a device; the functions only look at names, directory entries and sysfs.
// Failures show in the results; only running out of memory throws. The roots are parameters so that tests can point them at a scratch tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stillpoint::portmap {

// Where the map looks. The defaults are the running system's.
struct Roots {
    std::string portsDir = "ports";              // per-directory links, relative to the current directory
    std::string devDir = "/dev";                 // device nodes
    std::string sysClassTty = "/sys/class/tty";  // the kernel's view of each tty
};

// The number n of a name "\\.\COMn" or "COMn" (the letters in any case, n from 1 to 9999 without
// leading zeros); nothing for any other name.
std::optional<int> comPortNumber(std::string_view name);

// The name a program hands to HL_Connect for COM port n: "\\.\COMn".
std::string comPortName(int number);

// The system's serial devices in COM order: element 0 is COM1 (unless ports/COM1 overrides it).
std::vector<std::string> listSystemPorts(const Roots& roots = {});

// The path to open for COM port n: "ports/COMn" (under roots.portsDir) when that entry exists, even
// as a dangling link; otherwise the n-th system port; nothing when neither exists.
std::optional<std::string> resolveComPort(int number, const Roots& roots = {});

// The path to open for a port name: a name beginning with '/' as given, a COM name through
// resolveComPort, any other name as given (a path relative to the current directory). Nothing for
// an empty name or a COM name the map does not know.
std::optional<std::string> resolvePortName(std::string_view name, const Roots& roots = {});

// The device a path leads to once every symbolic link is followed; empty when it leads nowhere.
std::string deviceBehind(const std::string& path);

// True when the path (following symbolic links) is a Bluetooth RFCOMM serial device: a character
// device of the RFCOMM major number, or a node named rfcommN in roots.devDir.
bool isBluetoothRfcomm(const std::string& path, const Roots& roots = {});

// Everything the program shows about one COM number.
struct ComPortInfo {
    int number = 0;
    std::string path;           // what HL_Connect opens
    std::string device;         // the device behind it (empty for a dangling link)
    bool fromPortsDir = false;  // path is a ports/COMn entry rather than a system port
    bool bluetooth = false;     // the device is an RFCOMM link
};

// The map's answer for COM port n, or nothing when n maps to no device.
std::optional<ComPortInfo> describeComPort(int number, const Roots& roots = {});

}  // namespace stillpoint::portmap
