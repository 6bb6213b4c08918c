/*
 * Fans the library's operations out to the algorithm rows: a walk loads the current table, keeps
 * the rows whose bit is in library.selection and calls the operation where the row has one.
 * Opening readies the rows and then starts the processing thread, which feeds blocks through them;
 * closing runs the other way round. The selection must therefore be set before openAlgorithms and
 * stay unchanged until closeAlgorithms has run, or rows would be left unopened or unclosed.
 */
#include "algorithm_table.h"

#include <atomic>

#include "band_power_row.h"
#include "events.h"
#include "library_state.h"
#include "worker_threads.h"

namespace qmx {
namespace {

// Band power is the one row with operations (band_power_row.h). Attention and meditation are forwarded by
// the data intake; blink detection runs inside the block step (block_step.cpp).
constexpr QmxAlgoEntry kLibraryTable[kAlgorithmRows] = {
    // Band power never needs baseline data, so its row has no question for Start or a pass to ask.
    {QMX_SIG_BANDPOWER, &bandPowerOpen, &bandPowerClose, &bandPowerAfterBlock, &bandPowerProcess, nullptr,
     &bandPowerReset, &bandPowerVersion},
    {QMX_SIG_ATTENTION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {QMX_SIG_MEDITATION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {QMX_SIG_BLINK, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Swapped as a whole pointer; a walk loads it once, so its rows come from one table even if a
// replacement lands midway.
std::atomic<const QmxAlgoEntry*> table{kLibraryTable};

bool selected(const QmxAlgoEntry& row) { return (library.selection.load() & row.bit) != 0; }

template <typename Visit>
void forEachSelected(Visit visit) {
    const QmxAlgoEntry* rows = table.load();
    for (int i = 0; i < kAlgorithmRows; ++i)
        if (selected(rows[i])) visit(rows[i]);
}

void closeSelected() {
    forEachSelected([](const QmxAlgoEntry& row) {
        if (row.close != nullptr) row.close();
    });
}

}  // namespace

const QmxAlgoEntry* algorithmTable() { return table.load(); }

void replaceAlgorithmTable(const QmxAlgoEntry* rows) { table.store(rows != nullptr ? rows : kLibraryTable); }

int openAlgorithms() {
    if (library.algorithmsOpen.load()) return 2;
    if (library.blockList.load() < 0) return 1;
    forEachSelected([](const QmxAlgoEntry& row) {
        if (row.open != nullptr) row.open(&postResult);
    });
    // Started after the rows are open, so the first block finds them ready. On failure the flag
    // stays false, which makes a later closeAlgorithms do nothing.
    if (!startProcessingThread()) {
        closeSelected();
        return 1;
    }
    library.algorithmsOpen.store(true);
    return 0;
}

void closeAlgorithms() {
    if (!library.algorithmsOpen.load()) return;
    // Ends first, so that no block can reach a row while it is being closed.
    endProcessingThread();
    closeSelected();
    library.algorithmsOpen.store(false);
}

void resetSelectedAlgorithms() {
    forEachSelected([](const QmxAlgoEntry& row) {
        if (row.reset != nullptr) row.reset();
    });
}

bool selectedAlgorithmNeedsBaseline() {
    const QmxAlgoEntry* rows = table.load();
    for (int i = 0; i < kAlgorithmRows; ++i)
        if (selected(rows[i]) && rows[i].needs_baseline != nullptr && rows[i].needs_baseline()) return true;
    return false;
}

bool selectedRowsAskAboutBaseline() {
    const QmxAlgoEntry* rows = table.load();
    for (int i = 0; i < kAlgorithmRows; ++i)
        if (selected(rows[i]) && rows[i].needs_baseline != nullptr) return true;
    return false;
}

void processOnSelectedAlgorithms(const int16_t* samples, int count, int32_t tag) {
    forEachSelected([&](const QmxAlgoEntry& row) {
        if (row.process != nullptr) row.process(samples, count, tag);
    });
}

void afterBlockOnSelectedAlgorithms() {
    forEachSelected([](const QmxAlgoEntry& row) {
        if (row.after_block != nullptr) row.after_block();
    });
}

// With band power and attention both selected, 0x4100 answers for band power, whose row comes
// first; a row without a version operation answers kAlgorithmVersion.
const char* versionOfSelected(int algorithms) {
    const QmxAlgoEntry* rows = table.load();
    for (int i = 0; i < kAlgorithmRows; ++i)
        if ((algorithms & rows[i].bit) != 0 && selected(rows[i]))
            return rows[i].version != nullptr ? rows[i].version() : kAlgorithmVersion;
    return nullptr;
}

void baselineTransitions() {
    // Held from the question to the post, so a Pause or Stop cannot slip in between and have its
    // state overwritten. A baseline forced by Start also ends here when no selected row wants one.
    StateLock lock;
    const bool wanted = selectedAlgorithmNeedsBaseline();
    const int32_t state = stateOf(currentStateWord());
    if (wanted && state == QMX_STATE_RUNNING)
        postState(QMX_STATE_BASELINE, QMX_REASON_BASELINE);
    else if (!wanted && state == QMX_STATE_BASELINE)
        postState(QMX_STATE_RUNNING, QMX_REASON_NONE);
}

}  // namespace qmx
