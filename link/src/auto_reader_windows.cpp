// The auto-read ticker on Windows: a periodic multimedia timer at the finest resolution. It is killed
// synchronously, so stopping waits for a tick that is running.
#include <windows.h>

#include <mmsystem.h>

#include "auto_reader.h"

namespace hedlink {
namespace {

void CALLBACK onTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<AutoReader*>(user)->tickOnce();
}

}  // namespace

bool AutoReader::start(Tick tick, void* user, std::chrono::microseconds period) {
    if (timerId_ != 0) return false;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(period).count();
    if (ms < 1) ms = 1;
    tick_ = tick;
    user_ = user;
    timerId_ = timeSetEvent(static_cast<UINT>(ms), 0, onTimer, reinterpret_cast<DWORD_PTR>(this),
                            TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    return timerId_ != 0;
}

bool AutoReader::stop() {
    if (timerId_ == 0) return true;
    const MMRESULT result = timeKillEvent(timerId_);
    timerId_ = 0;
    return result == TIMERR_NOERROR;
}
}  // namespace hedlink
