/*
 * Runs band power as a table row around one heap-allocated analysis object. Open makes the lock
 * and the object and then raises the open flag; process pushes a block and hands a due result
 * straight to the poster; reset empties the object's window. Process and reset count themselves in
 * before reading the flag, and close lowers the flag before waiting for the count to reach zero,
 * so neither can meet a freed object.
 */
#include "band_power_row.h"

#include <atomic>
#include <new>
#include <span>

#include "QmxCalcDll.h"
#include "analysis/band_power.h"
#include "analysis/block_tags.h"
#include "library_clock.h"
#include "sample_block.h"
#include "semaphore_pool.h"

namespace qmx {
namespace {

// The analysis core has its own constants for the replay tag and the block length; a mismatch with
// the library's stops the build.
static_assert(analysis::kReplayTag == REPLAY_TAG);
static_assert(analysis::BandPower::kBlockLength == kBlockSamples);

constexpr unsigned kDrainPollMs = 1;

std::atomic<bool> isOpen{false};
std::atomic<int> callsInside{0};  // process and reset calls past their entry
std::atomic<ResultPoster> resultPoster{nullptr};
std::atomic<int> lockSlot{-1};
analysis::BandPower* bandPower = nullptr;  // made by open, freed by close; used under the band-power lock

// Counts a call from before it looks at the open flag until it returns, so that close can wait for it.
class RowCall {
public:
    RowCall() { callsInside.fetch_add(1); }
    ~RowCall() { callsInside.fetch_sub(1); }
    RowCall(const RowCall&) = delete;
    RowCall& operator=(const RowCall&) = delete;
};

class BandPowerLock {
public:
    BandPowerLock() : slot_(lockSlot.load()), held_(semaphoreWait(slot_) == 0) {}
    ~BandPowerLock() {
        if (held_) semaphoreRelease(slot_);
    }
    bool held() const { return held_; }
    BandPowerLock(const BandPowerLock&) = delete;
    BandPowerLock& operator=(const BandPowerLock&) = delete;

private:
    // Declared before held_, because members are initialised in this order and held_ waits on
    // slot_.
    int slot_;
    bool held_;
};

}  // namespace

int bandPowerOpen(ResultPoster poster) {
    if (isOpen.load()) return QMX_RET_ALREADY_INIT;
    if (poster == nullptr) return QMX_RET_BAD_ARG;
    int slot = -1;
    if (semaphoreCreate(&slot) != 0) return QMX_RET_FAIL;
    bandPower = new (std::nothrow) analysis::BandPower;
    if (bandPower == nullptr) {
        semaphoreClose(slot);
        return QMX_RET_NO_MEMORY;
    }
    lockSlot.store(slot);
    resultPoster.store(poster);
    // Raised last: a call that sees it set finds the slot, the poster and the object in place.
    isOpen.store(true);
    return QMX_RET_OK;
}

int bandPowerClose() {
    if (!isOpen.exchange(false)) return QMX_RET_NOT_INIT;
    while (callsInside.load() > 0) sleepMs(kDrainPollMs);
    semaphoreClose(lockSlot.exchange(-1));
    delete bandPower;
    bandPower = nullptr;
    resultPoster.store(nullptr);
    return QMX_RET_OK;
}

void bandPowerAfterBlock() {}

int bandPowerProcess(const int16_t* samples, int count, int32_t tag) {
    RowCall call;
    if (!isOpen.load()) return QMX_RET_NOT_INIT;
    const ResultPoster post = resultPoster.load();
    if (post == nullptr) return QMX_RET_FAIL;
    if (samples == nullptr || count <= 0) return QMX_RET_BAD_ARG;
    // Declared after call, so it is destroyed first: the semaphore is released before close can
    // see the count drop and close it.
    BandPowerLock lock;
    if (!lock.held()) return QMX_RET_NOT_INIT;
    const uint64_t t0 = now();
    const auto values = bandPower->push(std::span(samples, static_cast<std::size_t>(count)), tag);
    const uint64_t t1 = now();
    // An empty value means no result is due. The poster runs with the band-power lock still held.
    if (values) post(values->data(), QMX_SIG_BANDPOWER, static_cast<int32_t>(t1 - t0), tag);
    return QMX_RET_OK;
}

int bandPowerReset() {
    RowCall call;
    if (!isOpen.load()) return QMX_RET_NOT_INIT;
    BandPowerLock lock;
    if (!lock.held()) return QMX_RET_NOT_INIT;
    bandPower->reset();
    return QMX_RET_OK;
}

const char* bandPowerVersion() { return kAlgorithmVersion; }

}  // namespace qmx
