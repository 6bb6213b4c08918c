// The processor time the packet reader spends on the headset's stream through a Bluetooth socket
// (the link library reading "fd:N", the program's kept descriptor watched by number) against the
// same stream through a pseudo-terminal (a serial port through the port map), in one run.
//
// A writer thread plays the headset at its pace: 512 raw-sample packets a second and the
// once-a-second packet. Each path runs for the same time; its share is the process's processor time
// less the writer's own, over the wall time. The pseudo-terminal is measured before and after the
// socket, so a drift of the machine shows.
//
// Run: build/bench/headset/link_cpu_bench [seconds per run, default 10]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection_keeper.h"
#include "headset_link.h"
#include "port_data_wait.h"
#include "program_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& payload) {
    unsigned sum = 0;
    for (std::uint8_t byte : payload) sum += byte;
    std::vector<std::uint8_t> packet;
    packet.reserve(payload.size() + 4);
    packet.push_back(0xAA);
    packet.push_back(0xAA);
    packet.push_back(static_cast<std::uint8_t>(payload.size()));
    for (std::uint8_t byte : payload) packet.push_back(byte);
    packet.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    return packet;
}

std::vector<std::uint8_t> secondPacket() {
    std::vector<std::uint8_t> payload = {0x02, 0x00, 0x83, 0x18};
    for (int b : {2500, 900, 3600, 1600, 700, 700, 300, 200}) {
        payload.insert(payload.end(), {static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 8),
                                       static_cast<std::uint8_t>(b)});
    }
    payload.insert(payload.end(), {0x04, 50, 0x05, 60});
    return frame(payload);
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::atomic<long> valuesHandedOver{0};
int countDataStream(int type, const int16_t*, int) {
    if (type == QMX_DATA_MEDITATION) valuesHandedOver.fetch_add(1);
    return 0;
}

long switches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}
long contextSwitches = 0;  // of the last measure(), writer's included

// Plays the headset on `fd` for `seconds`; returns the processor share of everything but the writer.
double measure(int headsetFd, double seconds) {
    const long switchesBefore = switches();
    std::atomic<double> writerCpu{0};
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto started = Clock::now();
    std::thread headset([&] {
        const double ownBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto period = std::chrono::nanoseconds(1'000'000'000 / 513);
        const std::vector<std::uint8_t> rawSample = {0x80, 0x02, 0x01, 0x20};
        const std::vector<std::uint8_t> raw = frame(rawSample);
        const std::vector<std::uint8_t> second = secondPacket();
        auto next = Clock::now();
        for (long n = 1; Clock::now() - started < std::chrono::duration<double>(seconds); ++n) {
            next += period;
            std::this_thread::sleep_until(next);
            const std::vector<std::uint8_t>& packet = n % 513 == 0 ? second : raw;
            [[maybe_unused]] ssize_t written = ::write(headsetFd, packet.data(), packet.size());
        }
        writerCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ownBefore;
    });
    headset.join();
    contextSwitches = switches() - switchesBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    return (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - writerCpu) / wall;
}

// The packet reader on port `portName`, waiting with what `makeWait` gives once the port is open,
// while the headset plays on `headsetFd` for `seconds`: its processor share, or -1 when the port did
// not open.
double readThrough(const std::string& portName,
                   const std::function<std::unique_ptr<stillpoint::PortDataWait>()>& makeWait, int headsetFd,
                   double seconds) {
    stillpoint::ProgramState state;
    state.algoEntry.dataStreamFn = &countDataStream;
    stillpoint::HedlinkHeadsetLink link;
    stillpoint::ConnectionKeeper keeper(state, link);
    double share = -1;
    const int id = link.newConnectionId();
    if (link.connectSerial(id, portName, 57600) == 0) {
        keeper.track(id);
        keeper.startReader(makeWait());
        share = measure(headsetFd, seconds);
    }
    keeper.releaseConnection();
    return share;
}

double runTerminal(double seconds) {
    std::string pattern = (fs::temp_directory_path() / "stillpoint-linkcpu-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master);
    ::unlockpt(master);
    fs::create_directory("ports");
    fs::create_symlink(::ptsname(master), "ports/COM1");
    const double share = readThrough(
        "\\\\.\\COM1", [] { return stillpoint::makePortDataWait("ports/COM1"); }, master, seconds);
    ::close(master);
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return share;
}

double runSocket(double seconds) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    // The wait watches our own descriptor, as the Bluetooth start does.
    const double share = readThrough(
        "fd:" + std::to_string(ends[0]), [&] { return stillpoint::makeDescriptorDataWait(ends[0]); }, ends[1], seconds);
    ::close(ends[0]);
    ::close(ends[1]);
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double terminalBefore = runTerminal(seconds);
    const long terminalSwitches = contextSwitches;
    const double socket = runSocket(seconds);
    const long socketSwitches = contextSwitches;
    const double terminalAfter = runTerminal(seconds);
    std::printf(
        "packet reader processor share at the headset's pace (%.0f s each; context switches of the\n"
        "process, the writer's included):\n",
        seconds);
    std::printf("  pseudo-terminal  %.3f %%  %ld switches\n", terminalBefore * 100, terminalSwitches);
    std::printf("  socket (fd:N)    %.3f %%  %ld switches\n", socket * 100, socketSwitches);
    std::printf("  pseudo-terminal  %.3f %%  %ld switches (again)\n", terminalAfter * 100, contextSwitches);
    std::printf("  values handed over: %ld\n", valuesHandedOver.load());
    return socket < 0 || terminalBefore < 0 ? 1 : 0;
}
