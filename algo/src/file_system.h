// The few file-system operations beyond the C streams that the file pool needs to replace a file safely.
// One implementation per platform (file_system_linux.cpp, file_system_windows.cpp).
#pragma once

#include <cstdio>

namespace qmx {

// True when something exists at path.
bool pathExists(const char* path);
// Pushes the stream's buffered and cached bytes to the storage device.
bool syncToDisk(std::FILE* file);
// Puts from in the place of to in one step (to need not exist).
bool replaceFile(const char* from, const char* to);
bool removeFile(const char* path);

}  // namespace qmx
