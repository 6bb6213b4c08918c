/*
 * Turns the algorithm library's events into session state, button and picture changes, sounds and
 * journal records. An event enters through handleEvent, which passes it to the relay, or handles
 * it inline when there is none, and handleEventNow then sorts it by kind. State events drive the
 * buttons and the end of a session, signal events the signal picture, and meditation results begin
 * a session and count its seconds. Steps that must wait go through pauseThen as continuations, so
 * the handler and the state record have to outlive a pending pause. The relay, the recorder and
 * the commands port may be null.
 */
#include "event_handler.h"

#include <bit>
#include <cmath>

#include "control_ids.h"
#include "numeric_conversions.h"
#include "per_second_analysis.h"
#include "picture_files.h"
#include "session_end_rules.h"
#include "session_resets.h"
#include "sound_decisions.h"
#include "sound_files.h"
#include "statistics_texts.h"

namespace stillpoint {

SessionEventHandler::SessionEventHandler(ProgramState& state, SessionPorts ports) : state_(state), ports_(ports) {}

void SessionEventHandler::handleEvent(const QmxEvent& event) {
    // Stops and releases are counted here, on the calling thread, before the event is passed on. A
    // count can therefore run ahead of the steps that belong to it.
    if (event.kind == QMX_EVENT_STATE) {
        const int stateCode = event.code & QMX_STATE_MASK;
        if (stateCode == QMX_STATE_STOPPED) {
            ++state_.stoppedEvents;
        } else if (stateCode == QMX_STATE_RELEASED) {
            ++state_.releasedEvents;
        }
    }
    if (ports_.relay != nullptr) {
        // The event is captured by value because the relay may run this after the caller's event
        // is gone.
        ports_.relay->deliver([this, event] { handleEventNow(event); });
    } else {
        handleEventNow(event);
    }
}

// Without a relay the wait blocks the caller and the continuation has run on return; with one it
// may still be pending. Work that must follow the pause belongs inside the continuation, not after
// the call.
void SessionEventHandler::pauseThen(int ms, std::function<void()> then) {
    if (ports_.relay != nullptr) {
        ports_.relay->after(ms, std::move(then));
    } else {
        ports_.clock.sleepMs(ms);
        then();
    }
}

void SessionEventHandler::handleEventNow(const QmxEvent& event) {
    switch (event.kind) {
        case QMX_EVENT_STATE: handleStateEvent(event.code); break;
        case QMX_EVENT_SIGNAL: handleSignalEvent(event.code); break;
        case QMX_EVENT_RESULT:
            if (event.code == QMX_SIG_MEDITATION) {
                // The library sends the float's bits in an integer word: 1065353216 (0x3F800000)
                // is 1.0. A numeric conversion would give a wrong value here.
                handleMeditationResult(std::bit_cast<float>(event.value[0]));
            }
            break;
        default: break;
    }
}

void SessionEventHandler::setPauseButton(const char* text) { ports_.ui.postSetText(IDC_PAUSE, text); }

void SessionEventHandler::enable(int controlId, bool on) { ports_.ui.postEnableControl(controlId, on); }

void SessionEventHandler::handleStateEvent(std::int32_t code) {
    const int stateCode = code & QMX_STATE_MASK;
    const int reason = code & QMX_REASON_MASK;
    // Read before the switch, because the stopped branch makes the session idle and the checks
    // after it need to know whether one was being counted.
    const bool sessionWasCounting = !state_.idle;
    switch (stateCode) {
        case QMX_STATE_READY:
            state_.algoRunning = false;
            state_.algoInited = true;
            state_.signalLost = false;
            setPauseButton("Pause");
            enable(IDC_PAUSE, true);
            enable(IDC_START, false);
            break;
        case QMX_STATE_RUNNING:
            state_.algoRunning = true;
            state_.algoInited = true;
            if (!state_.idle && !state_.sessionRunning) {
                ports_.display.showPicture(PictureSlot::Status, kPlayPicture);
            }
            setPauseButton("Pause");
            enable(IDC_STOP, true);
            enable(IDC_PAUSE, true);
            enable(IDC_START, false);
            break;
        case QMX_STATE_BASELINE:
        case QMX_STATE_RESERVED:
            state_.algoRunning = true;
            setPauseButton("Pause");
            enable(IDC_STOP, true);
            break;
        case QMX_STATE_STOPPED:
            // A false flag spares the sounds for one stop only: it is set back here, so the next
            // stop silences them again.
            if (state_.silenceOnStopped) {
                ports_.sound.stopAll();
            }
            state_.silenceOnStopped = true;
            markLibraryStopped(state_);
            setPauseButton("Pause");
            enable(IDC_PAUSE, false);
            enable(IDC_STOP, false);
            enable(IDC_START, true);
            break;
        case QMX_STATE_PAUSED:
            ports_.display.showPicture(PictureSlot::Status, kPausePicture);
            setPauseButton("Resume");
            enable(IDC_STOP, true);
            enable(IDC_PAUSE, true);
            enable(IDC_START, false);
            ports_.display.requestFullChartRedraw();
            break;
        case QMX_STATE_RELEASED: endOfSessionSteps(); break;
        case QMX_STATE_BULK:
            state_.algoRunning = true;
            setPauseButton("Pause");
            enable(IDC_PAUSE, false);
            enable(IDC_STOP, true);
            break;
        default: return;  // no reason check either
    }
    // Each state handled above sets or clears this flag; an unknown state has already returned and
    // leaves it as it was.
    state_.paused = stateCode == QMX_STATE_PAUSED;
    // Only a pause or a return to running that carries the signal reason is recorded, and only
    // while a session was counting. A pause for another reason leaves no signal entry.
    if (reason == QMX_REASON_SIGNAL && sessionWasCounting && ports_.recorder != nullptr) {
        if (stateCode == QMX_STATE_PAUSED) {
            ports_.recorder->sessionEvent(SessionEvent::EegSignalLost);
        } else if (stateCode == QMX_STATE_RUNNING) {
            ports_.recorder->sessionEvent(SessionEvent::SignalResumed);
        }
    }
    // Runs after the switch because it depends on the idle flag set there, and because its picture
    // must replace the one the switch chose, such as the pause picture.
    reasonCheck(reason);
    // A library that stopped itself on poor signal leaves the session idle with nobody to end it:
    // the session control ends it, as a lost contact or as a start without a clean signal.
    if (stateCode == QMX_STATE_STOPPED && reason == QMX_REASON_SIGNAL && ports_.commands != nullptr) {
        ports_.commands->libraryStoppedForPoorSignal(sessionWasCounting);
    }
}

void SessionEventHandler::reasonCheck(int reason) {
    if (reason != QMX_REASON_SIGNAL) {
        return;
    }
    ports_.display.showPicture(PictureSlot::Status, kNoSignalStatusPicture);
    // When idle, the status picture ends as the play picture and no loss is marked; during a
    // session the no-signal picture stays.
    if (state_.idle) {
        ports_.display.showPicture(PictureSlot::Status, kPlayPicture);
    } else {
        state_.signalLost = true;
    }
}

void SessionEventHandler::endOfSessionSteps() {
    if (!state_.timerOn && !state_.stopRuleOn) {
        ports_.sound.stopAll();
    }
    // The two end sounds and the final steps form a chain, so the headset is released last. If
    // both flags are set, each sound is preceded by a pause of 1100 ms, and the final steps come
    // no sooner than 2200 ms; if neither is set, they run at once.
    endSoundThen(state_.timerFired, kTimerEndSound,
                 [this] { endSoundThen(state_.stopRuleFired, kStopRuleEndSound, [this] { finishEndOfSession(); }); });
}

void SessionEventHandler::endSoundThen(std::atomic<bool>& fired, const char* sound, std::function<void()> then) {
    if (!fired) {
        then();
        return;
    }
    // The flag is captured by reference and cleared only once its sound has been started, so the
    // next release does not play it again.
    pauseThen(1100, [this, &fired, sound, then = std::move(then)] {
        ports_.sound.setVolume(kFullVolume);
        ports_.sound.playOnce(sound);
        fired = false;
        then();
    });
}

void SessionEventHandler::finishEndOfSession() {
    markLibraryReleased(state_);
    ports_.display.showPicture(PictureSlot::Signal, kSignalPicture0);
    ports_.display.showPicture(PictureSlot::Status, kBlankStatusPicture);
    // The reader is told to stop before the connection it reads from is released.
    ports_.headset.stopReader();
    ports_.headset.releaseConnection();
    setPauseButton("Pause");
    enable(IDC_PAUSE, false);
    enable(IDC_STOP, false);
    enable(IDC_START, true);
}

void SessionEventHandler::handleSignalEvent(std::int32_t code) {
    switch (code) {
        case QMX_SIGNAL_GOOD: state_.signalLevel = 5; break;
        case QMX_SIGNAL_MEDIUM: state_.signalLevel = 4; break;
        case QMX_SIGNAL_POOR: state_.signalLevel = 3; break;
        case QMX_SIGNAL_NONE: state_.signalLevel = 2; break;
        default: return;
    }
    const int level = state_.signalLevel;
    // The picture is changed only when the level differs from the one last shown, so a repeated
    // report of the same quality draws nothing.
    if (level == state_.shownSignalLevel) {
        return;
    }
    const char* picture = nullptr;
    switch (level) {
        case 0: picture = kSignalPicture0; break;
        case 2: picture = kSignalPicture2; break;
        case 3: picture = kSignalPicture3; break;
        case 4: picture = kSignalPicture4; break;
        case 5: picture = kSignalPicture5; break;
        default: break;  // level 1 keeps the current picture
    }
    if (picture != nullptr) {
        ports_.display.showPicture(PictureSlot::Signal, picture);
    }
    state_.shownSignalLevel = level;
}

bool SessionEventHandler::beginSession() {
    // The session control may refuse the start. This is asked first, so a refusal leaves the
    // session idle and its statistics untouched.
    if (ports_.commands != nullptr && !ports_.commands->sessionBegan()) {
        return false;
    }
    state_.signalLost = false;
    state_.idle = false;
    // The session's record begins before the connect sound's pause, so an end given during the
    // pause always finds a session to end.
    resetForSessionBegin(state_);
    // Comes after the reset, so the recorder starts from the new session's statistics.
    if (ports_.recorder != nullptr) {
        ports_.recorder->sessionBegan(state_);
    }
    return true;
}

void SessionEventHandler::handleMeditationResult(float value) {
    // Only zero against non-zero matters; a NaN counts as zero.
    state_.algoIndex = truncateToInt(value, 0);
    // The first non-zero result while idle begins the session and is also counted as its first
    // second, after the connect sound's pause if that sound is on.
    if (state_.algoIndex != 0 && state_.idle) {
        if (!beginSession()) {
            return;  // the start was ended before this second: it is not counted
        }
        if (state_.connectSoundOn) {
            ports_.sound.setVolume(kFullVolume);
            ports_.sound.playOnce(kConnectSound);
            pauseThen(500, [this] { countSecond(true); });
        } else {
            countSecond(true);
        }
        return;
    }
    if (state_.algoIndex != 0) {
        countSecond(false);
        return;
    }
    // A zero result counts no second, but the timer and the stop rule are still checked, as
    // countSecond would otherwise do at its end.
    checkSessionTimer(state_, ports_.sound, ports_.ui);
    checkStopRule(state_, ports_.sound, ports_.ui);
}

void SessionEventHandler::countSecond(bool firstSecond) {
    if (firstSecond) {
        const SessionClock::LocalTime now = ports_.clock.localNow();
        // Day comes before month and fields are padded with zeros: 9:05:07 shows as 09:05:07. The
        // clock is read after the connect sound's pause.
        ports_.ui.postSetText(IDC_START_CLOCK, formatText("%02d:%02d:%02d  %02d/%02d/%04d", now.hour, now.minute,
                                                          now.second, now.day, now.month, now.year));
    }
    // The analysis goes first because the recorder, the texts and the sound decision below work
    // from the state it updates.
    const bool hadLevel = analyseSecond(state_, ports_.ui, ports_.clock);
    if (ports_.recorder != nullptr) {
        ports_.recorder->secondCounted(state_, hadLevel);
    }
    postLevelMeanMaxTexts(state_, ports_.ui, state_.sampleIndex);
    decideSoundForSecond(state_, ports_.sound, ports_.display);
    ports_.display.requestChartRedraw();
    // The end rules come last, so the second that ends a session has already been analysed and
    // recorded.
    checkSessionTimer(state_, ports_.sound, ports_.ui);
    checkStopRule(state_, ports_.sound, ports_.ui);
}

}  // namespace stillpoint
