// The port map on a scratch tree standing in for /dev, /sys/class/tty and ports/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "port_map.h"
#include "test_support.h"

namespace stillpoint::portmap_test {
using namespace stillpoint::portmap;

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so devices and links made in one test do not show
// up in another. Passing roots to the port map keeps the machine's real ports out of the results.
class PortMap : public ::testing::Test {
protected:
    void SetUp() override {
        roots.portsDir = dir.file("ports");
        roots.devDir = dir.file("dev");
        roots.sysClassTty = dir.file("sys");
        fs::create_directories(roots.portsDir);
        fs::create_directories(roots.devDir);
        fs::create_directories(roots.sysClassTty);
    }

    // Opening the stream creates an empty regular file, so in this tree a port is recognised by
    // its name and not by being a character device. The devices directory must already exist, or
    // no file appears and no error is raised.
    void device(const std::string& name) { std::ofstream(roots.devDir + "/" + name) << ""; }

    // An on-board UART: a device node and its sysfs entry with a device link and a port type.
    void uart(const std::string& name, bool hardware, const char* type) {
        device(name);
        fs::path tty = fs::path(roots.sysClassTty) / name;
        fs::create_directories(tty);
        // Only the presence of the link counts in these tests, so it may point at any existing
        // directory. The entry's own directory has to be created first.
        if (hardware) fs::create_directory_symlink(dir.path(), tty / "device");
        // A null type leaves the attribute out altogether, which is a different case from "0":
        // ttyS12 without a type is listed, ttyS1 with type 0 is not.
        if (type != nullptr) std::ofstream(tty / "type") << type << "\n";
    }

    // The target is stored as given and need not exist, which is how the tests make dangling
    // entries.
    void link(const std::string& com, const std::string& target) {
        fs::create_symlink(target, roots.portsDir + "/" + com);
    }

