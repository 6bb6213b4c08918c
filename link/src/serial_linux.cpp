// Linux serial ports: termios, exclusive opening with flock and TIOCEXCL, and the kernel's line
// error counters (TIOCGICOUNT) and output queue (TIOCOUTQ) as the port's conditions.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

void closeFd(int fd) {
    ioctl(fd, TIOCNXCL);  // a tty keeps the exclusive mark past close while another side holds it
    ::close(fd);
}

int failOpen(int fd, int result) {
    closeFd(fd);
    return result;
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

    termios t{};
    if (tcgetattr(fd, &t) != 0) return failOpen(fd, -5);
    if (!applyLine(fd, B9600)) return failOpen(fd, -5);

    // Reads return at once with whatever is waiting, even nothing.
    if (tcgetattr(fd, &t) != 0) return failOpen(fd, -6);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return failOpen(fd, -6);

    tcflush(fd, TCIOFLUSH);

    handle.fd = fd;
    handle.lastCounters = LineCounters{};
    int counters = handle.readCounters(fd, handle.lastCounters);
    handle.countersMissing = counters == 0;
    return 0;
}

int platformSetLine(SerialHandle& handle, int rate) {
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
    int queued = 0;
    if (ioctl(handle.fd, TIOCOUTQ, &queued) != 0) return -1;
    if (queued > 0) conditions |= kLineOutputQueued;
    return 0;
}

long platformRead(SerialHandle& handle, std::uint8_t* buffer, std::size_t capacity) {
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
        ssize_t n = ::write(handle.fd, &byte, 1);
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
    if (handle.fd >= 0) closeFd(handle.fd);
    handle.fd = -1;
    handle.countersMissing = false;
}

}  // namespace hedlink
