/*
 * Finds the user's data folder and makes it the current directory of the process, so that relative
 * paths resolve inside it. enterUserDataFolder() gathers the environment values, userDataFolder()
 * chooses the path from them, and enterFolder() creates what is missing, checks the folder and
 * enters it. Failures come back as text in the result's error, which stays empty when the folder
 * was entered.
 */
#include "user_data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace stillpoint {
namespace {

namespace fs = std::filesystem;

// An unset, empty or relative value is passed over as though the variable were missing.
bool usable(const char* value) { return value != nullptr && value[0] == '/'; }

std::string homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when the system names no limit, so a size is chosen here.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 and a null result, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    // pw_dir points into the local buffer, so the text must be copied before returning.
    return found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
}

std::string failure(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

bool wantsUserDataFolder(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::string_view(argv[i]) == kUserDataFolderFlag) return true;
    }
    return false;
}

fs::path userDataFolder(const char* xdgDataHome, const char* home) {
    if (usable(xdgDataHome)) return fs::path(xdgDataHome) / "stillpoint";
    if (usable(home)) return fs::path(home) / ".local" / "share" / "stillpoint";
    return {};
}

FolderEntry enterFolder(const fs::path& folder) {
    FolderEntry result{folder, {}};
    if (folder.empty() || !folder.is_absolute()) {
        result.error = "no absolute folder to work in (HOME is not set)";
        return result;
    }
    // Each missing part is made on its own, so parts that exist keep their modes.
    fs::path part;
    // For /a/b the parts tried are /, /a and /a/b. Normalising first resolves "." and "..", and
    // the empty element left by a trailing slash is skipped.
    for (const fs::path& element : folder.lexically_normal()) {
        if (element.empty()) continue;
        part /= element;
        struct stat info {};
        if (stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                result.error = failure("cannot create", folder, ENOTDIR) + " (" + part.string() + " is not a folder)";
                return result;
            }
            continue;
        }
        if (errno != ENOENT) {
            result.error = failure("cannot reach", part, errno);
            return result;
        }
        // EEXIST is accepted because another process may have made the folder since stat() looked.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            result.error = failure("cannot create", part, errno);
            return result;
        }
    }
    // The folder that is entered is the one checked: another user's folder (perhaps reached
    // through a link) is refused, and one that others may write is made the user's alone.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result.error = failure("cannot enter", folder, errno);
        return result;
    }
    struct stat info {};
    // Owner, mode and entry all go through fd, so a path that changes meanwhile cannot switch
    // folders between the check and the entry.
    if (fstat(fd, &info) != 0) {
        result.error = failure("cannot enter", folder, errno);
    } else if (info.st_uid != geteuid()) {
        result.error = "refusing " + folder.string() + ": it belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && fchmod(fd, 0700) != 0) {
        // Reached only when group or others have the write bit, as in 0775, and fchmod() fails; a
        // mode of 0755 is left as it is.
        result.error = "refusing " + folder.string() + ": others may write in it and its mode cannot be changed (" +
                       std::strerror(errno) + ")";
    } else if (fchdir(fd) != 0) {
        result.error = failure("cannot enter", folder, errno);
    }
    // Closing the descriptor does not undo fchdir(), and each outcome above passes through here.
    close(fd);
    return result;
}

FolderEntry enterUserDataFolder() {
    const char* home = std::getenv("HOME");
    // Lives outside the if because home may point into it until the call below has used it. If the
    // database has no folder either, home is an empty string, which counts as unusable.
    std::string fallbackHome;
    if (!usable(home)) {
        fallbackHome = homeFromPasswordDatabase();
        home = fallbackHome.c_str();
    }
    return enterFolder(userDataFolder(std::getenv("XDG_DATA_HOME"), home));
}

}  // namespace stillpoint
