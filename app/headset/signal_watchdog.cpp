#include "signal_watchdog.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>

#include "control_ids.h"
#include "picture_files.h"
#include "sound_files.h"
#include "status_texts.h"

namespace stillpoint {

bool radioSilenceDetected(int watchdogSecond, int lastTickSecond) {
    const int d = std::abs(watchdogSecond - lastTickSecond);
    return d >= SignalWatchdog::kRadioLossMinSeconds && d <= SignalWatchdog::kRadioLossMaxSeconds;
}

SignalWatchdog::SignalWatchdog(ProgramState& state, ConnectionKeeper& keeper, UiRequests& ui, Display& display,
                               SoundOutput& sound, SessionClock& clock)
    : state_(state), keeper_(keeper), ui_(ui), display_(display), sound_(sound), clock_(clock) {}

SignalWatchdog::~SignalWatchdog() { stop(); }

void SignalWatchdog::start() {
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
}

void SignalWatchdog::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        waitCondition_.notify_all();
        thread_.join();
    }
}

void SignalWatchdog::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "sp-watchdog");
    for (;;) {
        {
            std::unique_lock lock(waitMutex_);
            waitCondition_.wait_for(lock, stop, std::chrono::milliseconds(kPeriodMs), [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        checkOnce();
    }
}

void SignalWatchdog::checkOnce() {
    if (state_.sessionSeconds == 0) {
        return;
    }
    state_.watchdogSecond = clock_.utcSecond();
    if (!state_.idle && state_.signalLost) {
        runStopSequence(Loss::Eeg);
    }
    // The EEG stop may have ended the session: read the flags afresh.
    if (state_.sessionRunning && !state_.idle && !state_.paused &&
        radioSilenceDetected(state_.watchdogSecond, state_.lastTickSecond)) {
        runStopSequence(Loss::Radio);
    }
}

void SignalWatchdog::runStopSequence(Loss loss) {
    const bool eeg = loss == Loss::Eeg;
    // The session whose signal was lost; a session started meanwhile keeps its connection.
    const std::uint64_t lostConnection = keeper_.generation();

    ui_.postSetText(IDC_STATUS, eeg ? kEegSignalLostText : kRadioSignalLostText);
    sound_.setVolume(kFullVolume);
    sound_.playOnce(kSignalLostSound);
    clock_.sleepMs(kAlarmMs);

    if (eeg) {
        state_.signalLost = false;
    } else {
        state_.soundAudible = false;
    }
    if (state_.algoRunning) {
        if (QmxStopFn stopLibrary = state_.algoEntry.stopFn.load()) {
            stopLibrary();
        }
    }
    state_.algoRunning = false;
    if (eeg) {
        state_.soundAudible = false;
    }

    display_.showPicture(PictureSlot::Signal, kSignalPicture0);
    state_.shownSignalLevel = 0;
    display_.showPicture(PictureSlot::Status, kNoSignalStatusPicture);
    display_.showPicture(PictureSlot::Headset, eeg ? kCleanContactsPicture : kCheckBatteryPicture);

    keeper_.releaseGeneration(lostConnection);

    ui_.postSetText(IDC_PAUSE, "Pause");
    ui_.postEnableControl(IDC_PAUSE, false);
    ui_.postEnableControl(IDC_STOP, false);
    ui_.postEnableControl(IDC_START, true);
    display_.requestFullChartRedraw();
}

}  // namespace stillpoint
