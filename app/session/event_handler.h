// The handler of the algorithm library's events: it follows the library's states with the buttons
// and pictures, shows the signal quality, begins a session at the first meditation result and runs
// one second of analysis, sound decisions, chart redraw and end rules on every further one.
//
// Threads: handleEvent runs on the library's dispatcher thread, one event at a time. It reaches the
// window only through the ports (posted requests, pictures, chart requests) and never waits for the
// UI thread. Its pauses (500 ms after the connect sound, 1100 ms before an end sound) go through
// the event relay (event_relay.h), so they never hold the dispatcher; without one they sleep on the
// calling thread. Every stopped and released state that reaches the program is counted
// (ProgramState::stoppedEvents, releasedEvents) as it arrives, before it is handled.
#pragma once

#include <cstdint>

#include <functional>

#include "QmxCalcDll.h"
#include "event_relay.h"
#include "program_state.h"
#include "session_commands.h"
#include "session_ports.h"
#include "session_recorder.h"

namespace stillpoint {

// Everything the session code reaches outside ProgramState.
struct SessionPorts {
    UiRequests& ui;
    Display& display;
    SoundOutput& sound;
    HeadsetControl& headset;
    SessionClock& clock;
    // The session control, told of the first counted second and of a library that stopped itself on
    // poor signal; none in tests of the handler alone.
    SessionCommands* commands = nullptr;
    // Where the session's begin, seconds and signal events are recorded (the practice journal); none
    // when nothing is recorded.
    SessionRecorder* recorder = nullptr;
    // Where the handler's work runs and pauses; none: on the calling thread.
    EventRelay* relay = nullptr;
};

class SessionEventHandler {
public:
    SessionEventHandler(ProgramState& state, SessionPorts ports);

    ProgramState& state() { return state_; }
    const SessionPorts& ports() const { return ports_; }

    // Dispatches one event by kind; unknown kinds and results other than meditation are ignored.
    void handleEvent(const QmxEvent& event);

    void handleStateEvent(std::int32_t code);
    void handleSignalEvent(std::int32_t code);
    // One meditation result: a value below 1 (or not a number) counts no second, but the timer and
    // the stop rule are still checked.
    void handleMeditationResult(float value);

private:
    void handleEventNow(const QmxEvent& event);
    // False when the session control refuses the second: its start was ended meanwhile.
    bool beginSession();
    // The first counted second after the connect sound's pause, or any later second.
    void countSecond(bool firstSecond);
    void endOfSessionSteps();
    // Waits 1100 ms and plays `sound` when `fired` is set, then runs `then`.
    void endSoundThen(std::atomic<bool>& fired, const char* sound, std::function<void()> then);
    void finishEndOfSession();
    // `then` after `ms` milliseconds, through the relay when there is one.
    void pauseThen(int ms, std::function<void()> then);
    void reasonCheck(int reason);
    void setPauseButton(const char* text);
    void enable(int controlId, bool on);

    ProgramState& state_;
    SessionPorts ports_;
};

}  // namespace stillpoint
