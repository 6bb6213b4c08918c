// The operating system's threads behind the thread pool. One implementation per platform
// (system_thread_std.cpp, system_thread_windows.cpp).
#pragma once

#include "thread_pool.h"

namespace qmx {

struct SystemThread;

// Starts a thread that calls routine(nullptr); null when the system cannot start it.
SystemThread* startSystemThread(ThreadRoutine routine);

// Waits until the thread has ended and releases it. Called on the thread itself, it only releases it.
void closeSystemThread(SystemThread* thread);

}  // namespace qmx
