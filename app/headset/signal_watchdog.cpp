/*
 * A thread sleeps one period at a time on the session clock and checks the shared program state
 * after each sleep. A loss goes to the attached session control together with the session number;
 * with none attached, a check does nothing.
 */
#include "signal_watchdog.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

namespace stillpoint {

bool radioSilenceDetected(int watchdogSecond, int lastTickSecond) {
    // The seconds wrap at the minute: a tick at 58 seen at 2 differs by 56 and passes, while 58
    // seen at 10 differs by 48 and counts as silence.
    const int d = std::abs(watchdogSecond - lastTickSecond);
    return d >= SignalWatchdog::kRadioLossMinSeconds && d <= SignalWatchdog::kRadioLossMaxSeconds;
}

SignalWatchdog::SignalWatchdog(ProgramState& state, SessionClock& clock) : state_(state), clock_(clock) {}

SignalWatchdog::~SignalWatchdog() { stop(); }

void SignalWatchdog::start() {
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
}

void SignalWatchdog::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void SignalWatchdog::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-watchdog");
    while (clock_.sleepUnlessStopped(kPeriodMs, stop)) {
        checkOnce();
    }
}

void SignalWatchdog::checkOnce() {
    SessionCommands* commands = commands_.load();
    if (commands == nullptr) {
        return;
    }
    // Read before the tests below, so the report carries the session they judged.
    const std::uint64_t session = commands->currentSession();
    if (const std::optional<std::int64_t> since = commands->awaitingFirstSecondSince()) {
        // Connected, nothing counted yet: the headset must at least send packets.
        const std::int64_t lastSign = std::max(*since, state_.lastPacketMs.load());
        // The later of the two times counts, so an old packet time cannot end a fresh start:
        // waiting since 10000 with a packet at 4000, the loss comes at 17000.
        if (clock_.monotonicMs() - lastSign >= kQuietBeforeFirstSecondMs) {
            commands->signalLost(SignalLoss::RadioBeforeFirstSecond, session);
        }
        return;
    }
    if (state_.sessionSeconds == 0) {
        return;
    }
    state_.watchdogSecond = clock_.utcSecond();
    // Contact loss is tested first and hides a radio loss found in the same check.
    if (!state_.idle && state_.signalLost) {
        commands->signalLost(SignalLoss::Eeg, session);
    } else if (state_.sessionRunning && !state_.idle && !state_.paused &&
               radioSilenceDetected(state_.watchdogSecond, state_.lastTickSecond)) {
        commands->signalLost(SignalLoss::Radio, session);
    }
}

void SignalWatchdog::reportRadioLoss() {
    if (SessionCommands* commands = commands_.load()) {
        commands->signalLost(SignalLoss::Radio, commands->currentSession());
    }
}

}  // namespace stillpoint
