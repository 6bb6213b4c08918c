// The pool's threads on Windows. Each thread holds a reference to the module its code lives in and drops it
// as its very last act (FreeLibraryAndExitThread), so a host that unloads QmxCalcDll.dll while a worker
// thread still runs never pulls the code from under that thread: the DLL stays loaded until the thread has
// left it. Waiting for a thread therefore never happens under the loader lock (see library_load_windows.cpp).
#include <windows.h>

#include <new>

#include "system_thread.h"

namespace qmx {

struct SystemThread {
    HANDLE handle = nullptr;
    DWORD id = 0;
    ThreadRoutine routine = nullptr;
    HMODULE module = nullptr;
};

namespace {

DWORD WINAPI threadEntry(void* argument) {
    // Copied first: once the routine has returned, the pool may already have released the record.
    auto* thread = static_cast<SystemThread*>(argument);
    const ThreadRoutine routine = thread->routine;
    const HMODULE module = thread->module;
    routine(nullptr);
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

SystemThread* startSystemThread(ThreadRoutine routine) {
    auto* started = new (std::nothrow) SystemThread;
    if (started == nullptr) return nullptr;
    started->routine = routine;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&threadEntry)), &started->module)) {
        delete started;
        return nullptr;
    }
    started->handle = CreateThread(nullptr, 0, &threadEntry, started, 0, &started->id);
    if (started->handle == nullptr) {
        FreeLibrary(started->module);
        delete started;
        return nullptr;
    }
    return started;
}

void closeSystemThread(SystemThread* thread) {
    if (thread->id != GetCurrentThreadId()) WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

}  // namespace qmx
