// The signal watchdog: finds the sessions whose EEG contact or radio link is lost, and hands each to
// the session control, which ends it (session_control.h).
//
// Every 900 ms it checks:
//   EEG:   once the session has counted a second and while it is not idle, the event handler set
//          `signalLost` (the library paused for poor signal);
//   radio: once the session has counted a second, level ticks stopped: the tick second recorded by
//          the handler is 7 to 53 seconds away from the current UTC second, counted within the
//          minute. Not while the user has paused the session (the library sends no ticks then;
//          Resume restarts the count). Before the first counted second, a connected headset that
//          has sent no packet for 7 s counts as lost too.
// It names the session it judged, so a late judgement never ends a newer session.
//
// Threads: its own thread, from start() until stop(). The period wait goes through the session
// clock, so tests see and shorten it.
#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

#include "program_state.h"
#include "session_commands.h"
#include "session_ports.h"

namespace stillpoint {

class SignalWatchdog {
public:
    static constexpr int kPeriodMs = 900;
    static constexpr int kRadioLossMinSeconds = 7;
    static constexpr int kRadioLossMaxSeconds = 53;
    static constexpr int kQuietBeforeFirstSecondMs = 7000;

    SignalWatchdog(ProgramState& state, SessionClock& clock);
    ~SignalWatchdog();
    SignalWatchdog(const SignalWatchdog&) = delete;
    SignalWatchdog& operator=(const SignalWatchdog&) = delete;

    // Where lost sessions go; none before attach() and after detach().
    void attach(SessionCommands& commands) { commands_ = &commands; }
    void detach() { commands_ = nullptr; }

    void start();
    // Ends the thread.
    void stop();

    // One check, as the thread makes it every period.
    void checkOnce();
    // The headset's link is known to be gone (its Bluetooth link was dropped): the current session,
    // if one runs or starts, ends on radio loss now instead of after the silence. Any thread.
    void reportRadioLoss();

private:
    void run(std::stop_token stop);

    ProgramState& state_;
    SessionClock& clock_;
    std::atomic<SessionCommands*> commands_{nullptr};
    std::jthread thread_;
};

// True when level ticks count as stopped: |now - lastTick| within the minute is 7 to 53 seconds.
bool radioSilenceDetected(int watchdogSecond, int lastTickSecond);

}  // namespace stillpoint
