// What the rest of the program may ask of the session control (session_control.h), from any thread.
// None of these waits: each request is carried out later on the session control's own thread, in
// the order made, one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stillpoint {

// Radio: level ticks stopped in a session that counts seconds; RadioBeforeFirstSecond: a connected
// headset sent nothing while its session waited for the first counted second.
enum class SignalLoss { Eeg, Radio, RadioBeforeFirstSecond };

// How a session, or its start, came to an end.
enum class SessionEnding {
    Stop,             // the user's Stop
    Timer,            // the session timer clicked Stop
    StopRule,         // the stop-session rule clicked Stop
    EegSignalLost,    // the contacts lost the skin
    RadioSignalLost,  // the headset stopped sending
    FullHistory,      // the history of 50000 seconds is full
    Exit,             // the program ended
};

class SessionCommands {
public:
    virtual ~SessionCommands() = default;

    // The window's commands (Start, Pause/Resume with the Pause button's text as it reads now,
    // Stop). A Start while another runs or waits is ignored. A Stop also ends a start in progress at
    // once, before it is queued, and drops a Start still waiting.
    virtual void start() = 0;
    virtual void pauseOrResume(std::string pauseButtonText) = 0;
    virtual void stop() = 0;

    // The session whose signal the watchdog judges: a number that changes with every Start.
    virtual std::uint64_t currentSession() const = 0;
    // While a started session waits for its first counted second with the headset connected: the
    // monotonic time (SessionClock::monotonicMs) at which its packet reader started.
    virtual std::optional<std::int64_t> awaitingFirstSecondSince() const = 0;
    // The watchdog found the signal of `session` lost. Ignored when that session has ended since, and
    // a loss judged before the first counted second when that second has come since.
    virtual void signalLost(SignalLoss loss, std::uint64_t session) = 0;

    // From the event handler: the first counted second of the session arrived. False when the start
    // it belongs to has been ended meanwhile: the second is then not counted and no session begins.
    virtual bool sessionBegan() = 0;
    // From the event handler: the library stopped itself on poor signal; `sessionWasCounting` tells
    // whether a session had counted seconds until then.
    virtual void libraryStoppedForPoorSignal(bool sessionWasCounting) = 0;
    // From a chart drawing: the history is full. The session ends once, whatever the number of
    // drawings that find it full.
    virtual void historyFull() = 0;
};

}  // namespace stillpoint
