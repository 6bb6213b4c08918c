// The session clock of the running program: real sleeps and the system's clocks.
#pragma once

#include "session_ports.h"

namespace stillpoint {

class SystemSessionClock final : public SessionClock {
public:
    void sleepMs(int milliseconds) override;
    bool sleepUnlessStopped(int milliseconds, std::stop_token stop) override;
    LocalTime localNow() override;
    int utcSecond() override;
};

}  // namespace stillpoint
