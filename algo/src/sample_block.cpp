/*
 * Makes, frees and drains sample blocks, each of which is two allocations: the record and its
 * samples. The block list owns only its nodes, so whoever pops a block must free it.
 */
#include "sample_block.h"

#include <algorithm>
#include <new>

#include "library_state.h"
#include "message_list.h"

namespace qmx {

SampleBlock* newSampleBlock(const int16_t* samples, int32_t tag) {
    auto* block = new (std::nothrow) SampleBlock;
    if (block == nullptr) return nullptr;
    block->samples = new (std::nothrow) int16_t[kBlockSamples];
    if (block->samples == nullptr) {
        // The record goes too, so a failure halfway leaves nothing allocated.
        delete block;
        return nullptr;
    }
    std::copy_n(samples, kBlockSamples, block->samples);
    block->tag = tag;
    block->count = kBlockSamples;
    return block;
}

void freeSampleBlock(SampleBlock* block) {
    if (block == nullptr) return;
    delete[] block->samples;
    delete block;
}

void dropWaitingBlocks() {
    const int list = library.blockList.load();
    // An invalid slot counts as -1 and skips the loop. The break covers a list emptied by another
    // thread between the count and the pop.
    while (listCount(list) > 0) {
        void* data = nullptr;
        if (listPop(list, &data) != 0) break;
        freeSampleBlock(static_cast<SampleBlock*>(data));
    }
}

}  // namespace qmx
