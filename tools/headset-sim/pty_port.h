#pragma once
// The headset's end of a pseudo-terminal. The program opens the other end (the slave) as its serial port.
//
// - The simulator keeps its own descriptor of the slave open for its whole life, so the program may close
//   and reopen the port at will: the terminal never hangs up and the stream simply goes on.
// - Writes never wait. While nobody reads, the terminal's buffer (about 20 KB) fills up and then whole
//   packets are dropped, as a radio link drops what nobody receives; the reader empties the buffer when it
//   opens the port. A packet is never cut: if the terminal takes only part of one, the rest goes first on
//   the next write.
// - A program that marks the port exclusive (TIOCEXCL) would otherwise leave the mark behind when it closes
//   it, because a pseudo-terminal outlives its users; the simulator clears it whenever the program closes
//   the port, as the last close of a real serial device does.
// - Bytes the program sends to the headset are read and ignored.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace headsetsim {

class PtyPort {
public:
    // Opens a new pseudo-terminal, raw, 57600 baud. Returns null and sets `error` on failure.
    static std::unique_ptr<PtyPort> open(std::string& error);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Sends one packet or chunk. Returns false when it was dropped because the terminal's buffer is full.
    bool send(std::span<const std::uint8_t> bytes);

    // Descriptors to wait on for input: the master (bytes from the program) and the close watch (-1 if
    // none). service() handles what they report.
    int masterFd() const { return master_; }
    int watchFd() const { return watch_; }
    void service();

    std::uint64_t droppedBytes() const { return dropped_; }
    std::uint64_t bytesFromProgram() const { return received_; }

private:
    PtyPort() = default;
    bool flushCarry();

    int master_ = -1;
    int slave_ = -1;
    int watch_ = -1;
    std::string slavePath_;
    std::vector<std::uint8_t> carry_;
    std::uint64_t dropped_ = 0;
    std::uint64_t received_ = 0;
};

}  // namespace headsetsim
