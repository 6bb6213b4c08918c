// Decoding a recorded headset stream through a file source: framing, checksums, rows and the value
// table, as HL_ReadPackets does it. Reports the stream's bytes per second, beside the baseline
// measured in the same run: the same bytes taken one at a time through pushByte, as HL_ReadPackets
// took them before it fed the parser runs of bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "connection.h"
#include "hedlink.h"
#include "packet_parser.h"
#include "row_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void appendPacket(Bytes& out, const Bytes& payload) {
    out.push_back(0xAA);
    out.push_back(0xAA);
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) {
        out.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    out.push_back(static_cast<std::uint8_t>(~sum));
}

// What the headset sends in `seconds`: 512 raw-sample packets a second, and once a second a packet
// with the poor-signal value, the eight band powers, attention and meditation. Now and then a byte
// of line noise between packets.
struct Recording {
    Bytes bytes;
    int packets = 0;
};

Recording record(int seconds) {
    Recording r;
    std::uint32_t noise = 12345;
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < 512; ++i) {
            noise = noise * 1103515245u + 12345u;
            int sample = static_cast<int>(300.0 * std::sin((s * 512 + i) * 0.07)) + static_cast<int>(noise >> 26) - 32;
            appendPacket(r.bytes,
                         {0x80, 0x02, static_cast<std::uint8_t>(sample >> 8), static_cast<std::uint8_t>(sample)});
            ++r.packets;
            if ((noise >> 20) % 97 == 0) r.bytes.push_back(static_cast<std::uint8_t>(noise >> 8));
        }
        Bytes second{0x02, static_cast<std::uint8_t>(s % 3 == 0 ? 26 : 0), 0x83, 24};
        for (int band = 0; band < 8; ++band) {
            std::uint32_t power = (noise >> (band + 4)) & 0x3FFFFF;
            second.push_back(static_cast<std::uint8_t>(power >> 16));
            second.push_back(static_cast<std::uint8_t>(power >> 8));
            second.push_back(static_cast<std::uint8_t>(power));
        }
        second.insert(second.end(),
                      {0x04, static_cast<std::uint8_t>(s % 100), 0x05, static_cast<std::uint8_t>((s * 7) % 100)});
        appendPacket(r.bytes, second);
        ++r.packets;
    }
    return r;
}

void BM_DecodeRecordedStream(benchmark::State& state) {
    const Recording recording = record(static_cast<int>(state.range(0)));
    char path[] = "/tmp/hedlink-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 ||
        write(fd, recording.bytes.data(), recording.bytes.size()) != static_cast<ssize_t>(recording.bytes.size())) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    close(fd);

    const int id = HL_GetNewConnectionId();
    for (auto _ : state) {
        if (HL_Connect(id, path, 0, HL_SOURCE_FILE) != 0) {
            state.SkipWithError("cannot open the recording");
            break;
        }
        int good = HL_ReadPackets(id, recording.packets);
        if (good != recording.packets) {
            state.SkipWithError("the recording did not decode completely");
            break;
        }
        benchmark::DoNotOptimize(HL_GetValue(id, HL_VAL_MEDITATION));
    }
    HL_FreeConnection(id);
    std::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(recording.bytes.size()));
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * recording.packets, benchmark::Counter::kIsRate);
}

void BM_DecodeRecordedStreamByteByByte(benchmark::State& state) {
    const Recording recording = record(static_cast<int>(state.range(0)));
    char path[] = "/tmp/hedlink-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 ||
        write(fd, recording.bytes.data(), recording.bytes.size()) != static_cast<ssize_t>(recording.bytes.size())) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    close(fd);

    auto connection = std::make_unique<hedlink::HlConnection>();
    hedlink::HlConnection& c = *connection;
    for (auto _ : state) {
        if (!c.fileSource.open(path)) {
            state.SkipWithError("cannot open the recording");
            break;
        }
        hedlink::resetParser(c.parser, hedlink::decodeRow, &c);
        hedlink::clearAllStatus(c);
        int good = 0;
        std::uint8_t byte = 0;
        while (good < recording.packets && c.fileSource.next(byte)) {
            if (hedlink::pushByte(c.parser, byte) == hedlink::kPacketGood) ++good;
        }
        if (good != recording.packets) {
            state.SkipWithError("the recording did not decode completely");
            break;
        }
        benchmark::DoNotOptimize(c.value[HL_VAL_MEDITATION].load());
    }
    c.fileSource.close();
    std::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(recording.bytes.size()));
}

// 16 seconds (about 66 KB) and 256 seconds (about 1 MB) of headset stream.
BENCHMARK(BM_DecodeRecordedStream)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRecordedStreamByteByByte)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
