// The algorithm table: one constant row per algorithm, through which the library opens, feeds, resets and
// closes its algorithms.
#pragma once

#include <cstdint>

namespace qmx {

// Posts an algorithm's result (see postResult in events.h): five values, the algorithm bit, the analysis
// time in milliseconds and the tag of the analysed block.
using ResultPoster = void (*)(const float* values, int32_t algorithmBit, int32_t analysisMs, int32_t tag);

// Every operation is optional (null). Operations run only for rows whose bit was selected at Init.
struct QmxAlgoEntry {
    int32_t bit;
    int (*open)(ResultPoster poster);                                // at Init; keeps the poster; a return code
    int (*close)();                                                  // at Uninit; a return code
    void (*after_block)();                                           // after each analysed block
    int (*process)(const int16_t* samples, int count, int32_t tag);  // each block; a return code
    bool (*needs_baseline)();                                        // by Start and each processing pass
    int (*reset)();                                                  // discards accumulated data
    const char* (*version)();                                        // by QMX_SIG_AlgoVersion
};

constexpr int kAlgorithmRows = 4;
constexpr const char* kAlgorithmVersion = "1.0.0";

// The four rows in table order: band power, attention, meditation, blink.
const QmxAlgoEntry* algorithmTable();

// Replaces the table with another of kAlgorithmRows rows; null restores the library's own. For tests of
// the frame only; call it while the library is not initialised.
void replaceAlgorithmTable(const QmxAlgoEntry* rows);

// Step 6 of Init: 2 when open already, 1 without a block list or when the processing thread cannot start
// (the rows opened are closed again). Calls open on the selected rows, starts the processing thread and
// sets the algorithms-open flag.
int openAlgorithms();

// At Uninit, when open: ends the processing thread, calls close on the selected rows, clears the flag.
void closeAlgorithms();

// The per-row operations over the selected rows, in table order.
void resetSelectedAlgorithms();
bool selectedAlgorithmNeedsBaseline();
// True when a selected row has a needs_baseline operation, whose answer may change at any time; a row
// without one never needs baseline data.
bool selectedRowsAskAboutBaseline();
void processOnSelectedAlgorithms(const int16_t* samples, int count, int32_t tag);
void afterBlockOnSelectedAlgorithms();

// The version text of the first selected row named by algorithms, or null when none is.
const char* versionOfSelected(int algorithms);

// Made by the processing thread at the top of each pass, under the state lock: RUNNING becomes BASELINE
// (reason 6) when a selected row asks for baseline data; BASELINE becomes RUNNING (reason 0) when none does.
void baselineTransitions();

}  // namespace qmx
