/*
 * Provides the simulated serial line: a non-blocking pseudo-terminal whose master side is written
 * by send() and tended by service(). Bytes the terminal does not take are either dropped as a
 * whole packet or, once a packet has been partly written, kept in `carry_` until they fit. The
 * owner has to call service() regularly to drain input, retry the carried bytes and notice closed
 * readers.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace headsetsim {
namespace {

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resetting to -1 lets create-time cleanup and the destructor both use this without closing a
// descriptor twice.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Each early return destroys the half-built port, and the destructor closes whatever was opened so
// far.
std::unique_ptr<PtyPort> PtyPort::open(std::string& error) {
    std::unique_ptr<PtyPort> port(new PtyPort);
    port->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port->master_ < 0) {
        error = failure("cannot open a pseudo-terminal");
        return nullptr;
    }
    std::array<char, 128> name{};
    if (::grantpt(port->master_) != 0 || ::unlockpt(port->master_) != 0 ||
        ::ptsname_r(port->master_, name.data(), name.size()) != 0) {
        error = failure("cannot prepare the pseudo-terminal");
        return nullptr;
    }
    port->slavePath_ = name.data();
    const int flags = ::fcntl(port->master_, F_GETFL);
    if (flags < 0 || ::fcntl(port->master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = failure("cannot make the pseudo-terminal non-blocking");
        return nullptr;
    }
    // Kept open for the object's life: on Linux, reads on the master fail with EIO once the last
    // slave descriptor is closed. service() also needs it for its ioctl.
    port->slave_ = ::open(port->slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->slave_ < 0) {
        error = failure(("cannot open " + port->slavePath_).c_str());
        return nullptr;
    }
    termios settings{};
    if (::tcgetattr(port->slave_, &settings) != 0) {
        error = failure("cannot read the terminal settings");
        return nullptr;
    }
    ::cfmakeraw(&settings);
    // CLOCAL ignores modem control lines, which a pseudo-terminal does not have, and CREAD enables
    // the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&settings, B57600);
    ::cfsetospeed(&settings, B57600);
    if (::tcsetattr(port->slave_, TCSANOW, &settings) != 0) {
        error = failure("cannot set the terminal raw");
        return nullptr;
    }
    // Without the watch only the exclusivity release is lost; the stream itself does not depend on it.
    port->watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (port->watch_ >= 0 &&
        ::inotify_add_watch(port->watch_, port->slavePath_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        closeIfOpen(port->watch_);
    return port;
}

PtyPort::~PtyPort() {
    closeIfOpen(watch_);
    closeIfOpen(slave_);
    closeIfOpen(master_);
}

// Returns true only when nothing is left over. A full terminal buffer ends the loop with the rest
// still in order for the next attempt.
bool PtyPort::flushCarry() {
    while (!carry_.empty()) {
        const ssize_t n = ::write(master_, carry_.data(), carry_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        carry_.erase(carry_.begin(), carry_.begin() + n);
    }
    return true;
}

bool PtyPort::send(std::span<const std::uint8_t> bytes) {
    // The tail of the previous packet must go first, or the new packet would land in the middle of
    // it and break the framing for the reader.
    if (!flushCarry()) {
        dropped_ += bytes.size();
        return false;
    }
    ssize_t n;
    do {
        n = ::write(master_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        dropped_ += bytes.size();
        return false;
    }
    // If 5 of 8 bytes were taken, the other 3 wait here and the packet counts as sent. The carry
    // is empty at this point, so nothing is overwritten.
    if (static_cast<std::size_t>(n) < bytes.size()) carry_.assign(bytes.begin() + n, bytes.end());
    return true;
}

// What the reader sends is only counted, but it has to be read or the terminal's input buffer
// would fill up.
void PtyPort::service() {
    std::array<std::uint8_t, 4096> buffer;
    ssize_t n;
    while ((n = ::read(master_, buffer.data(), buffer.size())) > 0) received_ += static_cast<std::uint64_t>(n);
    flushCarry();

    if (watch_ < 0) return;
    alignas(inotify_event) std::array<char, 4096> events;
    bool closed = false;
    while ((n = ::read(watch_, events.data(), events.size())) > 0) closed = true;
    // A reader may have set TIOCEXCL. Because `slave_` keeps the terminal open, that flag would
    // outlive the reader and make later opens fail with EBUSY, so it is cleared after a close is
    // seen.
    if (closed) ::ioctl(slave_, TIOCNXCL);
}

}  // namespace headsetsim
