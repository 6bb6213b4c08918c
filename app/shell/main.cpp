// Stillpoint: start-up, the window and the event loop.
//
// Start-up order: the headset control, the threshold sound thread, the program volume saved, then the
// main window (which binds the algorithm library, creates the controls, applies the settings and
// makes the session control), which the headset control then reaches with its requests; the signal
// watchdog starts once it has the session control to hand lost sessions to. The window's shutdown (closing it or
// the Exit command) stops sound, restores the volume, writes the settings, releases the algorithm
// library, stops the packet reader and releases the headset connection; the watchdog and the sound
// thread end after it, and then the process (without the libraries' exit-time destructors).
#include <memory>

#include <QApplication>

#include "command_input.h"
#include "headset_subsystem.h"
#include "main_window.h"
#include "process_end.h"
#include "program_state.h"
#include "qt_sound_output.h"
#include "sound_thread.h"
#include "system_session_clock.h"
#include "termination_signals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace stillpoint;

    auto state = std::make_unique<ProgramState>();
    SystemSessionClock clock;
    QtSoundOutput sound;

    HeadsetSubsystem headset(*state, clock);

    SoundThread soundThread(*state, sound);
    soundThread.start();

    const std::uint32_t volume = sound.volume();
    state->savedVolume = (volume << 16) | volume;

    WindowServices services;
    services.state = state.get();
    services.sound = &sound;
    services.clock = &clock;
    services.connector = &headset;
    services.headset = &headset.control();
    MainWindow window(services);
    headset.attach(window, window, window.sessionControl());
    headset.startWatchdog();
    window.show();
    window.applyOuterGeometry();
    const auto commandInput = CommandInput::fromEnvironment([&window](int id) { window.command(id); });
    // Logout, Ctrl-C or kill: the same Exit as the menu's, with the settings written.
    TerminationSignals terminationSignals([&window] { window.command(IDM_EXIT); });

    const int rc = QApplication::exec();
    window.shutdown();
    headset.shutdown();
    soundThread.stop();
    endProcessAfterShutdown(rc);
}
