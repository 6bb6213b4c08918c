// The function the program registers with QMX_SIG_RegisterCallback, and how it finds its handler.
//
// The library hands back one 32-bit user-data word with every event. The program registers its
// SessionEventHandler here and gets that word (a small token); it passes the token as the user
// data of QMX_SIG_RegisterCallback together with sessionEventCallback:
//
//     EventHandlerRegistration registration(handler);
//     registerCallbackFn(&sessionEventCallback, registration.userData());
//
// An event whose token names no registered handler is ignored. Unregister (destroy the
// registration) only after QMX_SIG_Uninit has returned, when no event can be in flight.
#pragma once

#include <cstdint>

#include "QmxCalcDll.h"
#include "event_handler.h"

namespace stillpoint {

// The QmxEventCallback. Never throws; its result is always 0.
int sessionEventCallback(std::int32_t kind, std::int32_t code, std::int32_t value0, std::int32_t value1,
                         std::int32_t value2, std::int32_t value3, std::int32_t value4, std::int32_t extra,
                         std::int32_t userData) noexcept;

class EventHandlerRegistration {
public:
    // Registers the handler; userData() is 0 when all slots are taken (then no event reaches it).
    explicit EventHandlerRegistration(SessionEventHandler& handler);
    ~EventHandlerRegistration();
    EventHandlerRegistration(const EventHandlerRegistration&) = delete;
    EventHandlerRegistration& operator=(const EventHandlerRegistration&) = delete;

    std::int32_t userData() const { return token_; }

private:
    std::int32_t token_ = 0;
};

}  // namespace stillpoint
