// Watches the link library's own descriptor of the port: the device node is identified by device
// and inode number among this process's open descriptors (/proc/self/fd), then poll() waits for
// input on it together with an eventfd that wake() signals. Nothing is read here; the link library
// stays the only reader of the port.
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "port_data_wait.h"

namespace stillpoint {
namespace {

// The longest single wait while the port is quiet; a reader never sleeps longer than this.
constexpr int kQuietWaitMs = 250;
// The pause when the port cannot be watched, or reports a hang-up or an error (its reads then fail
// at once, so waiting for input would not wait at all).
constexpr int kFallbackWaitMs = 1;
constexpr int kBrokenPortWaitMs = 10;

// The descriptor of this process open on the same file as `path`, or -1.
int findOpenDescriptor(const std::string& path) {
    struct stat target {};
    if (path.empty() || ::stat(path.c_str(), &target) != 0) {
        return -1;
    }
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    const int ownFd = ::dirfd(dir);
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ownFd) {
            continue;
        }
        // Through the descriptor's entry, not fstat(): the descriptors other threads open and close
        // meanwhile (the journal's files, for one) are looked at by name only, never used.
        const std::string entryPath = std::string("/proc/self/fd/") + entry->d_name;
        struct stat st {};
        if (::stat(entryPath.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino &&
            st.st_rdev == target.st_rdev) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

class PollPortDataWait final : public PortDataWait {
public:
    explicit PollPortDataWait(int portFd) : portFd_(portFd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~PollPortDataWait() override {
        if (wakeFd_ >= 0) {
            ::close(wakeFd_);
        }
    }

    void waitForData() override {
        if (portFd_ < 0 || portBroken_) {
            pollFor(1, std::chrono::milliseconds(portBroken_ ? kBrokenPortWaitMs : kFallbackWaitMs));
            return;
        }
        pollFor(2, std::chrono::milliseconds(kQuietWaitMs));
        if ((fds_[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // A hung-up or failed port stays so (poll would return at once from now on): the reader
            // drains what is left, then pauses briefly between its failing reads.
            portBroken_ = true;
        }
    }

    void pause(std::chrono::nanoseconds duration) override { pollFor(1, duration); }

    bool waitForInput(std::chrono::milliseconds bound) override {
        if (portFd_ < 0) {
            return true;
        }
        pollFor(2, bound);
        return (fds_[1].revents & POLLIN) != 0;
    }

    void wake() override {
        if (wakeFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
        }
    }

private:
    // Waits on the first `count` descriptors (the wake-up event, then the port) for at most `bound`.
    void pollFor(int count, std::chrono::nanoseconds bound) {
        fds_[0] = {wakeFd_, POLLIN, 0};
        fds_[1] = {portFd_, POLLIN, 0};
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound);
        const timespec timeout{static_cast<time_t>(seconds.count()), static_cast<long>((bound - seconds).count())};
        while (::ppoll(fds_, static_cast<nfds_t>(count), &timeout, nullptr) < 0 && errno == EINTR) {
        }
    }

    const int portFd_;  // owned by the link library or the caller; only polled here
    const int wakeFd_;
    // Reader thread only.
    pollfd fds_[2] = {};
    bool portBroken_ = false;
};

}  // namespace

std::unique_ptr<PortDataWait> makePortDataWait(const std::string& path) {
    return std::make_unique<PollPortDataWait>(findOpenDescriptor(path));
}

std::unique_ptr<PortDataWait> makeDescriptorDataWait(int fd) { return std::make_unique<PollPortDataWait>(fd); }

}  // namespace stillpoint
