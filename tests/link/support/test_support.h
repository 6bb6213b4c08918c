// Helpers shared by the hedlink tests: packet bytes, scratch directories and pseudo-terminals.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hltest {

using Bytes = std::vector<std::uint8_t>;

// AA AA, length, payload, checksum.
Bytes framePacket(const Bytes& payload);
Bytes concat(std::initializer_list<Bytes> parts);

std::string readText(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes, bool append = false);

// The time stamps a log writes ("1734331234.567: ") replaced by "T: ".
std::string maskTimestamps(const std::string& text);
// Seconds since 1970 of the first time stamp in a log text; -1 if there is none.
double firstTimestamp(const std::string& text);
double nowSeconds();

// A scratch directory removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs the enclosing scope with another current directory.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir);
    ~ScopedCurrentDir();

private:
    std::string previous_;
};

// A pseudo-terminal pair. The test plays the headset on the master side; the library opens the
// slave by its path. The pair's own slave descriptor stays open (without a lock) so that the test
// can see how many bytes wait in the slave's input queue.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Writes to the master and waits (up to 10 s) until the bytes wait in the slave's input queue.
    // False if they did not all arrive.
    bool send(const Bytes& bytes);
    // Writes to the master without waiting: for when a reader drains the slave meanwhile.
    bool write(const Bytes& bytes);
    // Bytes waiting in the slave's input queue.
    int queuedForSlave() const;
    // Reads what the slave side sent, waiting up to 10 s for `count` bytes.
    Bytes receive(std::size_t count);
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace hltest
