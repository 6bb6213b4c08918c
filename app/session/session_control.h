// The session control: the one owner of every sequence that starts or ends a session.
//
// Start, Pause/Resume and Stop from the window; the ends on lost EEG contact or radio link from the
// watchdog; the library stopping itself on poor signal and the first counted second from the event
// handler; the full history from a chart drawing; and Exit. Each runs on the control's own thread
// (TaskRunner), one at a time in the order asked, so commands never nest and the UI thread never
// waits on a search, a settle time or a library release.
//
// A Start searches for the headset and starts the library; it is "starting" until the first counted
// second, and "running" from then on (ProgramState::idle clear). Start acts only while no session is
// running or starting; a Start while another runs or waits in the queue is ignored. A Stop while
// starting ends the start: the search is cut short at once (its waits end on the stop request), a
// Start still queued is dropped, a connected headset and a started library are released, and the
// window returns to its idle layout. The step from starting to running is taken once, by whichever
// comes first: the first counted second (the session begins) or a Stop (the second that follows is
// not counted), so a session that began is always ended and recorded. Every end releases the packet
// reader and the connection exactly once (the headset control's keeper sees to that) and leaves Start
// enabled. Each Start has a new session number; a late request for an earlier session (the
// watchdog's, a chart drawing's) is ignored, so it never ends the next one.
//
// The library's stopped and released states normally come as events; an Uninit may drop the ones
// still queued. After a successful Stop and Uninit the control waits until the events that came have
// been handled (the event relay), and applies the stopped and released states itself when they did
// not come, so Start never stays disabled.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>

#include "event_relay.h"
#include "headset_connector.h"
#include "program_state.h"
#include "session_commands.h"
#include "session_ports.h"
#include "session_recorder.h"
#include "task_runner.h"

namespace stillpoint {

struct SessionControlServices {
    ProgramState& state;
    UiRequests& ui;
    Display& display;
    SoundOutput& sound;
    SessionClock& clock;
    HeadsetConnector& connector;
    HeadsetControl& headset;
    SessionRecorder* recorder = nullptr;  // where pauses and ends are recorded; none: not recorded
    EventRelay* relay = nullptr;          // where the library's events are handled; none: at once
};

class SessionControl final : public SessionCommands {
public:
    static constexpr int kStopSettleMs = 900;   // Stop and a full history: the library's release is handled first
    static constexpr int kAlarmMs = 1500;       // a lost signal: time to hear the alarm
    static constexpr int kAlgorithms = 0x4300;  // attention, meditation and band power
    static constexpr std::size_t kMaxDataPathBytes = 1023;

    SessionControl(SessionControlServices services, TaskRunner::Mode mode);
    ~SessionControl() override;
    SessionControl(const SessionControl&) = delete;
    SessionControl& operator=(const SessionControl&) = delete;

    // The user data to register the event callback with (EventHandlerRegistration::userData()).
    void setCallbackUserData(std::int32_t userData) { callbackUserData_ = userData; }

    // SessionCommands
    void start() override;
    void pauseOrResume(std::string pauseButtonText) override;
    void stop() override;
    std::uint64_t currentSession() const override { return session_.load(); }
    std::optional<std::int64_t> awaitingFirstSecondSince() const override;
    void signalLost(SignalLoss loss, std::uint64_t session) override;
    bool sessionBegan() override;
    void libraryStoppedForPoorSignal(bool sessionWasCounting) override;
    void historyFull() override;

    // Exit: cuts short whatever runs, drops what is queued, records the end of a session that
    // counted seconds (as the lost signal a dropped request was to end it with, otherwise as Exit),
    // then releases the library (also one whose ready state has not arrived yet), the packet reader
    // and the connection. Later requests are ignored. Blocks until done; call it from any thread but
    // the control's own. Runs once.
    void exit();

    // True while a Start is in progress or its session waits for the first counted second.
    bool starting() const { return phase_.load() == kStarting; }

private:
    enum TaskKind : int { kStartTask = 1, kOtherTask = 2 };
    enum Phase : int { kIdle = 0, kStarting = 1, kRunning = 2 };

    void runStart(std::stop_token stop);
    void runPause(const std::string& pauseButtonText);
    void runStop(std::stop_token stop);
    void runSignalLoss(SignalLoss loss, std::uint64_t session, bool libraryStopped, std::stop_token stop);
    void runNoCleanSignal(std::uint64_t session);
    void runFullHistory(std::uint64_t session, std::stop_token stop);

    // A started session that has not counted a second yet is ended by Stop.
    void cancelStart(std::stop_token stop);
    // Stops the library (with `stopFirst`) and releases it, waits until the events it sent have been
    // handled (unless `stop` is requested) and applies the states whose events did not come.
    void stopAndReleaseLibrary(bool stopFirst, std::stop_token stop);
    void applyStoppedState();
    void applyReleasedState();
    void idleButtons();
    // The idle layout of the three buttons, after a start that did not lead to a session.
    void endStart();
    // Calls QMX_SIG_Uninit when the library was initialised (by its ready state or by our Init); true
    // when it was called and succeeded.
    bool uninitLibrary();
    void releaseHeadset();
    bool isCurrent(std::uint64_t session) const;
    void record(SessionEvent event);
    void recordEnd(SessionEnding how, const std::string& status, const std::string& advice);

    ProgramState& state_;
    UiRequests& ui_;
    Display& display_;
    SoundOutput& sound_;
    SessionClock& clock_;
    HeadsetConnector& connector_;
    HeadsetControl& headset_;
    SessionRecorder* const recorder_;
    EventRelay* const relay_;

    std::atomic<std::int32_t> callbackUserData_{0};
    std::atomic<std::uint64_t> session_{0};       // number of the latest Start that went ahead
    std::atomic<std::uint64_t> endedSession_{0};  // number of the latest session that has ended
    std::atomic<int> phase_{kIdle};
    // A lost-signal end asked for and not carried out yet (Exit drops it, but records it).
    std::atomic<std::uint64_t> pendingLossSession_{0};
    std::atomic<int> pendingLoss_{0};              // SignalLoss + 1
    std::atomic<std::int64_t> readerSince_{-1};    // while starting: when the packet reader started
    std::atomic<bool> libraryInitialised_{false};  // our Init succeeded and no Uninit followed
    std::atomic<bool> exited_{false};
    TaskRunner runner_;  // last: its thread runs tasks that use everything above
};

}  // namespace stillpoint
