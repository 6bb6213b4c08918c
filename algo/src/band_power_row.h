// The band-power row of the algorithm table: the analysis core's band power behind the row's operations,
// serialised by the band-power lock (a semaphore of the pool).
//
// process runs on the processing thread; reset on the dispatcher thread or a host thread (then with the
// state lock held, which always comes first); open and close on the thread of Init and Uninit. close waits
// for process and reset calls already inside before it frees anything.
#pragma once

#include <cstdint>

#include "algorithm_table.h"

namespace qmx {

// 2 when open already, 7 for a null poster, 1 when the lock cannot be made, 6 without memory; else 0.
int bandPowerOpen(ResultPoster poster);
// 5 when not open; else frees the window and the lock, forgets the poster and answers 0.
int bandPowerClose();
void bandPowerAfterBlock();
// 5 when not open, 1 without a poster, 7 for null samples or a count <= 0; else appends the block to the
// analysis window and, when a result is due, posts it with the analysis time and the block's tag; 0.
int bandPowerProcess(const int16_t* samples, int count, int32_t tag);
// 5 when not open; else empties the analysis window (the last clean result is kept); 0.
int bandPowerReset();
const char* bandPowerVersion();

}  // namespace qmx
