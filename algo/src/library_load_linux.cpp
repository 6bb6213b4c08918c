// The loader runs these when the shared object is mapped into a process and when it is unmapped
// (dlclose or process exit). Thread attach and detach have no counterpart here and need none.
#include "library_load.h"

namespace {

__attribute__((constructor)) void libraryLoaded() { qmx::onLibraryLoad(); }

__attribute__((destructor)) void libraryUnloaded() { qmx::onLibraryUnload(); }

}  // namespace
