// A device this user may not open: the permission check and the scan's status text, with the real
// link library and port map on a file standing in for the device.
//
// Root passes every access check, so under root each case runs in a forked child that first drops
// to the unprivileged user "nobody" (uid and gid 65534, no supplementary groups) and reports back
// through a pipe. Without root the case runs in-process on a file the user cannot read.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "connection_keeper.h"
#include "control_ids.h"
#include "headset_discovery.h"
#include "headset_fakes.h"
#include "port_permission.h"
#include "temp_folder.h"

namespace stillpoint::headset_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A temporary folder the unprivileged child can reach the files of.
class ScratchDir : public test_support::TempFolder {
public:
    ScratchDir() : TempFolder("stillpoint-permission") { ::chmod(path().c_str(), 0755); }
};

// Runs `body` as an unprivileged user in `dir` and returns what it produced.
std::string runUnprivileged(const fs::path& dir, const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        std::string out = body();
        fs::current_path(previous);
        return out;
    }
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        if (::chdir(dir.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0) {
            out = "could not drop privileges";
        } else {
            out = body();
        }
        [[maybe_unused]] ssize_t n = ::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

struct DeviceStandIn {
    fs::path path;
    std::string group;  // the group the file belongs to
    bool groupMayOpen;  // what the check should conclude
};

// A file in `dir` that the unprivileged user may not open: under root owned by root and a group
// with read and write access (dialout when it exists); otherwise the user's own file, mode 000.
DeviceStandIn makeForbiddenDevice(const fs::path& dir) {
    DeviceStandIn device{dir / "ttyFORBIDDEN0", "", false};
    ::close(::open(device.path.c_str(), O_CREAT | O_WRONLY, 0600));
    if (::geteuid() == 0) {
        const group* g = ::getgrnam("dialout");
        const gid_t gid = g != nullptr ? g->gr_gid : 20;
        device.group = g != nullptr ? "dialout" : (::getgrgid(20) != nullptr ? ::getgrgid(20)->gr_name : "");
        [[maybe_unused]] int rc = ::chown(device.path.c_str(), 0, gid);
        ::chmod(device.path.c_str(), 0660);
        device.groupMayOpen = !device.group.empty();
    } else {
        ::chmod(device.path.c_str(), 0);
        const group* g = ::getgrgid(::getegid());
        device.group = g != nullptr ? g->gr_name : "";
    }
    return device;
}

TEST(PortPermission, RefusedDeviceIsReportedWithItsGroup) {
    ScratchDir dir;
    const DeviceStandIn device = makeForbiddenDevice(dir.path());
    fs::create_directory(dir.path() / "ports");
    fs::create_symlink(device.path, dir.path() / "ports" / "COM1");

    const std::string result = runUnprivileged(dir.path(), [] {
        const std::optional<PermissionDenial> denial = checkPortPermission("ports/COM1");
        if (!denial) return std::string("allowed");
        return denial->device + "|" + denial->group + "|" + (denial->groupMayOpen ? "group" : "admin");
    });

    EXPECT_EQ(result, device.path.string() + "|" + device.group + "|" + (device.groupMayOpen ? "group" : "admin"));
}

TEST(PortPermission, OpenDeviceAndMissingPathAreNotPermissionProblems) {
    ScratchDir dir;
    const fs::path open = dir.path() / "ttyOPEN0";
    ::close(::open(open.c_str(), O_CREAT | O_WRONLY, 0666));
    ::chmod(open.c_str(), 0666);
    EXPECT_FALSE(checkPortPermission(open.string()).has_value());
    EXPECT_FALSE(checkPortPermission((dir.path() / "absent").string()).has_value());
}

TEST(PortPermission, ScanNamesTheRefusedDeviceAndTheFix) {
    ScratchDir dir;
    const DeviceStandIn device = makeForbiddenDevice(dir.path());
    fs::create_directory(dir.path() / "ports");
    fs::create_symlink(device.path, dir.path() / "ports" / "COM1");

    // The real link library and port map. COM1 is the stand-in; the scan goes on through whatever
    // serial devices the machine has, which the unprivileged user may not open or which stay silent,
    // and the first refusal is the one named.
    const std::string status = runUnprivileged(dir.path(), [] {
        CallLog calls;
        ProgramState state;
        HedlinkHeadsetLink link;
        SystemSerialPortLookup ports;
        ConnectionKeeper keeper(state, link);
        FakeUi ui(calls);
        FakeDisplay display(calls);
        FakeClock clock(calls);
        HeadsetDiscovery discovery(state, link, ports, keeper, ui, display, clock);
        discovery.connectHeadset();
        const auto texts = calls.with(textEntry(IDC_STATUS, ""));
        return texts.empty() ? std::string("no text") : texts.back();
    });

    const std::string fix = device.groupMayOpen ? "add yourself to the group '" + device.group + "' and log in again"
                                                : "ask the administrator for read and write access to it";
    EXPECT_EQ(status, "No headset found: no permission to open " + device.path.string() + "; " + fix);
}

}  // namespace
}  // namespace stillpoint::headset_test
