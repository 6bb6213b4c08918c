// A pseudo-terminal pair for the serial tests on Linux.
#pragma once

#include <cstddef>
#include <string>

#include "test_support.h"

namespace hedlink::link_test {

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

}  // namespace hedlink::link_test
