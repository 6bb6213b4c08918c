// The session control: Start, Pause, Stop and Exit, the ends on lost signal, on a library that stops
// itself and on a full history, each in its order, exactly once, and never for a newer session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "control_ids.h"
#include "event_handler.h"
#include "port_fakes.h"
#include "session_control.h"
#include "session_texts.h"
#include "system_session_clock.h"
#include "wait_until.h"

namespace stillpoint::session_test {
namespace {

using test_support::CallLog;
using test_support::enableEntry;
using test_support::FakeClock;
using test_support::FakeConnector;
using test_support::FakeDisplay;
using test_support::FakeHeadset;
using test_support::FakeRecorder;
using test_support::FakeSound;
using test_support::FakeUi;
using test_support::textEntry;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The library's exported functions, recorded as "library <call>".
CallLog* libraryCalls = nullptr;
ProgramState* libraryState = nullptr;
int initResult = QMX_RET_OK;
int startResult = QMX_RET_OK;

void recordLibrary(const std::string& call) {
    if (libraryCalls != nullptr) libraryCalls->add("library " + call);
}
int fakeRegister(QmxEventCallback, int) {
    recordLibrary("register");
    return QMX_RET_OK;
}
int fakeInit(int algorithms, const char*) {
    recordLibrary("init " + std::to_string(algorithms));
    return initResult;
}
int fakeStart(int) {
    recordLibrary("start");
    return startResult;
}
int fakePause() {
    recordLibrary("pause");
    return QMX_RET_OK;
}
// The library answers a stop with its stopped state, which makes the session idle, and a release
// with its released state (unless it drops them, as an Uninit may).
bool dropEvents = false;
int fakeStop() {
    recordLibrary("stop");
    if (libraryState != nullptr && !dropEvents) {
        ++libraryState->stoppedEvents;
        libraryState->idle = true;
        libraryState->algoRunning = false;
    }
    return QMX_RET_OK;
}
int fakeUninit() {
    recordLibrary("uninit");
    if (libraryState != nullptr && !dropEvents) {
        ++libraryState->releasedEvents;
        libraryState->idle = true;
        libraryState->algoInited = false;
    }
    return QMX_RET_OK;
}

void useFakeLibrary(AlgoEntryPoints& e, QmxPauseFn pause = &fakePause) {
    e.registerCallbackFn = &fakeRegister;
    e.initFn = &fakeInit;
    e.startFn = &fakeStart;
    e.pauseFn = pause;
    e.stopFn = &fakeStop;
    e.uninitFn = &fakeUninit;
}

class SessionControlTest : public ::testing::Test {
protected:
    SessionControlTest() {
        libraryCalls = &calls;
        libraryState = &state;
        initResult = QMX_RET_OK;
        startResult = QMX_RET_OK;
        dropEvents = false;
        useFakeLibrary(state.algoEntry);
    }
    ~SessionControlTest() override {
        control.exit();
        libraryCalls = nullptr;
        libraryState = nullptr;
    }

    // A started session that has counted `seconds` seconds, as the library's events leave it.
    void runningSession(int seconds = 12) {
        control.start();
        state.algoInited = true;
        state.algoRunning = true;
        handler.handleStateEvent(QMX_STATE_RUNNING);
        state.bandPower[0] = 2500;
        state.bandPower[2] = 3600;
        for (int k = 0; k < seconds; ++k) handler.handleMeditationResult(50.0F);
        calls.clear();
        recorder.clear();
    }
    std::string status(const std::string& text) const { return textEntry(IDC_STATUS, text); }

    std::vector<std::string> lossSequence(const char* message, const char* hint, bool libraryStop = true) const {
        std::vector<std::string> sequence = {status(message),
                                             "volume 65535",
                                             "play sounds/signallost.wav",
                                             "sleep 1500",
                                             "library stop",
                                             "picture signal images/connect_nosignal0.bmp",
                                             "picture status images/no_signal.bmp",
                                             std::string("picture headset ") + hint,
                                             "reader stop",
                                             "connection release",
                                             textEntry(IDC_PAUSE, "Pause"),
                                             enableEntry(IDC_PAUSE, false),
                                             enableEntry(IDC_STOP, false),
                                             enableEntry(IDC_START, true),
                                             "full-chart"};
        if (!libraryStop) sequence.erase(sequence.begin() + 4);
        return sequence;
    }

