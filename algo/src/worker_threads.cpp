#include "worker_threads.h"

#include <atomic>

#include "algorithm_table.h"
#include "block_step.h"
#include "bulk_data.h"
#include "events.h"
#include "library_clock.h"
#include "library_state.h"
#include "message_list.h"
#include "sample_block.h"
#include "thread_pool.h"

namespace qmx {
namespace {

struct Worker {
    std::atomic<int> slot{-1};
    std::atomic<bool> run{false};
    std::atomic<bool> exited{true};
};

Worker dispatcher;
Worker processing;

thread_local bool isDispatcherThread = false;

constexpr unsigned kEndPollMs = 100;
constexpr unsigned kBulkBlockPauseMs = 20;
// How soon a pass without work follows the last one while a row may change its mind about baseline data:
// the time an empty pop waits plus the sleep after it.
constexpr uint16_t kQuestionPassMs = kPopPatienceMs + kListPollMs;

// Takes the next event, or waits until one is posted or the thread is asked to end.
int dispatcherLoop(void*) {
    isDispatcherThread = true;
    do {
        const int list = library.eventList.load();
        void* data = nullptr;
        if (listTryPop(list, &data) == 0) {
            if (data != nullptr) deliverEvent(static_cast<QmxEvent*>(data));
        } else if (listAwait(list, listPokeMark(list), dispatcher.run, kNoTimeLimit) != 0) {
            sleepMs(kListPollMs);  // no event list
        }
    } while (dispatcher.run.load());
    isDispatcherThread = false;
    dispatcher.exited.store(true);
    return 0;
}

// A pass: baseline transitions, then a bulk block or a queued block. A pass that finds no block waits for
// the next block, a state change (postState pokes the block list), or the end request; while the state is
// one whose baseline transition depends on the rows' answers and a selected row can be asked, it asks
// again after kQuestionPassMs.
int processingLoop(void*) {
    int16_t bulkBlock[kBlockSamples];
    do {
        const int list = library.blockList.load();
        const uint32_t pokeMark = listPokeMark(list);
        awaitEventRoom(&processing.run);
        baselineTransitions();
        if (nextBulkBlock(bulkBlock)) {
            runBlockStep(bulkBlock, kBlockSamples, 0);
            afterBlockOnSelectedAlgorithms();
            sleepMs(kBulkBlockPauseMs);
            continue;
        }
        void* data = nullptr;
        if (listTryPop(list, &data) != 0) {
            const int32_t state = stateOf(currentStateWord());
            const bool askAgain =
                (state == QMX_STATE_RUNNING || state == QMX_STATE_BASELINE) && selectedRowsAskAboutBaseline();
            if (listAwait(list, pokeMark, processing.run, askAgain ? kQuestionPassMs : kNoTimeLimit) != 0)
                sleepMs(kListPollMs);  // no block list
            continue;
        }
        auto* block = static_cast<SampleBlock*>(data);
        if (block != nullptr && block->samples != nullptr && block->count != 0) {
            runBlockStep(block->samples, block->count, block->tag);
            afterBlockOnSelectedAlgorithms();
        }
        freeSampleBlock(block);
    } while (processing.run.load());
    processing.exited.store(true);
    return 0;
}

bool startWorker(Worker& worker, ThreadRoutine routine) {
    worker.run.store(true);
    worker.exited.store(false);
    int slot = -1;
    if (threadStart(routine, &slot) != 0) {
        worker.run.store(false);
        worker.exited.store(true);
        return false;
    }
    worker.slot.store(slot);
    return true;
}

void endWorker(Worker& worker) {
    worker.run.store(false);
    listWakeAll();  // a thread waiting for work tests its run flag again
    const int slot = worker.slot.load();
    if (slot < 0) return;
    while (!worker.exited.load()) sleepMs(kEndPollMs);
    threadClose(slot);
    worker.slot.store(-1);
}

}  // namespace

bool startDispatcherThread() { return startWorker(dispatcher, &dispatcherLoop); }

void endDispatcherThread() { endWorker(dispatcher); }

bool startProcessingThread() { return startWorker(processing, &processingLoop); }

void endProcessingThread() { endWorker(processing); }

bool onDispatcherThread() { return isDispatcherThread; }

void endWorkerThreadsAtUnload() {
    endWorker(processing);
    endWorker(dispatcher);
}

}  // namespace qmx
