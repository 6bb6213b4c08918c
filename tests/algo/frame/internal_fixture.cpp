/*
 * Backs the internal tests with two process-wide logs: the blocks handed to the observer, and the
 * calls made on fake algorithm rows. Observer and rows are plain functions with no context
 * argument, so they reach their log through instance(). Tests steer the rows through atomics,
 * while a mutex in each log guards its entries and readers get copies.
 */
#include "internal_fixture.h"

#include <sstream>
#include <thread>

#include "QmxCalcDll.h"

namespace qmx::algo_test {

BlockLog& BlockLog::instance() {
    static BlockLog log;
    return log;
}

void BlockLog::observe(const int16_t* samples, int count, int32_t tag) {
    BlockLog& self = instance();
    {
        std::lock_guard lock(self.mutex_);
        // Reads samples[0], so a block must hold at least one sample. The pointer itself is not
        // kept.
        self.blocks_.push_back({tag, samples[0], count, std::chrono::steady_clock::now()});
    }
    self.arrived_.notify_all();
}

void BlockLog::clear() {
    std::lock_guard lock(mutex_);
    blocks_.clear();
}

std::vector<SeenBlock> BlockLog::blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

bool BlockLog::waitForCount(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return blocks_.size() >= count; });
}

namespace {

// Unpadded, so 0x400 stays "0x400"; tests compare these strings exactly.
std::string hex(int32_t value) {
    std::ostringstream out;
    out << std::hex << "0x" << value;
    return out.str();
}

// The bit is a template parameter so that each row gets its own set of functions, and every log
// line can name its row.
template <int32_t Bit>
struct Row {
    static int open(qmx::ResultPoster poster) {
        FakeAlgorithms::instance().note("open " + hex(Bit));
        // All rows share this one slot, so the last row opened sets it.
        FakeAlgorithms::instance().poster = poster;
        return 0;
    }
    static int close() {
        FakeAlgorithms::instance().note("close " + hex(Bit));
        return 0;
    }
    static void afterBlock() { FakeAlgorithms::instance().note("after_block " + hex(Bit)); }
    static int process(const int16_t* samples, int count, int32_t tag) {
        FakeAlgorithms& fakes = FakeAlgorithms::instance();
        if (fakes.holdProcessing.load()) {
            // Set before the wait, so a test that sees it knows the thread is parked here. The
            // process line is logged only after release.
            fakes.processingHeld = true;
            while (fakes.holdProcessing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fakes.note("process " + hex(Bit) + " " + std::to_string(samples[0]) + " " + std::to_string(count) + " " +
                   std::to_string(tag));
        return 0;
    }
    static bool needsBaseline() {
        ++FakeAlgorithms::instance().baselineQuestions;
        return FakeAlgorithms::instance().wantsBaseline.load();
    }
    static int reset() {
        FakeAlgorithms::instance().note("reset " + hex(Bit));
        return 0;
    }
    static const char* version() { return "9.9.9"; }

    static constexpr qmx::QmxAlgoEntry entry{Bit,      &open,          &close, &afterBlock,
                                             &process, &needsBaseline, &reset, &version};
};

// Row order shows in the log: with band power, meditation and blink selected, a block logs process
// for 0x4000, 0x200, then 0x400.
constexpr qmx::QmxAlgoEntry kFakeTable[qmx::kAlgorithmRows] = {
    Row<QMX_SIG_BANDPOWER>::entry,
    Row<QMX_SIG_ATTENTION>::entry,
    Row<QMX_SIG_MEDITATION>::entry,
    Row<QMX_SIG_BLINK>::entry,
};

}  // namespace

FakeAlgorithms& FakeAlgorithms::instance() {
    static FakeAlgorithms fakes;
    return fakes;
}

const qmx::QmxAlgoEntry* FakeAlgorithms::table() { return kFakeTable; }

void FakeAlgorithms::clear() {
    std::lock_guard lock(mutex_);
    log_.clear();
    wantsBaseline = false;
    baselineQuestions = 0;
    poster = nullptr;
    // Lets a parked process call go on. Its note() needs mutex_, so its line lands in the log
    // after the wipe above.
    holdProcessing = false;
    processingHeld = false;
}

void FakeAlgorithms::note(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

std::vector<std::string> FakeAlgorithms::log() {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace qmx::algo_test
