/*
 * Does by hand the work that _Exit leaves out, then ends the process with no exit handler or
 * static destructor run.
 */
#include "process_end.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define STILLPOINT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define STILLPOINT_LEAK_CHECK 1
#endif
#endif

#ifdef STILLPOINT_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace stillpoint {

void endProcessAfterShutdown(int exitCode) {
    // A null argument flushes every open output stream; _Exit may drop text still buffered.
    std::fflush(nullptr);
#ifdef STILLPOINT_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(exitCode);
}

}  // namespace stillpoint
