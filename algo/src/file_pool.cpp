/*
 * Keeps open C streams in a fixed table and lets callers name them by index instead of by pointer.
 * Each operation first checks that the pools are ready, then takes the pool guard and looks up the
 * slot, so a stream cannot be closed by one thread while another reads or writes it.
 */
#include "file_pool.h"

#include <cstdio>

#include "file_system.h"
#include "pool_guards.h"
#include "slot_pool.h"

namespace qmx {
namespace {

// Every access runs under the pool guard.
constinit SlotPool<std::FILE*, kFileSlots> fileSlots;

}  // namespace

int fileOpen(const char* path, int mode) {
    if (!poolsReady() || path == nullptr || (mode != kFileRead && mode != kFileWrite)) return -1;
    GuardHold hold(poolGuard());
    const int claimed = fileSlots.claim([&] { return std::fopen(path, mode == kFileRead ? "rb" : "wb"); });
    return claimed < 0 ? -1 : claimed;
}

// The slot is checked before the data: null data or a length of zero or less answers 0 only for a
// valid slot. A short write answers fewer than length.
int fileWrite(const void* data, int length, int index) {
    if (!poolsReady()) return 1;
    GuardHold hold(poolGuard());
    std::FILE* file = fileSlots.find(index);
    if (file == nullptr) return 1;
    if (data == nullptr || length <= 0) return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), file));
}

// End of file, a read error and an invalid slot can all answer 0.
int fileRead(int index, void* buffer, int size) {
    if (!poolsReady()) return 0;
    GuardHold hold(poolGuard());
    std::FILE* file = fileSlots.find(index);
    if (file == nullptr || buffer == nullptr || size <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(size), file));
}

void fileClose(int index) {
    if (!poolsReady()) return;
    GuardHold hold(poolGuard());
    // The slot is emptied and the stream closed under one hold of the guard, so no other call can
    // find a closed stream.
    if (std::FILE* file = fileSlots.release(index)) std::fclose(file);
}

bool filePresent(const char* path) {
    if (!poolsReady() || path == nullptr) return false;
    GuardHold hold(poolGuard());
    return pathExists(path);
}

int fileSync(int index) {
    if (!poolsReady()) return 1;
    GuardHold hold(poolGuard());
    std::FILE* file = fileSlots.find(index);
    if (file == nullptr) return 1;
    return syncToDisk(file) ? 0 : -1;
}

// Works on paths, not slots; closing a stream still open on either file is left to the caller.
int fileReplace(const char* from, const char* to) {
    if (!poolsReady() || from == nullptr || to == nullptr) return -1;
    GuardHold hold(poolGuard());
    return replaceFile(from, to) ? 0 : -1;
}

int fileRemove(const char* path) {
    if (!poolsReady() || path == nullptr) return -1;
    GuardHold hold(poolGuard());
    return removeFile(path) ? 0 : -1;
}

int filesInUse() {
    if (!poolsReady()) return 0;
    GuardHold hold(poolGuard());
    return fileSlots.inUse();
}

void clearFileSlots() { fileSlots.clear(); }

// Must run while poolsReady() still holds, as fileClose does nothing otherwise. Unused slots are
// passed over.
void closeAllFiles() {
    for (int i = 0; i < kFileSlots; ++i) fileClose(i);
}

}  // namespace qmx
