/*
 * Implements the file operations with POSIX calls.
 */
#include "file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qmx {

bool pathExists(const char* path) {
    struct stat info {};
    // Only ENOENT counts as missing; a path that cannot be examined, for example for lack of
    // permission, counts as present.
    return ::stat(path, &info) == 0 || errno != ENOENT;
}

bool syncToDisk(std::FILE* file) {
    // fsync does not see bytes still in the stream's own buffer.
    if (std::fflush(file) != 0) return false;
    int result;
    do {
        result = ::fsync(::fileno(file));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool replaceFile(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool removeFile(const char* path) { return ::unlink(path) == 0; }

}  // namespace qmx
