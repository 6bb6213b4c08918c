/*
 * Sets up the pools at load and takes the library down at unload, ending the worker threads before
 * freeing what they use.
 */
#include "library_load.h"

#include "data_intake.h"
#include "events.h"
#include "library_state.h"
#include "pool_guards.h"
#include "profiles.h"
#include "sample_block.h"
#include "worker_threads.h"

namespace qmx {

void onLibraryLoad() { setUpPools(); }

void onLibraryUnload() {
    endWorkerThreadsAtUnload();
    library.initialised.store(false);
    if (library.eventList.load() >= 0) {
        dropWaitingEvents();
        dropWaitingBlocks();
        resetDataIntake();
        releaseConfigurationStore();
    }
    // Comes last because emptying the lists above needs the pools.
    tearDownPools();
}

}  // namespace qmx
