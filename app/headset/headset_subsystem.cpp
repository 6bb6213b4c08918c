#include "headset_subsystem.h"

namespace stillpoint {

HeadsetSubsystem::HeadsetSubsystem(ProgramState& state, SoundOutput& sound, SessionClock& clock)
    : keeper_(state, link_),
      discovery_(state, link_, ports_, keeper_, window_, window_, clock),
      watchdog_(state, keeper_, window_, window_, sound, clock) {}

HeadsetSubsystem::~HeadsetSubsystem() { shutdown(); }

void HeadsetSubsystem::attachWindow(UiRequests& ui, Display& display) { window_.attach(ui, display); }

void HeadsetSubsystem::startWatchdog() { watchdog_.start(); }

void HeadsetSubsystem::shutdown() {
    watchdog_.stop();
    keeper_.releaseConnection();
    window_.detach();
}

}  // namespace stillpoint
