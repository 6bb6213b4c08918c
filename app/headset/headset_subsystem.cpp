/*
 * Builds the headset parts around one shared link and keeper, and routes calls to them. A Start
 * request reads the choice file, shows any note it yields, then goes to the Bluetooth connection
 * or the serial port search.
 */
#include "headset_subsystem.h"

#include "control_ids.h"

namespace stillpoint {

HeadsetSubsystem::HeadsetSubsystem(ProgramState& state, SessionClock& clock)
    : keeper_(state, link_),
      discovery_(state, link_, ports_, keeper_, window_, window_, clock),
      bluetooth_(state, link_, keeper_, window_, window_, clock),
      watchdog_(state, clock) {
    // The callback captures this object, so it is usable only while the subsystem lives.
    bluetooth_.setLinkLostReport([this] { watchdog_.reportRadioLoss(); });
}

HeadsetSubsystem::~HeadsetSubsystem() { shutdown(); }

void HeadsetSubsystem::attach(UiRequests& ui, Display& display, SessionCommands& commands, SessionRecorder* recorder) {
    window_.attach(ui, display);
    watchdog_.attach(commands);
    keeper_.setRecorder(recorder);
}

bool HeadsetSubsystem::connectHeadset(std::stop_token stop) {
    const HeadsetChoiceReading reading = loadHeadsetChoice(choiceFile_);
    if (!reading.note.empty()) {
        window_.postSetText(IDC_STATUS, reading.note);
    }
    if (reading.choice.way == HeadsetChoice::Way::Bluetooth) {
        return bluetooth_.connectHeadset(reading.choice.address, reading.choice.name, stop);
    }
    return discovery_.connectHeadset(stop);
}

void HeadsetSubsystem::startWatchdog() { watchdog_.start(); }

void HeadsetSubsystem::shutdown() {
    bluetooth_.setProvider(nullptr);
    // The watchdog thread is joined before its session control is taken away, so no periodic check
    // can still be using it.
    watchdog_.stop();
    watchdog_.detach();
    keeper_.releaseConnection();
    keeper_.setRecorder(nullptr);
    window_.detach();
}

}  // namespace stillpoint
