// How long a packet's values take from the headset's last byte to the algorithm library.
//
// A pseudo-terminal stands in for the headset's serial link, reached through the port map
// (ports/COM1 -> the terminal) by the real link library; the program's packet reader reads it and
// hands the meditation value to QMX_SIG_DataStream, here a stand-in that notes the time of the call.
// A writer thread plays the headset on the terminal's master side: 512 raw-sample packets a second
// and, after each 512th, the once-a-second packet (poor signal, eight band powers, attention,
// meditation), noting the time its write returned, i.e. when its last byte was on the link. Each
// iteration's time is the delay from that moment to the hand-over of that packet.
//
//   BM_HeadsetPace   the stream at the headset's pace: one iteration a second (raw samples are
//                    read in batches; the reader is ready when the once-a-second packet is due)
//   BM_QuietLink     the once-a-second packet alone, 50 ms apart: the reader waits on a quiet link
//                    (packets closer than ReadPacing::kBatch may wait up to that long; a headset's
//                    values come a second apart)
//
// Run: build/bench/headset/packet_latency_bench    (about 45 s; counters median_ms, p99_ms, max_ms)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "connection_keeper.h"
#include "hedlink.h"
#include "headset_link.h"
#include "program_state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSlots = 256;  // meditation values 1..255 number the packets
std::array<std::atomic<Clock::rep>, kSlots> lastByteAt{};
std::array<std::atomic<Clock::rep>, kSlots> handedOverAt{};
std::atomic<std::uint32_t> handedOver{0};

int noteDataStream(int type, const int16_t* data, int) {
    if (type == QMX_DATA_MEDITATION) {
        handedOverAt[static_cast<std::size_t>(data[0]) % kSlots] = Clock::now().time_since_epoch().count();
        handedOver.fetch_add(1);
        handedOver.notify_one();
    }
    return 0;
}

std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& payload) {
    unsigned sum = 0;
    for (std::uint8_t byte : payload) sum += byte;
    std::vector<std::uint8_t> packet = {0xAA, 0xAA, static_cast<std::uint8_t>(payload.size())};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
    return packet;
}

std::vector<std::uint8_t> secondPacket(std::uint8_t meditation) {
    std::vector<std::uint8_t> payload = {0x02, 0x00, 0x83, 0x18};
    for (int b : {2500, 900, 3600, 1600, 700, 700, 300, 200}) {
        payload.insert(payload.end(), {static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 8),
                                       static_cast<std::uint8_t>(b)});
    }
    payload.insert(payload.end(), {0x04, 50, 0x05, meditation});
    return frame(payload);
}

// A scratch folder with ports/COM1 -> a new pseudo-terminal, the reader running on it.
class LinkBench {
public:
    LinkBench() {
        std::string pattern = (fs::temp_directory_path() / "stillpoint-latency-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        previous_ = fs::current_path();
        fs::current_path(dir_);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        fs::create_directory("ports");
        fs::create_symlink(::ptsname(master_), "ports/COM1");
        state_.algoEntry.dataStreamFn = &noteDataStream;
        const int id = link_.newConnectionId();
        ok_ = link_.connectSerial(id, "\\\\.\\COM1", 57600) == 0;
        if (ok_) {
            keeper_.track(id);
            keeper_.startReader("ports/COM1");
        }
    }
    ~LinkBench() {
        keeper_.releaseConnection();
        ::close(master_);
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }

    void write(const std::vector<std::uint8_t>& packet, std::uint8_t slot = 0) {
        [[maybe_unused]] ssize_t n = ::write(master_, packet.data(), packet.size());
        if (slot != 0) lastByteAt[slot] = Clock::now().time_since_epoch().count();
    }

private:
    fs::path dir_, previous_;
    int master_ = -1;
    stillpoint::ProgramState state_;
    stillpoint::HedlinkHeadsetLink link_;
    stillpoint::ConnectionKeeper keeper_{state_, link_};
    bool ok_ = false;
};

// Waits for the next hand-over after `before` and returns its delay in seconds.
double nextLatency(std::uint32_t before, std::uint8_t slot) {
    handedOver.wait(before);
    while (lastByteAt[slot].load() == 0) std::this_thread::yield();
    const auto delay = Clock::duration(handedOverAt[slot].load() - lastByteAt[slot].load());
    return std::max(0.0, std::chrono::duration<double>(delay).count());
}

void report(benchmark::State& bench, std::vector<double> latencies) {
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    bench.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
    bench.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1e3;
    bench.counters["max_ms"] = latencies.back() * 1e3;
}

void resetSlots() {
    for (auto& t : lastByteAt) t = 0;
    for (auto& t : handedOverAt) t = 0;
}

void BM_HeadsetPace(benchmark::State& bench) {
    LinkBench link;
    if (!link.ok()) {
        bench.SkipWithError("the terminal could not be connected");
        return;
    }
    resetSlots();
    std::atomic<bool> run{true};
    std::atomic<std::uint8_t> lastSlot{0};
    std::thread headset([&] {
        const auto period = std::chrono::nanoseconds(1'000'000'000 / 513);
        auto next = Clock::now();
        std::vector<std::uint8_t> rawSample(4);
        rawSample[0] = 0x80;
        rawSample[1] = 0x02;
        rawSample[2] = 0x01;
        rawSample[3] = 0x20;
        const std::vector<std::uint8_t> raw = frame(rawSample);
        std::uint8_t slot = 0;
        for (long n = 1; run; ++n) {
            next += period;
            std::this_thread::sleep_until(next);
            if (n % 513 == 0) {
                slot = static_cast<std::uint8_t>(slot % (kSlots - 1) + 1);
                lastByteAt[slot] = 0;
                lastSlot = slot;
                link.write(secondPacket(slot), slot);
            } else {
                link.write(raw);
            }
        }
    });
    std::vector<double> latencies;
    for (auto _ : bench) {
        const std::uint32_t before = handedOver.load();
        handedOver.wait(before);
        const std::uint8_t slot = lastSlot.load();
        const double seconds = nextLatency(before, slot);
        latencies.push_back(seconds);
        bench.SetIterationTime(seconds);
    }
    run = false;
    headset.join();
    report(bench, std::move(latencies));
}
BENCHMARK(BM_HeadsetPace)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_QuietLink(benchmark::State& bench) {
    LinkBench link;
    if (!link.ok()) {
        bench.SkipWithError("the terminal could not be connected");
        return;
    }
    resetSlots();
    std::vector<double> latencies;
    std::uint8_t slot = 0;
    for (auto _ : bench) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slot = static_cast<std::uint8_t>(slot % (kSlots - 1) + 1);
        lastByteAt[slot] = 0;
        const std::uint32_t before = handedOver.load();
        link.write(secondPacket(slot), slot);
        const double seconds = nextLatency(before, slot);
        latencies.push_back(seconds);
        bench.SetIterationTime(seconds);
    }
    report(bench, std::move(latencies));
}
BENCHMARK(BM_QuietLink)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
