#include "headset_subsystem.h"

namespace stillpoint {

HeadsetSubsystem::HeadsetSubsystem(ProgramState& state, SessionClock& clock)
    : keeper_(state, link_),
      discovery_(state, link_, ports_, keeper_, window_, window_, clock),
      watchdog_(state, clock) {}

HeadsetSubsystem::~HeadsetSubsystem() { shutdown(); }

void HeadsetSubsystem::attach(UiRequests& ui, Display& display, SessionCommands& commands, SessionRecorder* recorder) {
    window_.attach(ui, display);
    watchdog_.attach(commands);
    keeper_.setRecorder(recorder);
}

void HeadsetSubsystem::startWatchdog() { watchdog_.start(); }

void HeadsetSubsystem::shutdown() {
    watchdog_.stop();
    watchdog_.detach();
    keeper_.releaseConnection();
    keeper_.setRecorder(nullptr);
    window_.detach();
}

}  // namespace stillpoint
