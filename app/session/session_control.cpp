#include "session_control.h"

#include <filesystem>
#include <system_error>

#include "assessment.h"
#include "control_ids.h"
#include "event_callback.h"
#include "picture_files.h"
#include "session_resets.h"
#include "session_texts.h"
#include "sound_files.h"

namespace stillpoint {
namespace {

// The data path handed to the library: the current directory, cut to the library's 1023 bytes.
std::string dataPath() {
    std::error_code error;
    std::string path = std::filesystem::current_path(error).string();
    if (error) {
        path.clear();
    }
    if (path.size() > SessionControl::kMaxDataPathBytes) {
        path.resize(SessionControl::kMaxDataPathBytes);
    }
    return path;
}

}  // namespace

SessionControl::SessionControl(SessionControlServices services, TaskRunner::Mode mode)
    : state_(services.state),
      ui_(services.ui),
      display_(services.display),
      sound_(services.sound),
      clock_(services.clock),
      connector_(services.connector),
      headset_(services.headset),
      recorder_(services.recorder),
      relay_(services.relay),
      runner_(mode) {}

SessionControl::~SessionControl() { runner_.shutdown(); }

// ---------------------------------------------------------------------------------------------
// Requests

void SessionControl::start() {
    runner_.submitIfNoneOfKind(kStartTask, [this](std::stop_token stop) { runStart(stop); });
}

void SessionControl::pauseOrResume(std::string pauseButtonText) {
    runner_.submit(kOtherTask, [this, text = std::move(pauseButtonText)](std::stop_token) { runPause(text); });
}

void SessionControl::stop() {
    runner_.cancel(kStartTask);  // a search or settle time in progress ends now, a queued Start goes
    runner_.submit(kOtherTask, [this](std::stop_token stop) { runStop(stop); });
}

std::optional<std::int64_t> SessionControl::awaitingFirstSecondSince() const {
    const std::int64_t since = readerSince_.load();
    if (!starting() || since < 0) {
        return std::nullopt;
    }
    return since;
}

void SessionControl::signalLost(SignalLoss loss, std::uint64_t session) {
    if (loss != SignalLoss::RadioBeforeFirstSecond) {
        pendingLossSession_ = session;
        pendingLoss_ = static_cast<int>(loss) + 1;
    }
    runner_.submit(kOtherTask,
                   [this, loss, session](std::stop_token stop) { runSignalLoss(loss, session, false, stop); });
}

bool SessionControl::sessionBegan() {
    int expected = kStarting;
    if (!phase_.compare_exchange_strong(expected, kRunning)) {
        return false;
    }
    readerSince_ = -1;
    return true;
}

void SessionControl::libraryStoppedForPoorSignal(bool sessionWasCounting) {
    const std::uint64_t session = session_.load();
    if (sessionWasCounting) {
        // Contact lost while the user paused, or before the watchdog's next look: the session ends
        // as any session whose contacts lost the skin.
        pendingLossSession_ = session;
        pendingLoss_ = static_cast<int>(SignalLoss::Eeg) + 1;
        runner_.submit(kOtherTask,
                       [this, session](std::stop_token stop) { runSignalLoss(SignalLoss::Eeg, session, true, stop); });
    } else if (starting()) {
        runner_.submit(kOtherTask, [this, session](std::stop_token) { runNoCleanSignal(session); });
    }
}

void SessionControl::historyFull() {
    if (state_.historyEnded.exchange(true)) {
        return;  // the session has been ended already; later drawings show it
    }
    const std::uint64_t session = session_.load();
    runner_.submit(kOtherTask, [this, session](std::stop_token stop) { runFullHistory(session, stop); });
}

void SessionControl::exit() {
    if (exited_.exchange(true)) {
        return;
    }
    runner_.shutdown();
    const std::uint64_t session = session_.load();
    const bool counted = phase_.load() == kRunning && endedSession_.load() != session;
    const int loss = pendingLossSession_.load() == session ? pendingLoss_.load() : 0;
    if (counted && loss == static_cast<int>(SignalLoss::Eeg) + 1) {
        recordEnd(SessionEnding::EegSignalLost, kEegSignalLostText, "");  // the end the dropped request was for
    } else if (counted && loss == static_cast<int>(SignalLoss::Radio) + 1) {
        recordEnd(SessionEnding::RadioSignalLost, kRadioSignalLostText, "");
    } else if (!state_.idle) {
        recordEnd(SessionEnding::Exit, "", "");  // the program ends in the middle of a session
    }
    uninitLibrary();
    releaseHeadset();
    phase_ = kIdle;
}

bool SessionControl::isCurrent(std::uint64_t session) const {
    return session == session_.load() && session != endedSession_.load();
}

// ---------------------------------------------------------------------------------------------
// Start

void SessionControl::runStart(std::stop_token stop) {
    ProgramState& s = state_;
    if (!s.idle || phase_.load() != kIdle) {
        return;  // a session runs or is starting: two readers must never share one connection
    }
    const std::uint64_t session = session_.fetch_add(1) + 1;
    phase_ = kStarting;
    readerSince_ = -1;

    ui_.postSetText(IDC_INTERFERENCE, "");
    ui_.postSetText(IDC_ADVICE, "");
    resetForStartCommand(s);
    display_.clearHeadsetPicture();
    s.sampleIndex = 0;
    // Only once the index is back at 0: a drawing in between must not find the old full history.
    s.historyEnded = false;
    display_.requestChartRedraw();
    // While the headset is searched for, Stop ends the search.
    ui_.postEnableControl(IDC_START, false);
    ui_.postEnableControl(IDC_STOP, true);

    const bool connected = connector_.connectHeadset(stop);
    if (!connected || stop.stop_requested()) {
        if (connected) {
            releaseHeadset();
        }
        if (stop.stop_requested()) {
            ui_.postSetText(IDC_STATUS, kIdleStatusText);
        }
        endedSession_ = session;
        endStart();
        return;
    }
    readerSince_ = clock_.monotonicMs();

    const std::string path = dataPath();
    s.algoTypes = kAlgorithms;
    const AlgoEntryPoints& e = s.algoEntry;
    bool initFailed = false;
    if (!s.algoInited) {
        if (QmxRegisterCallbackFn reg = e.registerCallbackFn.load()) {
            reg(&sessionEventCallback, callbackUserData_.load());
        }
        if (QmxInitFn init = e.initFn.load()) {
            const int code = init(s.algoTypes, path.c_str());
            if (code == QMX_RET_OK) {
                libraryInitialised_ = true;
            } else {
                initFailed = true;
                ui_.postSetText(IDC_STATUS, initFailureText(code));
            }
        }
    }
    if (s.algoRunning) {
        return;
    }
    QmxStartFn startLibrary = e.startFn.load();
    const int code = startLibrary != nullptr ? startLibrary(0) : QMX_RET_NOT_INIT;
    if (code != QMX_RET_OK) {
        // Nothing will count seconds: the headset is let go and Start is offered again.
        if (!initFailed) {
            ui_.postSetText(IDC_STATUS, startFailureText(code));
        }
        releaseHeadset();
        endedSession_ = session;
        endStart();
        return;
    }
    display_.showPicture(PictureSlot::Status, kPlayPicture);
}

void SessionControl::endStart() {
    phase_ = kIdle;
    readerSince_ = -1;
    idleButtons();
}

void SessionControl::idleButtons() {
    ui_.postSetText(IDC_PAUSE, "Pause");
    ui_.postEnableControl(IDC_PAUSE, false);
    ui_.postEnableControl(IDC_STOP, false);
    ui_.postEnableControl(IDC_START, true);
}

void SessionControl::cancelStart(std::stop_token stop) {
    stopAndReleaseLibrary(state_.algoRunning, stop);
    releaseHeadset();
    display_.clearHeadsetPicture();
    ui_.postSetText(IDC_STATUS, kIdleStatusText);
    endedSession_ = session_.load();
    endStart();
}

// ---------------------------------------------------------------------------------------------
// Pause and Resume

void SessionControl::runPause(const std::string& pauseButtonText) {
    ProgramState& s = state_;
    if ((s.timerOn || s.stopRuleOn) && !s.algoRunning) {
        sound_.stopAll();  // silences an end-of-session sound
    }
    if (s.idle) {
        return;
    }
    const AlgoEntryPoints& e = s.algoEntry;
    if (pauseButtonText.substr(0, 20) == "Resume") {
        record(SessionEvent::Resume);
        s.lastTickSecond = clock_.utcSecond();  // the radio check counts from now on
        display_.showPicture(PictureSlot::Status, kPlayPicture);
        if (QmxStartFn startLibrary = e.startFn.load()) {
            startLibrary(0);
        }
        return;
    }
    if (QmxPauseFn pause = e.pauseFn.load()) {
        pause();
    }
    record(SessionEvent::Pause);
    sound_.stopAll();
    s.soundAudible = false;
    s.noisePlaying = false;
    s.tonePlaying = false;
}

// ---------------------------------------------------------------------------------------------
// Stop

void SessionControl::runStop(std::stop_token stop) {
    ProgramState& s = state_;
    int phase = kStarting;
    if (phase_.compare_exchange_strong(phase, kIdle)) {
        cancelStart(stop);  // from here on the first second cannot begin a session
        return;
    }
    if (phase == kIdle && s.idle) {
        return;
    }
    const std::uint64_t session = session_.load();
    // The session timer and the stop rule mark themselves before they click Stop.
    const SessionEnding how = s.timerFired      ? SessionEnding::Timer
                              : s.stopRuleFired ? SessionEnding::StopRule
                                                : SessionEnding::Stop;
    display_.clearHeadsetPicture();
    ui_.postSetText(IDC_LEVEL, "");
    stopAndReleaseLibrary(true, stop);
    if (!s.timerOn && !s.stopRuleOn) {
        sound_.stopAll();  // with either on, the end-of-session sound may be due
    }
    s.soundAudible = false;
    clock_.sleepUnlessStopped(kStopSettleMs, stop);
    releaseHeadset();
    display_.showPicture(PictureSlot::Status, kStopPicture);
    display_.clearHeadsetPicture();
    const SessionAssessment assessment = assessSession(s);
    ui_.postSetText(IDC_STATUS, assessment.status);
    ui_.postSetText(IDC_ADVICE, assessment.advice);
    display_.requestFullChartRedraw();
    recordEnd(how, assessment.status, assessment.advice);
    endedSession_ = session;
    phase_ = kIdle;
}

// ---------------------------------------------------------------------------------------------
// Lost signal

void SessionControl::runSignalLoss(SignalLoss loss, std::uint64_t session, bool libraryStopped, std::stop_token stop) {
    ProgramState& s = state_;
    if (!isCurrent(session)) {
        return;  // that session has ended (or a newer one runs): nothing of it is left to end
    }
    // A start waiting for its first second ends here: from now on that second begins no session.
    int phase = kStarting;
    const bool endsStart = phase_.compare_exchange_strong(phase, kIdle);
    if (!endsStart && loss == SignalLoss::RadioBeforeFirstSecond) {
        return;  // the first second came since: the watchdog judges that session by its ticks
    }
    // The watchdog judged a session that was counting or waiting for its first second; one that
    // the library stopped itself has gone idle already.
    if (!endsStart && (phase == kIdle || (s.idle && !libraryStopped))) {
        return;
    }
    const bool counting = !endsStart;  // counted seconds, not a start waiting for one
    const bool eeg = loss == SignalLoss::Eeg;
    if (!eeg && counting) {
        record(SessionEvent::RadioSignalLost);
    }
    ui_.postSetText(IDC_STATUS, eeg ? kEegSignalLostText : kRadioSignalLostText);
    sound_.setVolume(kFullVolume);
    sound_.playOnce(kSignalLostSound);
    clock_.sleepUnlessStopped(kAlarmMs, stop);

    if (eeg) {
        s.signalLost = false;
    } else {
        s.soundAudible = false;
    }
    if (s.algoRunning) {
        if (QmxStopFn stopLibrary = s.algoEntry.stopFn.load()) {
            stopLibrary();
        }
    }
    s.algoRunning = false;
    if (eeg) {
        s.soundAudible = false;
    }
    display_.showPicture(PictureSlot::Signal, kSignalPicture0);
    s.shownSignalLevel = 0;
    display_.showPicture(PictureSlot::Status, kNoSignalStatusPicture);
    display_.showPicture(PictureSlot::Headset, eeg ? kCleanContactsPicture : kCheckBatteryPicture);
    releaseHeadset();
    ui_.postSetText(IDC_PAUSE, "Pause");
    ui_.postEnableControl(IDC_PAUSE, false);
    ui_.postEnableControl(IDC_STOP, false);
    ui_.postEnableControl(IDC_START, true);
    display_.requestFullChartRedraw();
    if (counting) {
        recordEnd(eeg ? SessionEnding::EegSignalLost : SessionEnding::RadioSignalLost,
                  eeg ? kEegSignalLostText : kRadioSignalLostText, "");
    }
    endedSession_ = session;
    phase_ = kIdle;
    readerSince_ = -1;
}

void SessionControl::runNoCleanSignal(std::uint64_t session) {
    int phase = kStarting;
    if (!isCurrent(session) || !phase_.compare_exchange_strong(phase, kIdle)) {
        return;
    }
    ui_.postSetText(IDC_STATUS, kNoCleanSignalText);
    releaseHeadset();
    endedSession_ = session;
    endStart();
}

// ---------------------------------------------------------------------------------------------
// Full history

void SessionControl::runFullHistory(std::uint64_t session, std::stop_token stop) {
    ProgramState& s = state_;
    if (s.sampleIndex <= kHistoryLimit) {
        s.historyEnded = false;  // a drawing of the last session, read before a Start reset the history
        return;
    }
    if (!isCurrent(session)) {
        return;
    }
    display_.showThresholdIndicator(false);
    sound_.stopAll();
    s.soundAudible = false;
    stopAndReleaseLibrary(s.algoRunning, stop);
    clock_.sleepUnlessStopped(kStopSettleMs, stop);
    releaseHeadset();
    display_.showPicture(PictureSlot::Status, kStopPicture);
    display_.showThresholdIndicator(false);
    recordEnd(SessionEnding::FullHistory, "", "");
    endedSession_ = session;
    phase_ = kIdle;
}

// ---------------------------------------------------------------------------------------------
// Releasing

bool SessionControl::uninitLibrary() {
    const bool initialised = libraryInitialised_.exchange(false);
    if (!state_.algoInited && !initialised) {
        return false;
    }
    QmxUninitFn uninit = state_.algoEntry.uninitFn.load();
    return uninit != nullptr && uninit() == QMX_RET_OK;
}

void SessionControl::stopAndReleaseLibrary(bool stopFirst, std::stop_token stop) {
    ProgramState& s = state_;
    const std::uint32_t stoppedBefore = s.stoppedEvents.load();
    const std::uint32_t releasedBefore = s.releasedEvents.load();
    bool stopped = false;
    if (stopFirst) {
        if (QmxStopFn stopLibrary = s.algoEntry.stopFn.load()) {
            stopped = stopLibrary() == QMX_RET_OK;
        }
    }
    const bool released = uninitLibrary();
    if (!stopped && !released) {
        return;
    }
    // Uninit has returned: every event the library sent has been handed over or dropped. Those handed
    // over are handled first (the end sounds' pauses included), as the library's own order has them.
    if (relay_ != nullptr) {
        relay_->waitUntilDrained(stop);
    }
    if (stopped && s.stoppedEvents.load() == stoppedBefore) {
        applyStoppedState();
    }
    if (released && s.releasedEvents.load() == releasedBefore) {
        applyReleasedState();
    }
}

// What the library's stopped state does, for a stop whose event the library dropped.
void SessionControl::applyStoppedState() {
    markLibraryStopped(state_);
    state_.paused = false;
    idleButtons();
}

// What the library's released state does, for a release whose event the library dropped (the
// control releases the headset itself).
void SessionControl::applyReleasedState() {
    markLibraryReleased(state_);
    state_.timerFired = false;  // no end sound plays without the event; playing one clears its flag
    state_.stopRuleFired = false;
    display_.showPicture(PictureSlot::Signal, kSignalPicture0);
    idleButtons();
}

void SessionControl::record(SessionEvent event) {
    if (recorder_ != nullptr) {
        recorder_->sessionEvent(event);
    }
}

void SessionControl::recordEnd(SessionEnding how, const std::string& status, const std::string& advice) {
    if (recorder_ != nullptr) {
        recorder_->sessionEnded(state_, how, status, advice);
    }
}

void SessionControl::releaseHeadset() {
    headset_.stopReader();
    headset_.releaseConnection();
}

}  // namespace stillpoint
