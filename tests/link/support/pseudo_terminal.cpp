/*
 * Creates a pseudo-terminal pair and moves bytes through its master end, so that a test can act as
 * the device while the code under test opens the slave by path. Sending builds on the plain write
 * and then polls the slave's input queue, which works only because the pair keeps its own slave
 * descriptor open. Receiving polls the master against a deadline and may return fewer bytes than
 * asked.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "wait_until.h"

namespace hedlink::link_test {
namespace {
constexpr auto kWait = std::chrono::seconds(10);
}

PseudoTerminal::PseudoTerminal() {
    char name[128];
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    closeMaster();
}

void PseudoTerminal::closeMaster() {
    if (master_ >= 0) ::close(master_);
    // Marks the master as closed, so a second call, or the destructor after a test closed it
    // early, does not close a descriptor number that may since belong to something else.
    master_ = -1;
}

int PseudoTerminal::queuedForSlave() const {
    int n = 0;
    ::ioctl(slave_, FIONREAD, &n);
    return n;
}

bool PseudoTerminal::write(const Bytes& bytes) {
    std::size_t done = 0;
    // A write may take only part of the bytes, so the rest is offered again from where it stopped.
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PseudoTerminal::send(const Bytes& bytes) {
    // Taken before the write, so that bytes already waiting are not counted as arrived: with 3
    // waiting and 2 sent, the wait is for 5.
    const int before = queuedForSlave();
    if (!write(bytes)) return false;
    return stillpoint::test_support::waitUntil(
        [&] { return queuedForSlave() >= before + static_cast<int>(bytes.size()); }, kWait,
        std::chrono::milliseconds(1));
}

Bytes PseudoTerminal::receive(std::size_t count) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        // Waits in slices of 100 ms, so that the deadline is looked at again even when nothing
        // arrives.
        if (::poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buf[256];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace hedlink::link_test
