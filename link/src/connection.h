// HlConnection: one entry of the connection table, with its sources, parser, value table and logs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "auto_reader.h"
#include "file_source.h"
#include "packet_parser.h"
#include "serial_port.h"

namespace hedlink {

inline constexpr int kValueTypes = 49;

struct HlConnection {
    std::FILE* streamLog = nullptr;
    std::FILE* dataLog = nullptr;
    SerialPort serial;
    FileSource fileSource;  // while open, bytes come from here instead of the serial port
    PacketParser parser;
    // The value table: the latest value of each data type and whether it was stored since the
    // flag was last cleared. Atomic, because the auto-read ticker writes them while the caller reads.
    std::array<std::atomic<float>, kValueTypes> value{};
    std::array<std::atomic<std::uint8_t>, kValueTypes> status{};
    std::atomic<int> autoReadOn{0};
    AutoReader autoReadTimer;

    // Serialises the reads (the caller's and the ticker's) with the calls that change the source,
    // the logs or the parser. The value getters never take it.
    std::mutex ioLock;
    // Serialises starting and stopping the ticker; never held by the ticker itself.
    std::mutex autoReadControl;
};

}  // namespace hedlink
