// Linux serial ports: termios, exclusive opening with flock and TIOCEXCL, and the kernel's line
// error counters (TIOCGICOUNT) and output queue (TIOCOUTQ) as the port's conditions.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "port_map.h"
#include "serial_platform.h"

namespace hedlink {
namespace {

// How long a byte may wait for room in the output queue (a flow-controlled line) before the write
// counts as failed.
constexpr int kWriteWaitMs = 2000;

std::optional<speed_t> speedFor(int rate) {
    switch (rate) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return std::nullopt;
    }
}

// Raw 8N1 at `speed`. Hardware flow control (CRTSCTS) stays as the port had it. Software flow
// control is switched off: the headset's stream is binary, and with IXON (on by default on every
// Linux tty) the line discipline would swallow each 0x11 and 0x13 byte and let them stop output.
void makeRaw8N1(termios& t, speed_t speed) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | INPCK |
                                        IMAXBEL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

bool lineIs8N1At(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    return cfgetospeed(&t) == speed && (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & (PARENB | CSTOPB));
}

bool applyLine(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    makeRaw8N1(t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0 && lineIs8N1At(fd, speed);
}

void closeFd(int fd, HandleKind kind) {
    // A tty keeps the exclusive mark past close while another side holds it; a given descriptor never
    // got one.
    if (kind == HandleKind::Device) ioctl(fd, TIOCNXCL);
    ::close(fd);
}

int failOpen(int fd, int result) {
    closeFd(fd, HandleKind::Device);
    return result;
}

// Raw 8N1 at 9600 with reads that return at once: -5 line settings not read or not accepted; -6
// read timeouts not accepted.
int configureTerminal(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return -5;
    if (!applyLine(fd, B9600)) return -5;
    if (tcgetattr(fd, &t) != 0) return -6;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return -6;
    return 0;
}

// Descriptor `number` of this process, duplicated: a connected stream socket or a terminal. The file
// status flags (blocking or not) are shared with the caller's descriptor and are left as they are:
// reads and writes below never rely on them. -4 for anything else.
int openGivenDescriptor(SerialHandle& handle, int number) {
    struct stat st {};
    if (::fstat(number, &st) != 0) return -4;
    HandleKind kind;
    if (S_ISSOCK(st.st_mode)) {
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (::getsockopt(number, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return -4;
        if (::getpeername(number, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return -4;
        kind = HandleKind::GivenSocket;
    } else if (S_ISCHR(st.st_mode) && ::isatty(number)) {
        kind = HandleKind::GivenTerminal;
    } else {
        return -4;
    }
    const int fd = ::fcntl(number, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -4;
    if (kind == HandleKind::GivenTerminal) {
        if (int result = configureTerminal(fd); result != 0) {
            ::close(fd);
            return result;
        }
        tcflush(fd, TCIOFLUSH);
    }
    handle.fd = fd;
    handle.kind = kind;
    handle.lastCounters = LineCounters{};
    handle.countersMissing = kind == HandleKind::GivenSocket || handle.readCounters(fd, handle.lastCounters) == 0;
    return 0;
}

// Waits up to `ms` for `events` on `fd`: true when one is reported (an error or hang-up included).
bool pollFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true;  // let the read or write report it
    }
}

}  // namespace

int readKernelLineCounters(int fd, LineCounters& counters) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return (errno == ENOTTY || errno == EINVAL) ? 0 : -1;
    counters.frame = icount.frame;
    counters.overrun = icount.overrun;
    counters.parity = icount.parity;
    counters.breaks = icount.brk;
    counters.bufferOverrun = icount.buf_overrun;
    return 1;
}

int platformOpen(SerialHandle& handle, const char* name) {
    if (const int given = givenDescriptorNumber(name); given != -2) {
        return given < 0 ? -4 : openGivenDescriptor(handle, given);
    }
    std::optional<std::string> path;
    try {
        path = stillpoint::portmap::resolvePortName(name);
    } catch (...) {
        return -4;
    }
    if (!path) return -3;  // a COM name the map knows no device for

    int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
            case ETIMEDOUT: return -3;
            default: return -4;
        }
    }
    // Exclusive use. TIOCEXCL keeps other openers out, except the superuser; the lock catches those
    // who open a port the same careful way, the superuser included.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return failOpen(fd, -4);
    ioctl(fd, TIOCEXCL);

    // Raw 8N1; reads return at once with whatever is waiting, even nothing.
    if (int result = configureTerminal(fd); result != 0) return failOpen(fd, result);

    tcflush(fd, TCIOFLUSH);

    handle.fd = fd;
    handle.kind = HandleKind::Device;
    handle.lastCounters = LineCounters{};
    int counters = handle.readCounters(fd, handle.lastCounters);
    handle.countersMissing = counters == 0;
    return 0;
}

int platformSetLine(SerialHandle& handle, int rate) {
    if (handle.kind == HandleKind::GivenSocket) return 0;  // a socket has no line to set
    std::optional<speed_t> speed = speedFor(rate);
    termios t{};
    if (tcgetattr(handle.fd, &t) != 0) return -2;
    if (!speed || !applyLine(handle.fd, *speed)) return -3;
    return 0;
}

int platformQueryConditions(SerialHandle& handle, std::uint32_t& conditions) {
    conditions = 0;
    if (!handle.countersMissing) {
        LineCounters now;
        int read = handle.readCounters(handle.fd, now);
        if (read < 0) return -1;
        if (read == 0) {
            handle.countersMissing = true;
        } else {
            conditions |= conditionsFromCounters(handle.lastCounters, now);
            handle.lastCounters = now;
        }
    }
    if (handle.kind == HandleKind::GivenSocket) return 0;  // no line, no conditions
    int queued = 0;
    if (ioctl(handle.fd, TIOCOUTQ, &queued) != 0) return -1;
    if (queued > 0) conditions |= kLineOutputQueued;
    return 0;
}

long platformRead(SerialHandle& handle, std::uint8_t* buffer, std::size_t capacity) {
    if (handle.kind == HandleKind::GivenSocket) {
        for (;;) {
            ssize_t n = ::recv(handle.fd, buffer, capacity, MSG_DONTWAIT);
            if (n > 0) return n;
            if (n == 0) return -1;  // the peer closed the link
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return -1;
        }
    }
    // A given terminal may be in blocking mode; with VMIN and VTIME at 0 its read never waits.
    for (;;) {
        ssize_t n = ::read(handle.fd, buffer, capacity);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int platformWrite(SerialHandle& handle, std::uint8_t byte) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    for (;;) {
        ssize_t n = -1;
        if (handle.kind == HandleKind::GivenSocket) {
            n = ::send(handle.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (handle.kind == HandleKind::Device ||
                   pollFor(handle.fd, POLLOUT, 0)) {  // a given terminal may block: write only when there is room
            n = ::write(handle.fd, &byte, 1);
        } else {
            errno = EAGAIN;
        }
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // The output queue is full: wait for room, within the bound.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return -1;
        pollfd p{handle.fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return -1;
    }
}

void platformClose(SerialHandle& handle) {
    if (handle.fd >= 0) closeFd(handle.fd, handle.kind);
    handle.fd = -1;
    handle.kind = HandleKind::Device;
    handle.countersMissing = false;
}

}  // namespace hedlink
