// The program as main() assembles it, with a Bluetooth headset chosen in headset.cfg and the real
// client of the Bluetooth service, against a stand-in service (standin_bluetoothd.py) on a private
// message bus of the test's own. The stand-in's serial link carries the headset simulator's stream
// (headset-sim --print-path).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bluez_link_provider.h"
#include "child_process.h"
#include "headset_choice.h"
#include "session_fixture.h"

namespace stillpoint::e2e_test {

inline constexpr char kHeadsetAddress[] = "00:1A:7D:DA:71:13";
inline constexpr char kHeadsetLabel[] = "Crestband (00:1A:7D:DA:71:13)";

class BluetoothFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        const std::string socket = (dir_.path() / "system_bus_socket").string();
        busAddress_ = "unix:path=" + socket;
        bus_ = std::make_unique<ChildProcess>(
            "dbus-daemon", test_support::ChildOptions{
                               .arguments = {"--session", "--nofork", "--nopidfile", "--address=" + busAddress_}});
        ASSERT_TRUE(test_support::waitUntil([&] { return std::filesystem::exists(socket) || !bus_->running(); },
                                            std::chrono::seconds(20)) &&
                    std::filesystem::exists(socket))
            << "the private bus did not start";
        previousBus_ = getenv("DBUS_SYSTEM_BUS_ADDRESS") ? getenv("DBUS_SYSTEM_BUS_ADDRESS") : "";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
        ASSERT_TRUE(saveHeadsetChoice({HeadsetChoice::Way::Bluetooth, kHeadsetAddress, "Crestband"}));
    }

    void TearDown() override {
        SessionFixture::TearDown();  // the window and the headset control end while the client still runs
        provider_.reset();
        standin_.reset();
        headsetSim_.reset();
        bus_.reset();
        if (previousBus_.empty()) {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        } else {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", previousBus_.c_str(), 1);
        }
    }

    // The headset simulator on a terminal of its own; returns the terminal's path.
    std::string startHeadset(std::vector<std::string> arguments) {
        arguments.push_back("--print-path");
        // A file of its own for each simulator: a later one never reads the terminal an earlier one printed.
        const auto out = dir_.path() / ("headset-sim-" + std::to_string(++headsetSims_) + ".out");
        headsetSim_ = std::make_unique<ChildProcess>(HEADSET_SIM_PROGRAM,
                                                     test_support::ChildOptions{.arguments = arguments, .output = out});
        std::string path;
        test_support::waitUntil(
            [&] {
                std::ifstream in(out);
                std::getline(in, path);
                return !path.empty() || !headsetSim_->running();
            },
            std::chrono::seconds(20));
        EXPECT_FALSE(path.empty()) << "the headset simulator printed no terminal";
        simulatorStarted_ = std::chrono::steady_clock::now();
        return path;
    }

    // The stand-in Bluetooth service with `arguments` (the private bus is added).
    void startStandin(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {STANDIN_BLUETOOTHD, "--bus", busAddress_});
        ++standins_;  // each writes a log of its own
        standin_ = std::make_unique<ChildProcess>(
            "/usr/bin/python3",
            test_support::ChildOptions{.arguments = arguments, .output = standinLog(), .input = true});
        ASSERT_TRUE(waitForStandin("ready", 20)) << standinText();
    }
    // The stand-in with one paired headset whose link carries a simulator playing `headsetArguments`.
    void startStandinWithHeadset(std::vector<std::string> headsetArguments, std::vector<std::string> more = {}) {
        const std::string terminal = startHeadset(std::move(headsetArguments));
        std::vector<std::string> arguments = {"--device", std::string(kHeadsetAddress) + "=Crestband=paired",
                                              "--headset", terminal};
        arguments.insert(arguments.end(), more.begin(), more.end());
        startStandin(arguments);
    }

    std::filesystem::path standinLog() const { return dir_.path() / ("standin-" + std::to_string(standins_) + ".log"); }
    std::string standinText() const { return test_support::readFile(standinLog()); }
    bool standinSaid(const std::string& line) const {
        return ("\n" + standinText()).find("\n" + line + "\n") != std::string::npos;
    }
    // Runs the program's event loop until the stand-in has written `line`.
    bool waitForStandin(const std::string& line, double seconds) {
        return waitUntil([&] { return standinSaid(line); }, seconds);
    }
    void tellStandin(const std::string& command) { standin_->send(command); }

    // The program with the client of the Bluetooth service, as main() wires it.
    MainWindow& openBluetoothProgram() {
        MainWindow& window = openProgram();
        provider_ = std::make_unique<bluez::BluezLinkProvider>();
        headset_->setBluetoothLinkProvider(provider_.get());
        useHundredScale();
        return window;
    }

    std::string connectedText() const { return std::string("Connected to headset ") + kHeadsetLabel; }

    // The status texts posted so far, one a line (for failure messages).
    std::string statusTrail() const {
        std::string all;
        for (const std::string& t : headsetStatusTexts()) all += t + "\n";
        return all;
    }

    int standins_ = 0;
    std::string busAddress_;
    std::string previousBus_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> standin_;
    std::unique_ptr<ChildProcess> headsetSim_;
    std::unique_ptr<bluez::BluezLinkProvider> provider_;
    int headsetSims_ = 0;  // simulators started so far
};

}  // namespace stillpoint::e2e_test
