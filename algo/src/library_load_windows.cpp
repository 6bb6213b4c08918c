// The loader calls DllMain when QmxCalcDll.dll is mapped into a process and when it is unmapped.
//
// At FreeLibrary no worker thread of the library can be running: each holds a reference to the DLL until
// it has left (system_thread_windows.cpp), so the unload steps never wait for a thread under the loader
// lock. At process exit the system has already ended every other thread and frees everything itself; the
// unload steps are skipped then, as they would wait forever for threads that no longer exist.
// Thread attach and detach are ignored.
#include <windows.h>

#include "library_load.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: qmx::onLibraryLoad(); break;
        case DLL_PROCESS_DETACH:
            if (reserved == nullptr) qmx::onLibraryUnload();
            break;
        default: break;
    }
    return TRUE;
}
