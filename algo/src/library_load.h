// What the library does when it is loaded into a process and when it is unloaded.
#pragma once

namespace qmx {

// Sets up the pools and their guards (once).
void onLibraryLoad();

// Ends any worker thread a host left running without QMX_SIG_Uninit, frees what is still queued, and
// closes every file, thread, semaphore and list still in use and both guards.
void onLibraryUnload();

}  // namespace qmx
