// The entry points of the algorithm library that the program binds after loading it at run time.
// Each is null until bound; the library stays loaded until the process ends.
#pragma once

#include <atomic>

#include "QmxCalcDll.h"

namespace stillpoint {

using QmxInitFn = int (*)(int algorithms, const char* directory);
using QmxUninitFn = int (*)();
using QmxRegisterCallbackFn = int (*)(QmxEventCallback callback, int userData);
using QmxStartFn = int (*)(int forceBaseline);
using QmxPauseFn = int (*)();
using QmxStopFn = int (*)();
using QmxDataStreamFn = int (*)(int type, const int16_t* data, int count);

// Written once on the UI thread when the library is bound; read by the UI thread, the packet reader
// and the watchdog. Each pointer is an atomic word so a reader never sees half a binding.
struct AlgoEntryPoints {
    std::atomic<QmxInitFn> initFn{nullptr};
    std::atomic<QmxUninitFn> uninitFn{nullptr};
    std::atomic<QmxRegisterCallbackFn> registerCallbackFn{nullptr};
    std::atomic<QmxStartFn> startFn{nullptr};
    std::atomic<QmxPauseFn> pauseFn{nullptr};
    std::atomic<QmxStopFn> stopFn{nullptr};
    std::atomic<QmxDataStreamFn> dataStreamFn{nullptr};
};

}  // namespace stillpoint
