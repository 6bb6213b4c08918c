// The library's two worker threads: the dispatcher thread, which hands every event to the host's callback,
// and the processing thread, which runs the algorithms on sample blocks.
//
// Both threads wait on their list's condition while there is nothing to do, so an idle library wakes no
// thread: the dispatcher until an event is posted, the processing thread until a block is queued or the
// state changes (and, while running with a row that may ask for baseline data, once per pass time).
//
// Each thread has a run flag and an exited flag. Both are set up before the thread is started (run set,
// exited cleared), so a request to end it can never be lost, however early it comes. Ending a thread clears
// its run flag, wakes the waits and polls the exited flag every 100 ms; the thread sets it as its last act,
// at the end of the pass it is in.
#pragma once

namespace qmx {

// false when the thread cannot be started (nothing is left running).
bool startDispatcherThread();
void endDispatcherThread();
bool startProcessingThread();
void endProcessingThread();

// True on the dispatcher thread, where the callback runs.
bool onDispatcherThread();

// At unload: ends whichever worker thread a host left running without QMX_SIG_Uninit.
void endWorkerThreadsAtUnload();

}  // namespace qmx
