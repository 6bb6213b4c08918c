// The program assembled in one place: the session core, the headset, the practice journal, the sounds
// and the window. main() builds it, and so do the end-to-end tests and the benchmarks, so what they
// run is what the user runs; the options below are the only seams.
//
// Construction order (program.cpp follows it step by step):
//   1. the shared record, the clock and the sound output;
//   2. the headset subsystem (port search, packet reader, connection keeper, watchdog) and the client of
//      the system's Bluetooth service it reaches a Bluetooth headset through;
//   3. the practice journal ("journal.sqlite3" beside "eeg.cfg") and its writer thread;
//   4. the threshold sound's thread, and the volume to restore at Exit;
//   5. the algorithm library, loaded and bound;
//   6. the settings writer;
//   7. the window (the controls and the settings, when the library is bound);
//   8. the session core: the event relay, the session control, the event handler and its registration
//      with the library's callback, sending their requests to the window;
//   9. the window given the session; the headset and the journal given the window;
//  10. the signal watchdog, once there is a session control to hand lost sessions to.
//
// End: the window's orderly shutdown (Exit, the close box, the termination signals) hides the window at
// once and releases the session, the library, the reader, the connection and the settings off the UI
// thread; shutdown() waits for it, then ends the watchdog, the journal's writer and the sound thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

#include "algo_library.h"
#include "event_callback.h"
#include "event_handler.h"
#include "event_relay.h"
#include "headset_connector.h"
#include "program_state.h"
#include "session_control.h"
#include "session_ports.h"
#include "settings_writer.h"
#include "task_runner.h"

namespace stillpoint {

class HeadsetSubsystem;
class MainWindow;
class SoundThread;
namespace journal {
class JournalRecorder;
class Writer;
}  // namespace journal
namespace bluez {
class BluezLinkProvider;
}

// What tests and benchmarks may put in place of the program's own parts. The defaults are the program.
struct ProgramOptions {
    ProgramState* state = nullptr;            // null: a record of the program's own
    SessionClock* clock = nullptr;            // null: the system's clock
    SoundOutput* sound = nullptr;             // null: the sound card
    std::vector<std::string> algoCandidates;  // empty: beside the program, ../lib, the system's search
    // Where the session control runs its sequences: its own thread (the program), or inline on the
    // thread that asks (window tests with instant clocks, whose library events are then handled inline
    // too).
    TaskRunner::Mode sessionMode = TaskRunner::Mode::OwnThread;
    // Where the session control, the event handler and the headset send their requests; null: the
    // window (tests put a recorder in between that hands everything on to the window).
    UiRequests* ui = nullptr;
    Display* display = nullptr;
    // The headset subsystem; without it, the connector and control given here (window tests), or, when
    // none is given, a window that reports that no headset can be found.
    bool headsetSubsystem = true;
    HeadsetConnector* connector = nullptr;
    HeadsetControl* headset = nullptr;
    // The practice journal of the current folder; without it, the recorder given here (null: sessions
    // are not recorded) and the writer the journal window reports on (null: none).
    bool journal = true;
    SessionRecorder* recorder = nullptr;
    journal::Writer* journalWriter = nullptr;
    // The client of the system's Bluetooth service, for the headset chosen in the Headset window (with
    // the headset subsystem); the Headset window opens over the main window, or what is given here.
    bool bluetooth = true;
    std::function<void(QWidget*)> openHeadsetWindow;
    // The threshold sound's thread, and the sound card's volume saved to be restored at Exit.
    bool soundThread = true;
};

class Program {
public:
    explicit Program(ProgramOptions options = {});
    // Shuts down first (shutdown()).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the window and places it (frame included) at (0, 50), 1366 x 633.
    void show();
    // Waits for the window's orderly shutdown (starting it when it has not begun), then ends the
    // watchdog and the packet reader, the journal's writer and the sound thread. Runs once.
    void shutdown();

    MainWindow& window() { return *window_; }
    ProgramState& state() { return *state_; }
    SessionControl& sessionControl() { return *control_; }
    HeadsetSubsystem* headsetSubsystem() { return headsetSubsystem_.get(); }  // null without it
    journal::JournalRecorder* journal() { return journal_.get(); }            // null without it

private:
    std::unique_ptr<ProgramState> ownState_;
    ProgramState* state_;
    std::unique_ptr<SessionClock> ownClock_;
    SessionClock* clock_;
    std::unique_ptr<SoundOutput> ownSound_;
    SoundOutput* sound_;

    std::unique_ptr<bluez::BluezLinkProvider> bluetooth_;  // outlives the headset subsystem that uses it
    std::unique_ptr<HeadsetSubsystem> headsetSubsystem_;
    std::unique_ptr<journal::JournalRecorder> journal_;
    SessionRecorder* recorder_;
    std::unique_ptr<SoundThread> soundThread_;
    AlgoLoadResult algoLoad_;
    SettingsWriter settingsWriter_;

    // The window, then what sends it requests: destroyed the other way round.
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<HeadsetConnector> ownConnector_;  // none found, when there is no headset subsystem
    std::unique_ptr<HeadsetControl> ownHeadset_;
    std::unique_ptr<EventRelay> relay_;
    std::unique_ptr<SessionControl> control_;
    std::unique_ptr<SessionEventHandler> eventHandler_;
    std::unique_ptr<EventHandlerRegistration> registration_;
    bool shutDown_ = false;
};

}  // namespace stillpoint
