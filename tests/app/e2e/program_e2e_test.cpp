// The program itself (build/bin/stillpoint, offscreen), driven by command numbers on its standard
// input (STILLPOINT_COMMAND_INPUT=stdin): Start with the simulator present, Exit, a termination signal
// and a kill in the middle of the session.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "control_ids.h"
#include "hedlink.h"
#include "simulator.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace stillpoint::e2e_test {
namespace {

namespace fs = std::filesystem;
using test_support::ChildOptions;
using test_support::ChildProcess;

class ProgramTest : public ::testing::Test {
protected:
    // True once the program holds the simulator's terminal among its open files. (Probing with an
    // open of our own could take the port from under the program's scan.)
    static bool holdsTerminal(const ChildProcess& program) {
        const fs::path terminal = fs::canonical("ports/COM1");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program.pid()) + "/fd", error)) {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored) == terminal) return true;
        }
        return false;
    }
    static bool waitUntilConnected(const ChildProcess& program) {
        return test_support::waitUntil([&] { return holdsTerminal(program); }, std::chrono::seconds(30),
                                       std::chrono::milliseconds(50));
    }
    static std::string settingsLine() {
        std::ifstream settings("eeg.cfg");
        std::string line;
        std::getline(settings, line);
        return line;
    }
    static bool portIsFree() {
        const int id = HL_GetNewConnectionId();
        const bool free = HL_Connect(id, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL) == 0;
        HL_FreeConnection(id);
        return free;
    }

    test_support::TempFolder dir_{"stillpoint-e2e"};
    test_support::InFolder inDir_{dir_.path()};
};

// The program, offscreen, taking command numbers on its standard input.
const ChildOptions kProgram{.environment = {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin"},
                            .input = true};
const ChildOptions kSimulator{.arguments = {"calm", "--speed", "10", "--no-raw"}};

TEST_F(ProgramTest, ExitDuringASessionReleasesThePortAndWritesTheSettings) {
    ChildProcess simulator(HEADSET_SIM_PROGRAM, kSimulator);
    ASSERT_TRUE(simulatorReady(simulator));
    ChildProcess program(STILLPOINT_PROGRAM, kProgram);
    ASSERT_TRUE(program.started());

    program.send(std::to_string(IDC_START));
    ASSERT_TRUE(waitUntilConnected(program)) << "the program never connected";
    // While the session runs nobody else can open the port.
    const int probe = HL_GetNewConnectionId();
    EXPECT_NE(HL_Connect(probe, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL), 0);
    HL_FreeConnection(probe);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // a few seconds of session

    program.send(std::to_string(IDM_EXIT));
    EXPECT_EQ(program.wait(std::chrono::seconds(60)), 0);

    EXPECT_EQ(settingsLine().size(), 30U);
    EXPECT_TRUE(portIsFree());
}

TEST_F(ProgramTest, TerminationSignalsEndTheProgramAsExitDoes) {
    ChildProcess simulator(HEADSET_SIM_PROGRAM, kSimulator);
    ASSERT_TRUE(simulatorReady(simulator));
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        fs::remove("eeg.cfg");
        ChildProcess program(STILLPOINT_PROGRAM, kProgram);
        ASSERT_TRUE(program.started());
        program.send(std::to_string(IDC_START));
        ASSERT_TRUE(waitUntilConnected(program));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // into the session

        program.signal(signalNumber);
        EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0) << "ended as Exit ends it";
        EXPECT_EQ(settingsLine(), "300101100000000023100000110000") << "the settings were written";
        EXPECT_TRUE(portIsFree()) << "the library and the port were released";
    }
}

// The program and the simulator with their libraries, pictures and sounds copied into `folder`, for
// a user who may not be able to enter the build tree (a checkout in a folder only its owner opens).
// The copies find the libraries through LD_LIBRARY_PATH, the pictures and sounds beside themselves.
struct CopiedPrograms {
    fs::path program, simulator, libraries;
};
CopiedPrograms copyPrograms(const fs::path& folder) {
    const fs::path built = fs::path(STILLPOINT_PROGRAM).parent_path();
    const CopiedPrograms copied{folder / "bin" / "stillpoint", folder / "bin" / "headset-sim", folder / "lib"};
    fs::create_directories(folder / "bin");
    fs::create_directories(copied.libraries);
    fs::copy_file(STILLPOINT_PROGRAM, copied.program);
    fs::copy_file(HEADSET_SIM_PROGRAM, copied.simulator);
    for (const char* data : {"images", "sounds"})
        fs::copy(built / data, folder / "bin" / data, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(built.parent_path() / "lib")) {
        if (entry.path().filename().string().find(".so") != std::string::npos) {
            fs::copy(entry.path(), copied.libraries / entry.path().filename(), fs::copy_options::copy_symlinks);
        }
    }
    return copied;
}

// The sanitizers' options with their suppression files copied into `folder`, for a user who may not
// be able to read them in the checkout (a sanitizer that cannot read its file ends the program).
std::vector<std::string> sanitizerOptionsFor(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        std::string options = value;
        const std::string key = "suppressions=";
        const std::size_t at = options.find(key);
        if (at != std::string::npos) {
            const std::size_t from = at + key.size();
            const std::size_t to = std::min(options.find(':', from), options.size());
            const fs::path copy = folder / (std::string(name) + ".supp");
            fs::copy_file(options.substr(from, to - from), copy, fs::copy_options::overwrite_existing);
            options.replace(from, to - from, copy.string());
        }
        entries.push_back(std::string(name) + "=" + options);
    }
    return entries;
}

TEST_F(ProgramTest, AKilledProgramLeavesThePortToTheNextRunOfANormalUser) {
    // As a user without the superuser's right to open a port another program marked exclusive.
    const int user = ::geteuid() == 0 ? 65534 : -1;
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::replace);
    const CopiedPrograms copied = copyPrograms(dir_.path() / "installed");
    std::vector<std::string> environment = sanitizerOptionsFor(dir_.path() / "installed");
    environment.push_back("LD_LIBRARY_PATH=" + copied.libraries.string());
    ChildOptions simulatorOptions = kSimulator;
    simulatorOptions.user = user;
    simulatorOptions.environment.insert(simulatorOptions.environment.end(), environment.begin(), environment.end());
    ChildProcess simulator(copied.simulator.string(), simulatorOptions);
    ASSERT_TRUE(simulatorReady(simulator));
    ChildOptions programOptions = kProgram;
    programOptions.environment.push_back("HOME=" + dir_.path().string());
    programOptions.environment.push_back("XDG_RUNTIME_DIR=" + dir_.path().string());
    programOptions.environment.insert(programOptions.environment.end(), environment.begin(), environment.end());
    programOptions.user = user;
    {
        ChildProcess first(copied.program.string(), programOptions);
        ASSERT_TRUE(first.started());
        first.send(std::to_string(IDC_START));
        ASSERT_TRUE(waitUntilConnected(first)) << "the first run never connected";
        first.signal(SIGKILL);
        EXPECT_EQ(first.wait(std::chrono::seconds(10)), 128 + SIGKILL);
    }
    ChildProcess second(copied.program.string(), programOptions);
    ASSERT_TRUE(second.started());
    second.send(std::to_string(IDC_START));
    EXPECT_TRUE(waitUntilConnected(second)) << "the port stayed taken after the kill";
    second.send(std::to_string(IDM_EXIT));
    EXPECT_EQ(second.wait(std::chrono::seconds(60)), 0);
}

}  // namespace
}  // namespace stillpoint::e2e_test
