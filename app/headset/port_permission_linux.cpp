/*
 * Tries the access first and gathers details only after a refusal with EACCES. The device, its
 * group and the group's rights then fill the denial.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "port_permission.h"

namespace stillpoint {
namespace {

std::string groupName(gid_t gid) {
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    // The buffer doubles while the entry does not fit, up to 1 MiB: from 16384 bytes that is six
    // doublings. A failed lookup gives an empty name.
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1U << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->gr_name != nullptr ? std::string(found->gr_name) : std::string();
}

}  // namespace

std::optional<PermissionDenial> checkPortPermission(const std::string& path) {
    // AT_EACCESS: the effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES) {
        return std::nullopt;
    }
    PermissionDenial denial;
    char resolved[PATH_MAX];
    denial.device = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        denial.group = groupName(st.st_gid);
        // Both bits are needed: mode 0660 passes, 0640 does not. Group 0 and nameless groups are
        // excluded next.
        const bool groupReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        denial.groupMayOpen = groupReadWrite && st.st_gid != 0 && !denial.group.empty();
    }
    return denial;
}

}  // namespace stillpoint
