/*
 * Implements the file operations with the Windows API.
 */
#include "file_system.h"

#include <windows.h>

#include <io.h>

namespace qmx {

bool pathExists(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    // Other errors, such as access denied, count as present.
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool syncToDisk(std::FILE* file) {
    // FlushFileBuffers works on the system handle and would miss bytes still in the C stream's
    // buffer.
    if (std::fflush(file) != 0) return false;
    const intptr_t handle = _get_osfhandle(_fileno(file));
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool replaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const char* path) { return DeleteFileA(path) != 0; }

}  // namespace qmx
