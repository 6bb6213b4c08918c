// The signal watchdog: ends a session whose EEG contact or radio link is lost.
//
// Every 900 ms, once the session has counted a second and while it is not idle, it checks:
//   EEG:   the event handler set `signalLost` (the library paused or stopped for poor signal);
//   radio: level ticks stopped: the tick second recorded by the handler is 7 to 53 seconds away
//          from the current UTC second, counted within the minute. Not while the user has paused
//          the session (the library sends no ticks then; Resume restarts the count).
// Either one runs the stop sequence: the message on the status line, the alarm at full volume,
// 1.5 s to hear it, the library stopped, the no-signal pictures with the hint picture in the
// headset slot, the reader ended and the connection released, the stopped button layout and a
// full-view chart redraw.
//
// Threads: its own thread, from start() until stop(). It reaches the window only through posted
// requests and the picture and chart calls of Display.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "connection_keeper.h"
#include "program_state.h"
#include "session_ports.h"

namespace stillpoint {

class SignalWatchdog {
public:
    static constexpr int kPeriodMs = 900;
    static constexpr int kAlarmMs = 1500;
    static constexpr int kRadioLossMinSeconds = 7;
    static constexpr int kRadioLossMaxSeconds = 53;

    enum class Loss { Eeg, Radio };

    SignalWatchdog(ProgramState& state, ConnectionKeeper& keeper, UiRequests& ui, Display& display, SoundOutput& sound,
                   SessionClock& clock);
    ~SignalWatchdog();
    SignalWatchdog(const SignalWatchdog&) = delete;
    SignalWatchdog& operator=(const SignalWatchdog&) = delete;

    void start();
    // Ends the thread (a stop sequence in progress finishes first).
    void stop();

    // One check, as the thread makes it every period.
    void checkOnce();
    // The stop sequence of one variant.
    void runStopSequence(Loss loss);

private:
    void run(std::stop_token stop);

    ProgramState& state_;
    ConnectionKeeper& keeper_;
    UiRequests& ui_;
    Display& display_;
    SoundOutput& sound_;
    SessionClock& clock_;

    std::mutex waitMutex_;
    std::condition_variable_any waitCondition_;
    std::jthread thread_;
};

// True when level ticks count as stopped: |now - lastTick| within the minute is 7 to 53 seconds.
bool radioSilenceDetected(int watchdogSecond, int lastTickSecond);

}  // namespace stillpoint
