#pragma once
// The port map entry that makes the simulator reachable as "COMn": the program opens "COMn" (or
// "\\.\COMn") as ports/COMn in its current directory, and the simulator makes that a symbolic link to
// its pseudo-terminal.
//
// While it runs, the simulator holds an exclusive lock on ports/.COMn.lock (which records its process
// id). A link is stale when it points into /dev/pts/ and no running simulator holds its lock, as after a
// simulator was killed; a stale link is replaced. Anything else at ports/COMn (a live simulator's link, a
// link to a real device, a plain file) is left alone and the port counts as taken.

#include <filesystem>
#include <memory>
#include <string>

namespace headsetsim {

class PortLink {
public:
    // Links `portsDir`/COM<number> to `target`, creating `portsDir` if needed. Returns null and sets a
    // one-line `error` when the port is taken or the link cannot be made.
    static std::unique_ptr<PortLink> create(const std::filesystem::path& portsDir, int number,
                                            const std::string& target, std::string& error);
    // Removes the link (if it still points to the target) and the lock file.
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    const std::filesystem::path& linkPath() const { return link_; }

private:
    PortLink() = default;

    std::filesystem::path link_;
    std::filesystem::path lockFile_;
    std::string target_;
    int lock_ = -1;
};

}  // namespace headsetsim
