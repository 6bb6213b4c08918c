// A stand-in for the signal algorithm library, built as libQmxCalcDll.so in a folder of its own, so
// the window's run-time loading and binding can be tested. It counts calls and returns codes that
// the test sets. With FAKE_QMX_WITHOUT_DATASTREAM it lacks QMX_SIG_DataStream.
#include <atomic>
#include <cstring>

#include "QmxCalcDll.h"

namespace {
std::atomic<int> initCalls{0}, uninitCalls{0}, registerCalls{0}, startCalls{0}, pauseCalls{0}, stopCalls{0},
    dataCalls{0};
std::atomic<int> initResult{0}, startResult{0};
std::atomic<int> lastAlgorithms{0}, lastUserData{0};
char lastDirectory[1100];
}  // namespace

extern "C" {

QMX_API int QMX_SIG_Init(int algorithms, const char* directory) {
    ++initCalls;
    lastAlgorithms = algorithms;
    std::strncpy(lastDirectory, directory != nullptr ? directory : "", sizeof lastDirectory - 1);
    return initResult;
}
QMX_API int QMX_SIG_Uninit(void) {
    ++uninitCalls;
    return 0;
}
QMX_API int QMX_SIG_RegisterCallback(QmxEventCallback, int userData) {
    ++registerCalls;
    lastUserData = userData;
    return 0;
}
QMX_API int QMX_SIG_Start(int) {
    ++startCalls;
    return startResult;
}
QMX_API int QMX_SIG_Pause(void) {
    ++pauseCalls;
    return 0;
}
QMX_API int QMX_SIG_Stop(void) {
    ++stopCalls;
    return 0;
}
QMX_API const char* QMX_SIG_SdkVersion(void) { return "fake"; }
QMX_API const char* QMX_SIG_AlgoVersion(int) { return "fake"; }
#ifndef FAKE_QMX_WITHOUT_DATASTREAM
QMX_API int QMX_SIG_DataStream(int, const int16_t*, int) {
    ++dataCalls;
    return 0;
}
#endif

// Test controls.
QMX_API int fake_qmx_calls(const char* name) {
    if (std::strcmp(name, "init") == 0) return initCalls;
    if (std::strcmp(name, "uninit") == 0) return uninitCalls;
    if (std::strcmp(name, "register") == 0) return registerCalls;
    if (std::strcmp(name, "start") == 0) return startCalls;
    if (std::strcmp(name, "pause") == 0) return pauseCalls;
    if (std::strcmp(name, "stop") == 0) return stopCalls;
    if (std::strcmp(name, "data") == 0) return dataCalls;
    if (std::strcmp(name, "algorithms") == 0) return lastAlgorithms;
    if (std::strcmp(name, "userData") == 0) return lastUserData;
    return -1;
}
QMX_API const char* fake_qmx_directory(void) { return lastDirectory; }
QMX_API void fake_qmx_reset(int initCode, int startCode) {
    initCalls = uninitCalls = registerCalls = startCalls = pauseCalls = stopCalls = dataCalls = 0;
    initResult = initCode;
    startResult = startCode;
}
}