    CallLog calls;
    ProgramState state;
    FakeUi ui{calls};
    FakeDisplay display{calls};
    FakeSound sound{calls};
    FakeClock clock{calls};
    FakeConnector connector{calls, clock};
    FakeHeadset headset{calls};
    FakeRecorder recorder;  // a log of its own
    SessionControl control{SessionControlServices{state, ui, display, sound, clock, connector, headset, &recorder},
                           TaskRunner::Mode::Inline};
    SessionEventHandler handler{state, SessionPorts{ui, display, sound, headset, clock, &control, &recorder}};
};

TEST_F(SessionControlTest, StartOffersStopDuringTheSearchThenStartsTheLibrary) {
    control.start();
    EXPECT_THAT(calls.entries(),
                ElementsAre(textEntry(IDC_INTERFERENCE, ""), textEntry(IDC_ADVICE, ""), "clear-headset", "chart",
                            enableEntry(IDC_START, false), enableEntry(IDC_STOP, true), "connect", "library register",
                            "library init 17152", "library start", "picture status images/play.bmp"));
    EXPECT_TRUE(control.starting());
    EXPECT_TRUE(control.awaitingFirstSecondSince().has_value());

    calls.clear();
    control.start();
    EXPECT_THAT(calls.entries(), IsEmpty()) << "a session is starting: two readers must never share a port";
}

TEST_F(SessionControlTest, AFailedSearchLeavesTheIdleLayout) {
    connector.succeed = false;
    control.start();
    EXPECT_THAT(calls.entries(), Not(Contains("library start")));
    EXPECT_FALSE(control.starting());
    const std::vector<std::string> entries = calls.entries();
    ASSERT_GE(entries.size(), 4u);
    const std::vector<std::string> tail(entries.end() - 4, entries.end());
    EXPECT_THAT(tail, ElementsAre(textEntry(IDC_PAUSE, "Pause"), enableEntry(IDC_PAUSE, false),
                                  enableEntry(IDC_STOP, false), enableEntry(IDC_START, true)));
}

TEST_F(SessionControlTest, LibraryThatDoesNotStartReleasesTheHeadsetAndSaysWhy) {
    struct Row {
        int line;
        int init, start;
        const char* text;
    };
    const Row rows[] = {
        {__LINE__, QMX_RET_FAIL, QMX_RET_NOT_INIT, "QmxCalc inited failure [1]. Press Start to try again."},
        {__LINE__, QMX_RET_OK, QMX_RET_BAD_STATE,
         "The signal library did not start (code 3). Press Start to try again."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        calls.clear();
        initResult = row.init;
        startResult = row.start;
        control.start();
        EXPECT_EQ(calls.with(textEntry(IDC_STATUS, "")).back(), row.text);
        EXPECT_EQ(calls.count("reader stop"), 1);
        EXPECT_EQ(calls.count("connection release"), 1);
        EXPECT_EQ(calls.entries().back(), enableEntry(IDC_START, true));
        EXPECT_FALSE(control.starting()) << "Start works again";
    }
}

TEST_F(SessionControlTest, PoorSignalBeforeTheFirstSecondEndsTheStartAndStartWorksAgain) {
    control.start();
    state.algoInited = true;
    state.algoRunning = true;
    calls.clear();
    // The gate pauses at the fourth poor value and stops at the tenth, before any second counted.
    handler.handleStateEvent(QMX_STATE_PAUSED | QMX_REASON_SIGNAL);
    handler.handleStateEvent(QMX_STATE_STOPPED | QMX_REASON_SIGNAL);

    EXPECT_THAT(calls.entries(), Contains(status(kNoCleanSignalText)));
    EXPECT_EQ(calls.count("reader stop"), 1);
    EXPECT_EQ(calls.count("connection release"), 1);
    EXPECT_EQ(calls.entries().back(), enableEntry(IDC_START, true));
    EXPECT_FALSE(state.signalLost);

    calls.clear();
    control.start();  // the library is still initialised and stopped: it only starts again
    EXPECT_THAT(calls.entries(), Contains("connect"));
    EXPECT_THAT(calls.entries(), Not(Contains("library init 17152")));
    EXPECT_THAT(calls.entries(), Contains("library start"));
}

TEST_F(SessionControlTest, StopEndsAStartThatWaitsForItsFirstSecond) {
    control.start();
    state.algoInited = true;
    state.algoRunning = true;
    calls.clear();
    control.stop();
    EXPECT_THAT(calls.entries(),
                ElementsAre("library stop", "library uninit", "reader stop", "connection release", "clear-headset",
                            status(kIdleStatusText), textEntry(IDC_PAUSE, "Pause"), enableEntry(IDC_PAUSE, false),
                            enableEntry(IDC_STOP, false), enableEntry(IDC_START, true)));
    EXPECT_FALSE(control.starting());
}

// Key repeat, the menu item or a double press: a second Start while the first searches is ignored,
// and Stop ends the search with nothing left to run after it.
TEST_F(SessionControlTest, StartStartStopEndsTheSearchWithNothingQueued) {
    bool pressed = false;
    clock.onSleep = [&](int) {
        if (pressed) return;
        pressed = true;
        control.start();
        control.start();
        control.stop();
    };
    connector.waitForStop = true;
    control.start();
    EXPECT_EQ(connector.calls(), 1) << "one search only";
    EXPECT_EQ(calls.count("search stopped"), 1);
    EXPECT_FALSE(control.starting());
    EXPECT_EQ(calls.entries().back(), enableEntry(IDC_START, true));

    // A Start queued behind another command is dropped by Stop too.
    calls.clear();
    pressed = false;
    connector.waitForStop = false;
    clock.onSleep = [&](int ms) {
        if (ms != SessionControl::kStopSettleMs || pressed) return;
        pressed = true;
        control.start();  // waits behind the Stop that runs
        control.stop();
    };
    runningSession();
    control.stop();
    EXPECT_EQ(connector.calls(), 0);
    EXPECT_FALSE(control.starting());
}

TEST_F(SessionControlTest, StopRunsItsStepsInOrder) {
    runningSession(150);
    control.stop();
    const std::vector<std::string> entries = calls.entries();
    EXPECT_THAT(entries,
                ElementsAre("clear-headset", textEntry(IDC_LEVEL, ""), "library stop", "library uninit", "stop-sound",
                            "sleep 900", "reader stop", "connection release", "picture status images/stop.bmp",
                            "clear-headset", ::testing::StartsWith(textEntry(IDC_STATUS, "")),
                            ::testing::StartsWith(textEntry(IDC_ADVICE, "")), "full-chart"));
    EXPECT_THAT(recorder.entries(), ElementsAre("record ended stop"));
}

TEST_F(SessionControlTest, CommandsNeverNest) {
    runningSession();
    // The timer's Stop click arrives while the user's Stop waits for the library's release.
    clock.onSleep = [this](int ms) {
        if (ms == SessionControl::kStopSettleMs) control.stop();
    };
    control.stop();
    EXPECT_EQ(calls.count("library stop"), 1);
    EXPECT_EQ(calls.count("sleep 900"), 1);
    EXPECT_EQ(calls.count("full-chart"), 1);
}

TEST_F(SessionControlTest, LostSignalRunsTheSequenceOfItsKind) {
    runningSession();
    state.soundAudible = true;
    state.signalLost = true;
    control.signalLost(SignalLoss::Eeg, control.currentSession());
    EXPECT_EQ(calls.entries(), lossSequence(kEegSignalLostText, "images/clean_the_contacts.bmp"));
    EXPECT_FALSE(state.signalLost);
    EXPECT_FALSE(state.soundAudible);
    EXPECT_EQ(state.shownSignalLevel, 0);

    runningSession();
    control.signalLost(SignalLoss::Radio, control.currentSession());
    EXPECT_EQ(calls.entries(), lossSequence(kRadioSignalLostText, "images/check_the_battery.bmp"));
}

TEST_F(SessionControlTest, LostSignalEndsItsSessionOnceAndNeverANewerOne) {
    runningSession();
    const std::uint64_t first = control.currentSession();
    control.signalLost(SignalLoss::Eeg, first);
    control.signalLost(SignalLoss::Eeg, first);  // the watchdog looked again during the alarm
    control.signalLost(SignalLoss::Radio, first);
    EXPECT_EQ(calls.count("play sounds/signallost.wav"), 1);

    runningSession();                            // the user started again
    control.signalLost(SignalLoss::Eeg, first);  // a late judgement of the first session
    EXPECT_THAT(calls.entries(), IsEmpty());
    EXPECT_FALSE(state.idle);
}

TEST_F(SessionControlTest, ARequestOfASessionTwoOrMoreStartsOldIsRefused) {
    runningSession();
    const std::uint64_t first = control.currentSession();
    control.stop();
    runningSession();
    control.stop();
    runningSession();  // the third session counts; the second ended last
    ASSERT_EQ(control.currentSession(), first + 2);
    for (const SignalLoss loss : {SignalLoss::Eeg, SignalLoss::Radio, SignalLoss::RadioBeforeFirstSecond}) {
        control.signalLost(loss, first);
    }
    EXPECT_THAT(calls.entries(), IsEmpty());
    EXPECT_THAT(recorder.entries(), IsEmpty());
    EXPECT_FALSE(state.idle);
}

TEST_F(SessionControlTest, ALossJudgedBeforeTheFirstSecondNeverEndsTheSessionThatBeganSince) {
    control.start();
    state.algoInited = true;
    state.algoRunning = true;
    const std::uint64_t session = control.currentSession();
    handler.handleMeditationResult(50.0F);  // the first second came after the watchdog looked
    calls.clear();
    control.signalLost(SignalLoss::RadioBeforeFirstSecond, session);
    EXPECT_THAT(calls.entries(), IsEmpty());
    EXPECT_FALSE(state.idle);

    // Judged while the session still waits for its first second, it ends the start.
    control.stop();
    control.start();
    calls.clear();
    control.signalLost(SignalLoss::RadioBeforeFirstSecond, control.currentSession());
    EXPECT_THAT(calls.entries(), Contains(status(kRadioSignalLostText)));
    EXPECT_FALSE(control.starting());
    handler.handleMeditationResult(50.0F);  // a second the library had sent already
    EXPECT_TRUE(state.idle) << "no session begins after its start ended";
}

// Whichever comes first of the first counted second and Stop decides: a session that began is ended
// and recorded, a start that was stopped begins no session.
TEST_F(SessionControlTest, StopAndTheFirstSecondNeverLeaveASessionWithoutAnEnd) {
    control.start();
    state.algoInited = true;
    state.algoRunning = true;
    control.stop();
    handler.handleMeditationResult(50.0F);  // the library's second, sent just before its stop
    EXPECT_TRUE(state.idle);
    EXPECT_THAT(recorder.entries(), IsEmpty()) << "no session began";
    EXPECT_EQ(calls.entries().back(), enableEntry(IDC_START, true));

    recorder.clear();
    control.start();
    state.algoInited = true;
    state.algoRunning = true;
    handler.handleMeditationResult(50.0F);
    control.stop();
    EXPECT_THAT(recorder.entries(),
                ElementsAre("record began", ::testing::StartsWith("record second"), "record ended stop"));
}

// An Uninit may drop the stopped and released events still queued: the control then applies those
// states itself, so Start is offered again and starts the library afresh.
TEST_F(SessionControlTest, EndsWhoseLibraryEventsWereDroppedStillLeaveStartWorking) {
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"stop", [this] { control.stop(); }},
        {"full history",
         [this] {
             state.sampleIndex = kHistoryLimit + 1;
             control.historyFull();
         }},
        {"stop while starting", [this] { control.stop(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        dropEvents = true;
        if (std::string(name) == "stop while starting") {
            control.start();
            state.algoInited = true;
            state.algoRunning = true;
            calls.clear();
        } else {
            runningSession();
        }
        end();
        EXPECT_TRUE(state.idle);
        EXPECT_FALSE(state.algoRunning);
        EXPECT_FALSE(state.algoInited);
        EXPECT_EQ(calls.with("enable " + std::to_string(IDC_START) + " ").back(), "1");
        dropEvents = false;
        calls.clear();
        control.start();
        EXPECT_THAT(calls.entries(), Contains("library init 17152"));
        EXPECT_THAT(calls.entries(), Contains("library start"));
        control.stop();
    }
}

TEST_F(SessionControlTest, ContactLostDuringAUserPauseEndsTheSessionAsAnyContactLoss) {
    runningSession();
    control.pauseOrResume("Pause");
    handler.handleStateEvent(QMX_STATE_PAUSED | QMX_REASON_USER);
    calls.clear();
    // The library stops itself at the tenth poor value while paused by the user.
    handler.handleStateEvent(QMX_STATE_STOPPED | QMX_REASON_SIGNAL);
    std::vector<std::string> entries = calls.entries();
    // What the stopped state itself shows comes first, then the contact-loss sequence.
    const auto first = std::find(entries.begin(), entries.end(), status(kEegSignalLostText));
    ASSERT_NE(first, entries.end());
    EXPECT_EQ(std::vector<std::string>(first, entries.end()),
              lossSequence(kEegSignalLostText, "images/clean_the_contacts.bmp", false));
}

TEST_F(SessionControlTest, LibraryStoppingBeforeTheWatchdogLooksStillEndsTheSession) {
    runningSession();
    handler.handleStateEvent(QMX_STATE_PAUSED | QMX_REASON_SIGNAL);
    EXPECT_TRUE(state.signalLost);
    handler.handleStateEvent(QMX_STATE_STOPPED | QMX_REASON_SIGNAL);  // 0.6 s later at ten times the pace
    control.signalLost(SignalLoss::Eeg, control.currentSession());    // the watchdog, too late
    EXPECT_EQ(calls.count(status(kEegSignalLostText)), 1);
    EXPECT_EQ(calls.count("connection release"), 1);
}

TEST_F(SessionControlTest, PauseAndResumeFollowTheButtonText) {
    runningSession();
    state.soundAudible = true;
    control.pauseOrResume("Pause");
    EXPECT_THAT(calls.entries(), ElementsAre("library pause", "stop-sound"));
    EXPECT_FALSE(state.soundAudible);
    calls.clear();
    clock.second = 17;
    control.pauseOrResume("Resume");
    EXPECT_THAT(calls.entries(), ElementsAre("picture status images/play.bmp", "library start"));
    EXPECT_EQ(state.lastTickSecond, 17);
}

TEST_F(SessionControlTest, AFullHistoryEndsTheSessionOnce) {
    runningSession();
    state.sampleIndex = kHistoryLimit + 1;  // as the chart finds it
    control.historyFull();
    control.historyFull();
    EXPECT_THAT(calls.entries(),
                ElementsAre("indicator 0", "stop-sound", "library stop", "library uninit", "sleep 900", "reader stop",
                            "connection release", "picture status images/stop.bmp", "indicator 0"));
    EXPECT_TRUE(state.historyEnded);
    calls.clear();
    control.start();
    EXPECT_FALSE(state.historyEnded) << "a new session can fill its history again";

    // A drawing that read the old full history before the Start reset it reports it late.
    calls.clear();
    control.historyFull();
    EXPECT_THAT(calls.entries(), IsEmpty()) << "the new start goes on";
    EXPECT_FALSE(state.historyEnded) << "its own full history still ends it";
    EXPECT_TRUE(control.starting());
}

TEST_F(SessionControlTest, ExitBeforeTheReadyStateStillReleasesTheLibrary) {
    control.start();  // Init succeeded; the library's ready state has not been handled yet
    ASSERT_FALSE(state.algoInited);
    calls.clear();
    control.exit();
    EXPECT_THAT(calls.entries(), ElementsAre("library uninit", "reader stop", "connection release"));
    calls.clear();
    control.start();
    EXPECT_THAT(calls.entries(), IsEmpty()) << "nothing runs after Exit";
}

// On the control's own thread, as in the program.
class SessionControlThreadTest : public ::testing::Test {
protected:
    CallLog calls;
    ProgramState state;
    FakeUi ui{calls};
    FakeDisplay display{calls};
    FakeSound sound{calls};
    SystemSessionClock clock;
    FakeConnector connector{calls, clock};
    FakeHeadset headset{calls};
    FakeRecorder recorder;  // a log of its own
    SessionControl control{SessionControlServices{state, ui, display, sound, clock, connector, headset, &recorder},
                           TaskRunner::Mode::OwnThread};

    bool waitFor(const std::function<bool()>& done) {
        return test_support::waitUntil(done, std::chrono::seconds(30), std::chrono::milliseconds(2));
    }
};

TEST_F(SessionControlThreadTest, StopEndsASearchInProgress) {
    connector.waitForStop = true;
    control.start();
    ASSERT_TRUE(waitFor([this] { return connector.entered.load(); }));
    control.stop();
    ASSERT_TRUE(waitFor([this] { return calls.count(enableEntry(IDC_START, true)) == 1; }));
    EXPECT_EQ(calls.count("search stopped"), 1) << "the search's wait ended on the stop request";
    EXPECT_THAT(calls.entries(), Contains(textEntry(IDC_STATUS, kIdleStatusText)));
    EXPECT_FALSE(control.starting());
}

TEST_F(SessionControlThreadTest, ExitEndsASearchInProgress) {
    connector.waitForStop = true;
    control.start();
    ASSERT_TRUE(waitFor([this] { return connector.entered.load(); }));
    control.exit();
    EXPECT_EQ(calls.count("search stopped"), 1);
    EXPECT_EQ(calls.count("connection release"), 1);
}

// The library's pause, held while `pauseHeld` is set: something the control's thread is busy with.
std::atomic<bool> pauseHeld{false};
std::atomic<bool> pauseEntered{false};
int heldPause() {
    pauseEntered = true;
    while (pauseHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return QMX_RET_OK;
}

TEST_F(SessionControlThreadTest, ExitRecordsALostSignalStillQueuedAsThatEnd) {
    libraryCalls = &calls;
    useFakeLibrary(state.algoEntry, &heldPause);
    control.start();
    ASSERT_TRUE(waitFor([this] { return calls.count("library start") == 1; }));
    state.algoInited = true;  // as the library's running state leaves it
    state.algoRunning = true;
    state.idle = false;
    ASSERT_TRUE(control.sessionBegan());  // the first counted second

    pauseHeld = true;
    control.pauseOrResume("Pause");
    ASSERT_TRUE(waitFor([] { return pauseEntered.load(); }));
    control.signalLost(SignalLoss::Eeg, control.currentSession());  // waits behind the pause
    std::thread letGo([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pauseHeld = false;
    });
    control.exit();
    letGo.join();
    libraryCalls = nullptr;

    EXPECT_THAT(recorder.entries(), ElementsAre("record event pause", "record ended eeg lost"));
    EXPECT_EQ(calls.count(textEntry(IDC_STATUS, kEegSignalLostText)), 0) << "the dropped sequence never ran";
}

}  // namespace
}  // namespace stillpoint::session_test
