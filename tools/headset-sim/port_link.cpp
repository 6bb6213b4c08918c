/*
 * Publishes a pseudo-terminal as a COMn symbolic link and makes sure one simulator at a time owns
 * that name. The lock is taken before the existing link is examined or replaced, and it is held
 * until the destructor has removed the link. An object abandoned halfway through create() cleans
 * up through the same destructor, which uses `lock_` to tell whether it owns anything.
 */
#include "port_link.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace headsetsim {
namespace {

constexpr std::string_view kPtyDirectory = "/dev/pts/";

// Reads errno, so it has to be called before another system call can overwrite it.
std::string reason() { return std::strerror(errno); }

// readlink adds no terminating zero, so the returned length sets the size. A failure gives an
// empty string, which callers treat as pointing nowhere.
std::string readLinkText(const std::filesystem::path& link) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Reads the pid through the descriptor that failed to get the lock, which still allows reading. An
// empty file, as when the owner has not yet written its pid, simply adds nothing to the message.
std::string ownerOf(int fd) {
    std::array<char, 32> buffer{};
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size() - 1, 0);
    std::string pid = n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.empty() ? "" : " (pid " + pid + ")";
}

// Takes the lock file, making sure the file locked is still the one at `path` (another simulator may
// have removed it in between). Returns the descriptor, or -1 with `error` set.
int takeLock(const std::filesystem::path& path, const std::string& portName, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            error = "cannot create " + path.string() + ": " + reason();
            return -1;
        }
        // LOCK_NB makes a held lock an immediate error instead of a wait. The message is built
        // before the close because ownerOf still needs the descriptor.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK ? portName + " is in use by another headset-sim" + ownerOf(fd)
                                         : "cannot lock " + path.string() + ": " + reason();
            ::close(fd);
            return -1;
        }
        // If the previous owner unlinks the file between our open and flock, we hold a lock on a
        // file without a name, and a third simulator could create and lock a new one. Comparing
        // device and inode detects this, and the loop tries again with the new file.
        struct stat held {
        }, current{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
            held.st_ino == current.st_ino)
            return fd;
        ::close(fd);
    }
    error = "cannot lock " + path.string() + ": it keeps changing";
    return -1;
}

}  // namespace

std::unique_ptr<PortLink> PortLink::create(const std::filesystem::path& portsDir, int number, const std::string& target,
                                           std::string& error) {
    const std::string name = "COM" + std::to_string(number);
    std::unique_ptr<PortLink> link(new PortLink);
    link->link_ = portsDir / name;
    link->lockFile_ = portsDir / ("." + name + ".lock");
    link->target_ = target;
    const std::string shown = link->link_.string();

    if (::mkdir(portsDir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + portsDir.string() + ": " + reason();
        return nullptr;
    }
    link->lock_ = takeLock(link->lockFile_, shown, error);
    if (link->lock_ < 0) return nullptr;

    // lstat looks at the link itself. A stale link whose terminal is gone would look like a
    // missing file to stat.
    struct stat existing {};
    if (::lstat(link->link_.c_str(), &existing) == 0) {
        const std::string points = S_ISLNK(existing.st_mode) ? readLinkText(link->link_) : std::string();
        if (!points.starts_with(kPtyDirectory)) {
            error = shown + " is taken" +
                    (points.empty() ? std::string(" (not a link)") : " (links to " + points + ")") +
                    "; remove it or choose another --port";
            return nullptr;
        }
        // A link into /dev/pts/ whose lock nobody holds: left behind by a simulator that did not exit cleanly.
    } else if (errno != ENOENT) {
        error = "cannot check " + shown + ": " + reason();
        return nullptr;
    }

    // symlink() cannot replace an existing name, so the link is made under a temporary one and
    // renamed over the old. A program opening the port meanwhile finds either the old link or the
    // new one, never a gap.
    const std::filesystem::path temporary = portsDir / ("." + name + ".new." + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link->link_.c_str()) != 0) {
        error = "cannot create " + shown + ": " + reason();
        ::unlink(temporary.c_str());
        return nullptr;
    }
    // The file is cut to zero first, since a shorter pid would leave old digits behind: "99"
    // written over "12345" would read as "99", a line break and "45".
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool recorded = ::ftruncate(link->lock_, 0) == 0 &&
                          ::pwrite(link->lock_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    (void)recorded;  // the pid only makes the "in use" message more helpful; the lock is what counts
    return link;
}

PortLink::~PortLink() {
    // Without the lock, both files may belong to another simulator and must be left alone.
    if (lock_ < 0) return;
    // The lock file is removed while the lock is still held. Closing first would let another
    // simulator lock the file and then lose it to this unlink.
    if (!target_.empty() && readLinkText(link_) == target_) ::unlink(link_.c_str());
    ::unlink(lockFile_.c_str());
    ::close(lock_);
}

}  // namespace headsetsim
