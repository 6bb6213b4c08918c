#include "file_pool.h"

#include <cstdio>

#include "pool_guards.h"

namespace qmx {
namespace {

struct FileSlot {
    std::FILE* file = nullptr;
    bool inUse = false;
};

// Every access runs under the pool guard.
FileSlot slots[kFileSlots];

bool validSlot(int index)
{
    return index >= 0 && index < kFileSlots && slots[index].inUse && slots[index].file != nullptr;
}

} // namespace

int fileOpen(const char* path, int mode)
{
    if (!poolsReady() || path == nullptr || (mode != kFileRead && mode != kFileWrite))
        return -1;
    GuardHold hold(poolGuard());
    for (int i = 0; i < kFileSlots; ++i) {
        if (slots[i].inUse)
            continue;
        std::FILE* file = std::fopen(path, mode == kFileRead ? "rb" : "wb");
        if (file == nullptr)
            return -1;
        slots[i].file = file;
        slots[i].inUse = true;
        return i;
    }
    return -1;
}

int fileWrite(const void* data, int length, int index)
{
    if (!poolsReady())
        return 1;
    GuardHold hold(poolGuard());
    if (!validSlot(index))
        return 1;
    if (data == nullptr || length <= 0)
        return 0;
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), slots[index].file));
}

int fileRead(int index, void* buffer, int size)
{
    if (!poolsReady())
        return 0;
    GuardHold hold(poolGuard());
    if (!validSlot(index) || buffer == nullptr || size <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(size), slots[index].file));
}

void fileClose(int index)
{
    if (!poolsReady())
        return;
    GuardHold hold(poolGuard());
    if (!validSlot(index))
        return;
    std::fclose(slots[index].file);
    slots[index].file = nullptr;
    slots[index].inUse = false;
}

int filesInUse()
{
    if (!poolsReady())
        return 0;
    GuardHold hold(poolGuard());
    int used = 0;
    for (const auto& slot : slots)
        used += slot.inUse ? 1 : 0;
    return used;
}

void clearFileSlots()
{
    for (auto& slot : slots)
        slot = FileSlot{};
}

void closeAllFiles()
{
    for (int i = 0; i < kFileSlots; ++i)
        fileClose(i);
}

} // namespace qmx
