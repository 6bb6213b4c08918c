/*
 * Carries out the fades, one volume step per round, on a thread of its own. Each round reads the
 * request flags and fadeStep set by the per-second decisions, and clears a request when its steps
 * have run out. Between fades the thread waits on fadeRequestCount, which both a new request and
 * stop() raise.
 */
#include "sound_thread.h"

#include <algorithm>

#include "fade_table.h"
#include "sound_decisions.h"
#include "sound_files.h"

namespace stillpoint {

void runFadeRound(ProgramState& state, SoundOutput& sound) {
    if (!state.thresholdSoundOn) {
        return;
    }
    if (state.fadeInRequest) {
        const int step = state.fadeStep;
        if (step < 1) {
            sound.setVolume(kFullVolume);
            state.fadeInRequest = false;
            state.fadeStep = 0;
        } else {
            if (step == kFadeSteps) {
                // Set before the loop starts, so its first moment is not heard at the old volume.
                // The cap keeps larger values from wrapping in the 16-bit cast: 0x10000 would
                // become 0.
                sound.setVolume(static_cast<std::uint16_t>(std::min<std::uint32_t>(state.fadeStartVolume, 0xFFFF)));
                startThresholdLoopIfSilent(state, sound);
                state.soundAudible = true;
            }
            // Steps 18 down to 1 each set one level; the nineteenth round finds 0 and ends the
            // fade.
            sound.setVolume(kFadeInLevels[static_cast<std::size_t>(std::min(step, kFadeSteps))]);
            state.fadeStep = step - 1;
        }
    }
    if (state.fadeOutRequest) {
        const int step = state.fadeStep;
        if (step < 1) {
            state.fadeOutRequest = false;
            sound.setVolume(0);
            state.soundAudible = false;
            state.fadeStep = 0;
        } else {
            sound.setVolume(kFadeOutLevels[static_cast<std::size_t>(std::min(step, kFadeSteps))]);
            state.fadeStep = step - 1;
        }
    }
}

SoundThread::SoundThread(ProgramState& state, SoundOutput& sound, std::chrono::milliseconds period)
    : state_(state), sound_(sound), period_(period) {}

SoundThread::~SoundThread() { stop(); }

void SoundThread::start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::jthread([this](std::stop_token stopToken) { run(stopToken); });
}

void announceFadeRequest(ProgramState& state) {
    // The count must change, not just be notified: an atomic wait sleeps on while the value is
    // still the one it was given.
    state.fadeRequestCount.fetch_add(1);
    state.fadeRequestCount.notify_all();
}

void SoundThread::stop() {
    if (!thread_.joinable()) {
        return;
    }
    // Requested before the wake-up, so the woken thread sees the stop and leaves instead of
    // sleeping again.
    thread_.request_stop();
    announceFadeRequest(state_);  // ends a sleep between fades
    thread_.join();
    thread_ = std::jthread();
}

void SoundThread::run(std::stop_token stopToken) {
    while (!stopToken.stop_requested()) {
        // Taken before the round looks at the requests, so a request made meanwhile is never missed.
        const std::uint32_t requests = state_.fadeRequestCount.load();
        runFadeRound(state_, sound_);
        if (!state_.fadeInRequest && !state_.fadeOutRequest) {
            if (!stopToken.stop_requested()) state_.fadeRequestCount.wait(requests);
            continue;
        }
        std::unique_lock lock(wakeMutex_);
        // The condition never holds, so only the period or a stop request ends this wait.
        wake_.wait_for(lock, stopToken, period_, [] { return false; });
    }
}

}  // namespace stillpoint
