#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace hltest {
namespace {
constexpr auto kWait = std::chrono::seconds(10);
}

Bytes framePacket(const Bytes& payload) {
    Bytes out{0xAA, 0xAA, static_cast<std::uint8_t>(payload.size())};
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) {
        out.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    out.push_back(static_cast<std::uint8_t>(~sum));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Length of a time stamp "dddddddddd.ddd: " starting at `i`, or 0.
std::size_t stampAt(const std::string& text, std::size_t i) {
    static constexpr const char kShape[] = "0000000000.000: ";
    const std::size_t n = sizeof kShape - 1;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = text[i + k];
        const bool ok = kShape[k] == '0' ? (c >= '0' && c <= '9') : c == kShape[k];
        if (!ok) return 0;
    }
    return n;
}

}  // namespace

std::string maskTimestamps(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = stampAt(text, i)) {
            out += "T: ";
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

double firstTimestamp(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (stampAt(text, i)) return std::stod(text.substr(i, 14));
    }
    return -1;
}

double nowSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hedlink-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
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
    master_ = -1;
}

int PseudoTerminal::queuedForSlave() const {
    int n = 0;
    ::ioctl(slave_, FIONREAD, &n);
    return n;
}

bool PseudoTerminal::write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PseudoTerminal::send(const Bytes& bytes) {
    const int before = queuedForSlave();
    if (!write(bytes)) return false;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (queuedForSlave() < before + static_cast<int>(bytes.size())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Bytes PseudoTerminal::receive(std::size_t count) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buf[256];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace hltest
