// The program itself (build/bin/stillpoint, offscreen), driven by command numbers on its standard
// input (STILLPOINT_COMMAND_INPUT=stdin): Start with the simulator present, Exit, a termination signal
// and a kill in the middle of the session.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "control_ids.h"
#include "hedlink.h"
#include "simulator_process.h"

namespace stillpoint::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stillpoint-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // True once the program holds the simulator's terminal among its open files. (Probing with an
    // open of our own could take the port from under the program's scan.)
    static bool holdsTerminal(const ProgramProcess& program) {
        const fs::path terminal = fs::canonical("ports/COM1");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program.pid()) + "/fd", error)) {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored) == terminal) return true;
        }
        return false;
    }
    static bool waitUntilConnected(const ProgramProcess& program) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holdsTerminal(program) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return holdsTerminal(program);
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

    fs::path dir_;
    fs::path previous_;
};

const std::vector<std::string> kProgramEnvironment = {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin"};

TEST_F(ProgramTest, ExitDuringASessionReleasesThePortAndWritesTheSettings) {
    SimulatorProcess simulator(HEADSET_SIM_PROGRAM, {"calm", "--speed", "10", "--no-raw"});
    ASSERT_TRUE(simulator.ready());
    ProgramProcess program(STILLPOINT_PROGRAM, {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin"});
    ASSERT_TRUE(program.started());

    program.send(std::to_string(IDC_START));
    ASSERT_TRUE(waitUntilConnected(program)) << "the program never connected";
    // While the session runs nobody else can open the port.
    const int probe = HL_GetNewConnectionId();
    EXPECT_NE(HL_Connect(probe, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL), 0);
    HL_FreeConnection(probe);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // a few seconds of session

    program.send("105");  // Exit
    EXPECT_EQ(program.wait(60), 0);

    EXPECT_EQ(settingsLine().size(), 30U);
    EXPECT_TRUE(portIsFree());
}

TEST_F(ProgramTest, TerminationSignalsEndTheProgramAsExitDoes) {
    SimulatorProcess simulator(HEADSET_SIM_PROGRAM, {"calm", "--speed", "10", "--no-raw"});
    ASSERT_TRUE(simulator.ready());
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        fs::remove("eeg.cfg");
        ProgramProcess program(STILLPOINT_PROGRAM, kProgramEnvironment);
        ASSERT_TRUE(program.started());
        program.send(std::to_string(IDC_START));
        ASSERT_TRUE(waitUntilConnected(program));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // into the session

        program.signal(signalNumber);
        EXPECT_EQ(program.wait(30), 0) << "ended as Exit ends it";
        EXPECT_EQ(settingsLine(), "300101100000000023100000110000") << "the settings were written";
        EXPECT_TRUE(portIsFree()) << "the library and the port were released";
    }
}

TEST_F(ProgramTest, AKilledProgramLeavesThePortToTheNextRunOfANormalUser) {
    // As a user without the superuser's right to open a port another program marked exclusive.
    const int user = ::geteuid() == 0 ? 65534 : -1;
    ::chmod(dir_.c_str(), 0777);
    SimulatorProcess simulator(HEADSET_SIM_PROGRAM, {"calm", "--speed", "10", "--no-raw"}, 1, user);
    ASSERT_TRUE(simulator.ready());
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin",
                                                  "HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + dir_.string()};
    {
        ProgramProcess first(STILLPOINT_PROGRAM, environment, user);
        ASSERT_TRUE(first.started());
        first.send(std::to_string(IDC_START));
        ASSERT_TRUE(waitUntilConnected(first)) << "the first run never connected";
        first.signal(SIGKILL);
        EXPECT_EQ(first.wait(10), -1);
    }
    ProgramProcess second(STILLPOINT_PROGRAM, environment, user);
    ASSERT_TRUE(second.started());
    second.send(std::to_string(IDC_START));
    EXPECT_TRUE(waitUntilConnected(second)) << "the port stayed taken after the kill";
    second.send("105");
    EXPECT_EQ(second.wait(60), 0);
}

}  // namespace
}  // namespace stillpoint::e2e
