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

int dispatcherLoop(void*)
{
    isDispatcherThread = true;
    do {
        void* data = nullptr;
        if (listPop(library.eventList.load(), &data) != 0)
            sleepMs(kListPollMs);
        else if (data != nullptr)
            deliverEvent(static_cast<QmxEvent*>(data));
    } while (dispatcher.run.load());
    isDispatcherThread = false;
    dispatcher.exited.store(true);
    return 0;
}

int processingLoop(void*)
{
    int16_t bulkBlock[kBlockSamples];
    do {
        awaitEventRoom(&processing.run);
        baselineTransitions();
        if (nextBulkBlock(bulkBlock)) {
            runBlockStep(bulkBlock, kBlockSamples, 0);
            afterBlockOnSelectedAlgorithms();
            sleepMs(kBulkBlockPauseMs);
            continue;
        }
        void* data = nullptr;
        if (listPop(library.blockList.load(), &data) != 0) {
            sleepMs(kListPollMs);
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

bool startWorker(Worker& worker, ThreadRoutine routine)
{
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

void endWorker(Worker& worker)
{
    worker.run.store(false);
    const int slot = worker.slot.load();
    if (slot < 0)
        return;
    while (!worker.exited.load())
        sleepMs(kEndPollMs);
    threadClose(slot);
    worker.slot.store(-1);
}

} // namespace

bool startDispatcherThread()
{
    return startWorker(dispatcher, &dispatcherLoop);
}

void endDispatcherThread()
{
    endWorker(dispatcher);
}

bool startProcessingThread()
{
    return startWorker(processing, &processingLoop);
}

void endProcessingThread()
{
    endWorker(processing);
}

bool onDispatcherThread()
{
    return isDispatcherThread;
}

void endWorkerThreadsAtUnload()
{
    endWorker(processing);
    endWorker(dispatcher);
}

} // namespace qmx
