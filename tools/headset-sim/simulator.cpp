/*
 * Runs one simulator session from its options to an exit status. It either prints the per-second
 * values as text and returns, or builds a byte schedule, opens a pseudo-terminal and plays the
 * schedule into it. The play loop sends what is due, asks the schedule when the next bytes are
 * due, and sleeps until then or until a descriptor reports something. Setup helpers return null
 * and fill an error text, which is printed once by the caller. The loop ends on a stop signal, at
 * the requested duration or when waiting fails.
 */
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pacing_clock.h"
#include "packet_schedule.h"
#include "port_link.h"
#include "pty_port.h"
#include "replay_schedule.h"
#include "timeline_csv.h"

namespace headsetsim {
namespace {

constexpr std::size_t kMaxTimelineBytes = 64u << 20;
constexpr std::size_t kMaxReplayBytes = 256u << 20;
// The raw signal draws from its own random stream, so sending raw samples or not (or blinks) never
// changes the per-second values of a seed.
constexpr std::uint64_t kRawSeedMix = 0x9E3779B97F4A7C15ull;
constexpr std::chrono::milliseconds kShortestWait{1};

// Reads the file to its end, or returns nothing with `error` set. The descriptor is closed on each
// way out.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::size_t limit, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    // Opening a folder read-only succeeds, and only reading it would fail, so it is caught here
    // with a clearer message.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    std::uint8_t buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked before the bytes are added, so the result never grows past the limit; a file of
        // exactly the limit is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            error = path + " is too large (more than " + std::to_string(limit >> 20) + " MB)";
            ::close(fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

// The per-second values of the chosen scenario (not replay), or null with `error` set.
std::unique_ptr<SecondSource> makeSource(const Options& options, std::string& error) {
    if (options.scenario != Scenario::Timeline) return makeGeneratedScenario(options.scenario, options.seed);
    const auto bytes = readWholeFile(options.file, kMaxTimelineBytes, error);
    if (!bytes) return nullptr;
    TimelineParse parsed = parseTimeline(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (parsed.error) {
        // A positive line number gives "file:12: message"; otherwise the number is left out and
        // the text reads "file: message".
        error = options.file + (parsed.error->line > 0 ? ":" + std::to_string(parsed.error->line) : std::string()) +
                ": " + parsed.error->message;
        return nullptr;
    }
    return makeTimelineSource(std::move(parsed.rows), options.loop);
}

std::unique_ptr<ByteSchedule> makeSchedule(const Options& options, std::string& error) {
    if (options.scenario == Scenario::Replay) {
        auto bytes = readWholeFile(options.file, kMaxReplayBytes, error);
        if (!bytes) return nullptr;
        // ReplaySchedule requires at least one byte, because it takes offsets modulo the
        // recording's length.
        if (bytes->empty()) {
            error = options.file + " is empty";
            return nullptr;
        }
        return std::make_unique<ReplaySchedule>(std::move(*bytes), options.loop, options.stopAfter);
    }
    auto source = makeSource(options, error);
    if (!source) return nullptr;
    std::unique_ptr<RawSignal> raw;
    // Without raw samples the pointer stays null, and the blinks option has no effect.
    if (options.raw) raw = std::make_unique<RawSignal>(options.seed ^ kRawSeedMix, options.blinks);
    return std::make_unique<PacketSchedule>(std::move(source), std::move(raw), options.stopAfter);
}

// Needs options.printSeconds to be set, since it is read unchecked. The values come from the same
// makeSource as a played session, so a seed prints the seconds that it would send.
int printSeconds(const Options& options, std::ostream& out, std::ostream& err) {
    std::string error;
    auto source = makeSource(options, error);
    if (!source) {
        err << "headset-sim: " << error << '\n';
        return 1;
    }
    int count = *options.printSeconds;
    if (options.stopAfter) count = std::min(count, *options.stopAfter);
    out << timelineHeader() << '\n';
    for (int s = 0; s < count; ++s) {
        const auto values = source->next();
        // A timeline that does not loop may run out before the count is reached; the shorter
        // output still counts as success.
        if (!values) break;
        out << formatTimelineRow(*values) << '\n';
    }
    out.flush();
    // The flush comes first so that a late write error, such as a full disk, shows in the stream's
    // state and gives status 1.
    return out ? 0 : 1;
}

// Blocks the stop signals and returns a descriptor that reports them, or -1.
int stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // A signalfd reports only signals that are blocked; unblocked, their default action would end
    // the process before the loop could stop in order.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int runSimulator(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.printSeconds) return printSeconds(options, out, err);

    std::string error;
    // Built before the terminal, so an unreadable or malformed file fails without a port ever
    // appearing.
    std::unique_ptr<ByteSchedule> schedule = makeSchedule(options, error);
    if (!schedule) {
        err << "headset-sim: " << error << '\n';
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Signals are blocked before the port and link are made, so one that arrives during setup
    // stays pending and ends the loop at its first wait.
    const int signals = stopSignals();
    if (signals < 0) {
        err << "headset-sim: cannot watch for stop signals: " << std::strerror(errno) << '\n';
        return 1;
    }
    std::unique_ptr<PtyPort> port = PtyPort::open(error);
    std::unique_ptr<PortLink> link;
    if (port && !options.printPath) link = PortLink::create("ports", options.port, port->slavePath(), error);
    if (!port || (!options.printPath && !link)) {
        // Whichever of the two steps failed has left its reason in `error`; the link is not tried
        // without a port.
        err << "headset-sim: " << error << '\n';
        ::close(signals);
        return 1;
    }
    if (options.printPath) {
        // The path goes out alone and flushed at once, so a script can read it while the simulator
        // keeps running; status messages go to `err`.
        out << port->slavePath() << std::endl;
    }
    err << "headset-sim: " << nameOf(options.scenario) << " on "
        << (link ? link->linkPath().string() + " -> " : std::string()) << port->slavePath() << ", speed "
        << options.speed << std::endl;

    PacingClock clock(options.speed);
    bool endReported = false;
    int status = 0;
    // Everything due at one wake-up goes out in one write; it is still made of whole packets.
    std::vector<std::uint8_t> due;
    while (true) {
        const double now = clock.now();
        if (options.duration && now >= *options.duration) break;
        due.clear();
        schedule->emitDue(
            now, [&](std::span<const std::uint8_t> bytes) { due.insert(due.end(), bytes.begin(), bytes.end()); });
        // A full terminal does not stop the loop: the timeline goes on, and the dropped bytes are
        // reported at the end.
        if (!due.empty()) port->send(due);

        // Asked after emitDue, so it tells the time of the first byte not yet handed over, or
        // nothing once the stream has ended.
        std::optional<double> wake = schedule->nextDue();
        if (!wake && !endReported) {
            err << "headset-sim: the stream has ended; the port stays open until interrupted" << std::endl;
            endReported = true;
        }
        // The duration is a wake-up time too; otherwise an ended stream or a long gap would let
        // the loop sleep past it.
        if (options.duration) wake = wake ? std::min(*wake, *options.duration) : *options.duration;
        timespec timeout{};
        // A null timeout makes ppoll wait without limit, which is what happens when the stream has
        // ended and no duration is set.
        timespec* timeoutPointer = nullptr;
        if (wake) {
            // At high speeds packets fall due microseconds apart: wake at most every millisecond and send the
            // batch, rather than spinning.
            auto wait = clock.at(*wake) - PacingClock::Clock::now();
            // A wait of 200 microseconds becomes 1 ms, while a time already past, such as -3 ms,
            // becomes zero below, so that ppoll returns at once.
            if (wait > PacingClock::Clock::duration::zero())
                wait = std::max<PacingClock::Clock::duration>(wait, kShortestWait);
            wait = std::max(wait, PacingClock::Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            // ppoll takes whole seconds and the rest apart: 1.25 s becomes 1 s and 250000000 ns.
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            timeoutPointer = &timeout;
        }
        pollfd fds[3] = {{signals, POLLIN, 0}, {port->masterFd(), POLLIN, 0}, {port->watchFd(), POLLIN, 0}};
        // The watch descriptor is last in the array, so leaving it out when it is -1 only shortens
        // the count.
        const nfds_t count = port->watchFd() >= 0 ? 3 : 2;
        if (::ppoll(fds, count, timeoutPointer, nullptr) < 0 && errno != EINTR) {
            err << "headset-sim: waiting failed: " << std::strerror(errno) << '\n';
            status = 1;
            break;
        }
        // The signal is not read from the descriptor, as the loop ends here anyway; status stays
        // 0, so a requested stop counts as success.
        if (fds[0].revents & POLLIN) break;
        // Called after a timeout as well, not only when a port descriptor is ready.
        port->service();
    }
    err << "headset-sim: stopped after " << static_cast<long>(clock.now()) << " s of timeline";
    if (port->droppedBytes() > 0) err << ", " << port->droppedBytes() << " bytes dropped while nobody read";
    err << std::endl;
    ::close(signals);
    return status;
}

}  // namespace headsetsim
