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
      runner_(mode) {}

SessionControl::~SessionControl() { runner_.shutdown(); }

// ---------------------------------------------------------------------------------------------
// Requests

void SessionControl::start() {
    runner_.submit(kStartTask, [this](std::stop_token stop) { runStart(stop); });
}

void SessionControl::pauseOrResume(std::string pauseButtonText) {
    runner_.submit(kOtherTask, [this, text = std::move(pauseButtonText)](std::stop_token) { runPause(text); });
}

void SessionControl::stop() {
    runner_.interrupt(kStartTask);  // a search or settle time in progress ends now
    runner_.submit(kOtherTask, [this](std::stop_token stop) { runStop(stop); });
}

std::optional<std::int64_t> SessionControl::awaitingFirstSecondSince() const {
    const std::int64_t since = readerSince_.load();
    if (!starting_.load() || since < 0) {
        return std::nullopt;
    }
    return since;
}

void SessionControl::signalLost(SignalLoss loss, std::uint64_t session) {
    runner_.submit(kOtherTask,
                   [this, loss, session](std::stop_token stop) { runSignalLoss(loss, session, false, stop); });
}

void SessionControl::sessionBegan() {
    starting_ = false;
    readerSince_ = -1;
}

void SessionControl::libraryStoppedForPoorSignal(bool sessionWasCounting) {
    const std::uint64_t session = session_.load();
    if (sessionWasCounting) {
        // Contact lost while the user paused, or before the watchdog's next look: the session ends
        // as any session whose contacts lost the skin.
        runner_.submit(kOtherTask,
                       [this, session](std::stop_token stop) { runSignalLoss(SignalLoss::Eeg, session, true, stop); });
    } else if (starting_.load()) {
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
    if (!state_.idle) {
        recordEnd(SessionEnding::Exit, "", "");  // the program ends in the middle of a session
    }
    uninitLibrary();
    releaseHeadset();
    starting_ = false;
}

bool SessionControl::isCurrent(std::uint64_t session) const {
    return session == session_.load() && session != endedSession_.load();
}

// ---------------------------------------------------------------------------------------------
// Start

void SessionControl::runStart(std::stop_token stop) {
    ProgramState& s = state_;
    if (!s.idle || starting_) {
        return;  // a session runs or is starting: two readers must never share one connection
    }
    const std::uint64_t session = session_.fetch_add(1) + 1;
    starting_ = true;
    readerSince_ = -1;
    s.historyEnded = false;

    ui_.postSetText(IDC_INTERFERENCE, "");
    ui_.postSetText(IDC_ADVICE, "");
    resetForStartCommand(s);
    display_.clearHeadsetPicture();
    s.sampleIndex = 0;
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
    starting_ = false;
    readerSince_ = -1;
    ui_.postSetText(IDC_PAUSE, "Pause");
    ui_.postEnableControl(IDC_PAUSE, false);
    ui_.postEnableControl(IDC_STOP, false);
    ui_.postEnableControl(IDC_START, true);
}

void SessionControl::cancelStart() {
    const AlgoEntryPoints& e = state_.algoEntry;
    if (state_.algoRunning) {
        if (QmxStopFn stopLibrary = e.stopFn.load()) {
            stopLibrary();
        }
    }
    uninitLibrary();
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
    if (s.idle) {
        if (starting_) {
            cancelStart();
        }
        return;
    }
    const std::uint64_t session = session_.load();
    // The session timer and the stop rule mark themselves before they click Stop.
    const SessionEnding how = s.timerFired      ? SessionEnding::Timer
                              : s.stopRuleFired ? SessionEnding::StopRule
                                                : SessionEnding::Stop;
    display_.clearHeadsetPicture();
    ui_.postSetText(IDC_LEVEL, "");
    if (QmxStopFn stopLibrary = s.algoEntry.stopFn.load()) {
        stopLibrary();
    }
    uninitLibrary();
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
    starting_ = false;
}

// ---------------------------------------------------------------------------------------------
// Lost signal

void SessionControl::runSignalLoss(SignalLoss loss, std::uint64_t session, bool libraryStopped, std::stop_token stop) {
    ProgramState& s = state_;
    if (!isCurrent(session)) {
        return;  // that session has ended (or a newer one runs): nothing of it is left to end
    }
    // The watchdog judged a session that was counting or waiting for its first second; one that
    // the library stopped itself has gone idle already.
    if (s.idle && !starting_ && !libraryStopped) {
        return;
    }
    const bool eeg = loss == SignalLoss::Eeg;
    const bool counting = !starting_;  // a session that counted seconds, not a start waiting for one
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
    starting_ = false;
    readerSince_ = -1;
}

void SessionControl::runNoCleanSignal(std::uint64_t session) {
    if (!isCurrent(session) || !starting_) {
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
    if (!isCurrent(session)) {
        return;
    }
    display_.showThresholdIndicator(false);
    sound_.stopAll();
    s.soundAudible = false;
    if (s.algoRunning) {
        if (QmxStopFn stopLibrary = s.algoEntry.stopFn.load()) {
            stopLibrary();
        }
    }
    uninitLibrary();
    clock_.sleepUnlessStopped(kStopSettleMs, stop);
    releaseHeadset();
    display_.showPicture(PictureSlot::Status, kStopPicture);
    display_.showThresholdIndicator(false);
    recordEnd(SessionEnding::FullHistory, "", "");
    endedSession_ = session;
    starting_ = false;
}

// ---------------------------------------------------------------------------------------------
// Releasing

void SessionControl::uninitLibrary() {
    const bool initialised = libraryInitialised_.exchange(false);
    if (!state_.algoInited && !initialised) {
        return;
    }
    if (QmxUninitFn uninit = state_.algoEntry.uninitFn.load()) {
        uninit();
    }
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
