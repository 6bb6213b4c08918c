// The SessionClock of the running program: real sleeping and the system's local and UTC clocks.
#pragma once

#include "session_ports.h"

namespace stillpoint {

class SystemSessionClock : public SessionClock {
public:
    void sleepMs(int milliseconds) override;
    LocalTime localNow() override;
    int utcSecond() override;
};

}  // namespace stillpoint
