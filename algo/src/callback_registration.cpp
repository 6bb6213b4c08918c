#include "callback_registration.h"

#include <mutex>
#include <type_traits>

namespace qmx {
namespace {

// Held only to copy the pair; never held while calling anything.
// (DllMain's unload step runs before a DLL's static destructors, so on Windows the mutex may have one.)
#if !defined(_WIN32)
static_assert(std::is_trivially_destructible_v<std::mutex>, "library globals must outlive static destructors");
#endif
std::mutex registrationMutex;
Registration registration;

}  // namespace

void storeRegistration(QmxEventCallback callback, int32_t userData) {
    std::lock_guard lock(registrationMutex);
    registration = Registration{callback, userData};
}

void clearRegistration() { storeRegistration(nullptr, 0); }

Registration currentRegistration() {
    std::lock_guard lock(registrationMutex);
    return registration;
}

bool hasCallback() { return currentRegistration().callback != nullptr; }

}  // namespace qmx
