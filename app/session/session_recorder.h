// Where a session's record goes as it happens (the practice journal). Every call only hands its
// values over and returns at once: it never waits for a disk or the UI thread.
//
//   sessionBegan    the first counted second arrived (algorithm library's dispatcher thread)
//   secondCounted   after each counted second's analysis (dispatcher thread)
//   rawSamples      the headset's raw EEG samples as they arrive (packet reader thread)
//   sessionEvent    a pause, a resume, the signal lost or back (any thread)
//   sessionEnded    the session has ended, with the values the window shows at its end (session
//                   control's thread, or the UI thread at Exit)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "program_state.h"
#include "session_commands.h"

namespace stillpoint {

enum class SessionEvent { Pause, Resume, EegSignalLost, RadioSignalLost, SignalResumed };

class SessionRecorder {
public:
    virtual ~SessionRecorder() = default;
    virtual void sessionBegan(const ProgramState& state) = 0;
    // `hadLevel`: the band powers were usable and the level was computed for this second.
    virtual void secondCounted(const ProgramState& state, bool hadLevel) = 0;
    virtual void rawSamples(const std::int16_t* samples, std::size_t count) = 0;
    virtual void sessionEvent(SessionEvent event) = 0;
    // `status` and `advice`: the status line and the advice line as the window shows them.
    virtual void sessionEnded(const ProgramState& state, SessionEnding how, const std::string& status,
                              const std::string& advice) = 0;
};

}  // namespace stillpoint
