// Blocks of raw samples on their way from the data intake to the processing thread.
#pragma once

#include <cstdint>

#include "analysis/block_tags.h"

namespace qmx {

constexpr int kBlockSamples = 512;

// Tag of a block re-fed from the recovery ring: analysed, but no result is reported for it.
constexpr int32_t REPLAY_TAG = analysis::kReplayTag;

struct SampleBlock {
    int32_t tag = 0;             // the poor-signal value that followed the block, REPLAY_TAG, or 0 for recorded data
    int16_t* samples = nullptr;  // kBlockSamples samples, owned by the block
    uint16_t count = 0;
};

// A block holding a copy of kBlockSamples samples, or null when there is no memory.
SampleBlock* newSampleBlock(const int16_t* samples, int32_t tag);
// Frees the samples and the record; null is ignored.
void freeSampleBlock(SampleBlock* block);
// Frees every block still waiting in the block list (at Uninit, before the list is destroyed).
void dropWaitingBlocks();

}  // namespace qmx