    hedlink::link_test::TempFolder dir;
    Roots roots;
};

TEST(ComPortNumber, AcceptsWindowsStyleNamesOnly) {
    const struct {
        int line;
        const char* name;
        int number;  // 0: not a COM name
    } cases[] = {
        {__LINE__, "\\\\.\\COM3", 3},
        {__LINE__, "COM3", 3},
        {__LINE__, "com12", 12},
        {__LINE__, "\\\\.\\COM255", 255},
        {__LINE__, "COM9999", 9999},
        {__LINE__, "COM10000", 0},
        {__LINE__, "COM0", 0},
        {__LINE__, "COM03", 0},
        {__LINE__, "COM", 0},
        {__LINE__, "\\\\.\\COM", 0},
        {__LINE__, "COM3x", 0},
        {__LINE__, "COM-3", 0},
        {__LINE__, "/dev/ttyS0", 0},
        {__LINE__, "\\\\.\\LPT1", 0},
        {__LINE__, "", 0},
        {__LINE__, "ports/COM3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        auto n = comPortNumber(c.name);
        // An empty result is read as 0, the table's mark for a rejected name.
        EXPECT_EQ(n.value_or(0), c.number);
    }
    EXPECT_EQ(comPortName(7), "\\\\.\\COM7");
}

// Numbers are compared as numbers: ttyUSB2 comes before ttyUSB10, which plain text order would
// reverse. The kinds come as rfcomm, ttyUSB, ttyACM, ttyS. Names such as ttyUSBx, tty5 and console
// are left out.
TEST_F(PortMap, SystemPortsComeByKindThenNumber) {
    for (const char* name :
         {"rfcomm1", "rfcomm0", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBx", "tty5", "ttyprintk", "console"}) {
        device(name);
    }
    uart("ttyS0", true, "4");
    uart("ttyS1", true, "0");       // the driver found no UART behind it
    uart("ttyS2", false, "4");      // no device behind it
    uart("ttyS12", true, nullptr);  // a driver without a type attribute
    uart("ttyS3", true, "1");

    const std::string dev = roots.devDir + "/";
    EXPECT_EQ(listSystemPorts(roots),
              (std::vector<std::string>{dev + "rfcomm0", dev + "rfcomm1", dev + "ttyUSB2", dev + "ttyUSB10",
                                        dev + "ttyACM0", dev + "ttyS0", dev + "ttyS3", dev + "ttyS12"}));
}

// The system list here is ttyUSB0 as 1 and ttyACM0 as 2; "other" fits no known kind. COM2
// therefore has two candidates and the link wins, while COM5 exists only through its link.
TEST_F(PortMap, APortsEntryWinsOverTheSystemList) {
    device("ttyUSB0");
    device("ttyACM0");
    device("other");
    link("COM2", roots.devDir + "/other");
    link("COM5", roots.devDir + "/gone");  // dangling, still the user's choice

    EXPECT_EQ(resolveComPort(1, roots), roots.devDir + "/ttyUSB0");
    // The result is the path of the link itself, not of the device it points to.
    EXPECT_EQ(resolveComPort(2, roots), roots.portsDir + "/COM2");
    EXPECT_EQ(resolveComPort(5, roots), roots.portsDir + "/COM5");
    EXPECT_EQ(resolveComPort(3, roots), std::nullopt) << "beyond the system list";
    EXPECT_EQ(resolveComPort(0, roots), std::nullopt);

    EXPECT_EQ(resolvePortName("\\\\.\\COM2", roots), roots.portsDir + "/COM2");
    EXPECT_EQ(resolvePortName("COM1", roots), roots.devDir + "/ttyUSB0");
    EXPECT_EQ(resolvePortName("/dev/ttyX9", roots), "/dev/ttyX9") << "absolute paths as given";
    EXPECT_EQ(resolvePortName("relative/port", roots), "relative/port");
    EXPECT_EQ(resolvePortName("", roots), std::nullopt);
    // COM4 has neither a link nor a fourth system port, so the name is not passed through as a
    // path would be.
    EXPECT_EQ(resolvePortName("\\\\.\\COM4", roots), std::nullopt);
}

TEST_F(PortMap, ByDefaultThePortsDirectoryIsInTheCurrentDirectory) {
    fs::create_directories(dir.file("work/ports"));
    fs::create_symlink("/dev/null", dir.file("work/ports/COM3"));
    // The default ports directory is a relative path, so the change of folder must last through
    // both checks below.
    hedlink::link_test::InFolder inWork(dir / "work");
    EXPECT_EQ(resolvePortName("\\\\.\\COM3"), "ports/COM3");
    EXPECT_EQ(deviceBehind("ports/COM3"), "/dev/null");
}

// A link is judged by the device it leads to: COM1 reaches rfcomm0 and counts, COM2 reaches
// ttyUSB0 and does not. A link to a missing device is not Bluetooth either.
TEST_F(PortMap, TellsBluetoothLinksFromOthers) {
    device("rfcomm0");
    device("ttyUSB0");
    link("COM1", roots.devDir + "/rfcomm0");
    link("COM2", roots.devDir + "/ttyUSB0");
    link("COM3", roots.devDir + "/missing");
    std::ofstream(dir.file("rfcomm7")) << "";  // named like one, but not among the devices

    EXPECT_TRUE(isBluetoothRfcomm(roots.portsDir + "/COM1", roots));
    EXPECT_TRUE(isBluetoothRfcomm(roots.devDir + "/rfcomm0", roots));
    EXPECT_FALSE(isBluetoothRfcomm(roots.portsDir + "/COM2", roots));
    EXPECT_FALSE(isBluetoothRfcomm(roots.portsDir + "/COM3", roots));
    EXPECT_FALSE(isBluetoothRfcomm(dir.file("rfcomm7"), roots));
    EXPECT_FALSE(isBluetoothRfcomm("/dev/null", roots));
}

// The system list is rfcomm0, then ttyUSB0. Number 2 would be ttyUSB0, but its link leads to
// rfcomm0, so both numbers describe the same Bluetooth device and differ in path and fromPortsDir.
TEST_F(PortMap, DescribesWhatEachNumberIs) {
    device("rfcomm0");
    device("ttyUSB0");
    link("COM2", roots.devDir + "/rfcomm0");

    auto com1 = describeComPort(1, roots);
    ASSERT_TRUE(com1);
    EXPECT_EQ(com1->path, roots.devDir + "/rfcomm0");
    EXPECT_EQ(com1->device, deviceBehind(roots.devDir + "/rfcomm0"));
    EXPECT_FALSE(com1->fromPortsDir);
    EXPECT_TRUE(com1->bluetooth);

    auto com2 = describeComPort(2, roots);
    ASSERT_TRUE(com2);
    EXPECT_EQ(com2->path, roots.portsDir + "/COM2");
    EXPECT_TRUE(com2->fromPortsDir);
    EXPECT_TRUE(com2->bluetooth);

    auto com3 = describeComPort(3, roots);
    ASSERT_FALSE(com3) << "two system ports, and no ports/COM3";
}

}  // namespace
}  // namespace stillpoint::portmap_test
