// The program itself (build/bin/stillpoint, offscreen), driven by command numbers on its standard
// input (STILLPOINT_COMMAND_INPUT=stdin): Start with the simulator present, Exit in the middle of
// the session.
#include <fcntl.h>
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
    fs::path dir_;
    fs::path previous_;
};

TEST_F(ProgramTest, ExitDuringASessionReleasesThePortAndWritesTheSettings) {
    SimulatorProcess simulator(HEADSET_SIM_PROGRAM, {"calm", "--speed", "10", "--no-raw"});
    ASSERT_TRUE(simulator.ready());
    ProgramProcess program(STILLPOINT_PROGRAM, {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin"});
    ASSERT_TRUE(program.started());

    program.send(std::to_string(IDC_START));
    // Connected: the program holds the simulator's terminal among its open files. (Probing with an
    // open of our own could take the port from under the program's scan.)
    const fs::path terminal = fs::canonical("ports/COM1");
    const auto holdsTerminal = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program.pid()) + "/fd", error)) {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored) == terminal) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holdsTerminal() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(holdsTerminal()) << "the program never connected";
    // While the session runs nobody else can open the port.
    const int probe = HL_GetNewConnectionId();
    EXPECT_NE(HL_Connect(probe, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL), 0);
    HL_FreeConnection(probe);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // a few seconds of session

    program.send("105");  // Exit
    EXPECT_EQ(program.wait(60), 0);

    std::ifstream settings("eeg.cfg");
    std::string line;
    ASSERT_TRUE(std::getline(settings, line));
    EXPECT_EQ(line.size(), 30U);
    const int id = HL_GetNewConnectionId();
    EXPECT_EQ(HL_Connect(id, "\\\\.\\COM1", 57600, HL_SOURCE_SERIAL), 0);  // released
    HL_FreeConnection(id);
}

}  // namespace
}  // namespace stillpoint::e2e
