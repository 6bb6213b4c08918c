#include "event_callback.h"

#include <array>
#include <atomic>
#include <type_traits>

namespace stillpoint {

namespace {

// Tokens are slot number + 1, so 0 never names a handler.
std::array<std::atomic<SessionEventHandler*>, 4> registeredHandlers{};

SessionEventHandler* handlerFor(std::int32_t token) {
    if (token < 1 || token > static_cast<std::int32_t>(registeredHandlers.size())) {
        return nullptr;
    }
    return registeredHandlers[static_cast<std::size_t>(token - 1)].load();
}

}  // namespace

int sessionEventCallback(std::int32_t kind, std::int32_t code, std::int32_t value0, std::int32_t value1,
                         std::int32_t value2, std::int32_t value3, std::int32_t value4, std::int32_t extra,
                         std::int32_t userData) noexcept {
    SessionEventHandler* handler = handlerFor(userData);
    if (handler == nullptr) {
        return 0;
    }
    const QmxEvent event{kind, code, {value0, value1, value2, value3, value4}, extra, userData};
    try {
        handler->handleEvent(event);
    } catch (...) {
        // Nothing may cross back into the library; an event that failed half way (out of memory
        // while formatting a text) is dropped.
    }
    return 0;
}

EventHandlerRegistration::EventHandlerRegistration(SessionEventHandler& handler) {
    for (std::size_t slot = 0; slot < registeredHandlers.size(); ++slot) {
        SessionEventHandler* expected = nullptr;
        if (registeredHandlers[slot].compare_exchange_strong(expected, &handler)) {
            token_ = static_cast<std::int32_t>(slot + 1);
            return;
        }
    }
}

EventHandlerRegistration::~EventHandlerRegistration() {
    if (token_ != 0) {
        registeredHandlers[static_cast<std::size_t>(token_ - 1)] = nullptr;
    }
}

}  // namespace stillpoint

// The callback has exactly the library's callback type.
static_assert(std::is_convertible_v<decltype(&stillpoint::sessionEventCallback), QmxEventCallback>);
