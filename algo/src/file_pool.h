// The file pool: a hundred slots for open files, named by slot index. Used by the configuration store.
// Opening, reading, writing and closing all run under the pool guard.
#pragma once

#include <cstddef>

namespace qmx {

constexpr int kFileSlots = 100;

enum FileMode {
    kFileRead = 0,  // opens an existing file for reading, binary ("rb")
    kFileWrite = 1  // creates or truncates a file for writing, binary ("wb")
};

// Answers the slot index, or -1 when the pools are not set up, the path is null, the mode unknown,
// no slot is free or the file cannot be opened.
int fileOpen(const char* path, int mode);
// Writes length bytes; answers the number written, or 1 for an invalid slot.
int fileWrite(const void* data, int length, int index);
// Reads up to size bytes (the store reads 8 at a time); answers the number read, 0 for an invalid slot.
int fileRead(int index, void* buffer, int size);
// Closes the file and frees the slot; nothing for an invalid slot.
void fileClose(int index);

// For replacing a file safely (write a temporary file beside it, sync it, rename it over the old one):
// True when something exists at path, so that a file that cannot be opened is told from a missing one.
bool filePresent(const char* path);
// Pushes what was written to the storage device; 0 on success, 1 for an invalid slot, -1 on failure.
int fileSync(int index);
// Renames from over to in one step; 0 on success, -1 on failure.
int fileReplace(const char* from, const char* to);
// Removes the file at path; 0 on success, -1 on failure.
int fileRemove(const char* path);

int filesInUse();

// Used by the pool set-up and tear-down only.
void clearFileSlots();
void closeAllFiles();

}  // namespace qmx
