// Stillpoint: start-up, the window and the event loop.
//
// Start-up order: the signal watchdog, the threshold sound thread, the program volume saved, then the
// main window (which binds the algorithm library, creates the controls and applies the settings),
// which the headset control then reaches with its requests. The window's shutdown (closing it or
// the Exit command) stops sound, restores the volume, writes the settings, releases the algorithm
// library, stops the packet reader and releases the headset connection; the watchdog and the sound
// thread end after it, and then the process (without the libraries' exit-time destructors).
#include <memory>

#include <QApplication>

#include "command_input.h"
#include "headset_connector_adapter.h"
#include "headset_subsystem.h"
#include "main_window.h"
#include "process_end.h"
#include "program_state.h"
#include "qt_sound_output.h"
#include "sound_thread.h"
#include "system_session_clock.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace stillpoint;

    auto state = std::make_unique<ProgramState>();
    SystemSessionClock clock;
    QtSoundOutput sound;

    HeadsetSubsystem headset(*state, sound, clock);
    HeadsetConnectorAdapter connector(headset);
    headset.startWatchdog();

    SoundThread soundThread(*state, sound);
    soundThread.start();

    const std::uint32_t volume = sound.volume();
    state->savedVolume = (volume << 16) | volume;

    WindowServices services;
    services.state = state.get();
    services.sound = &sound;
    services.clock = &clock;
    services.connector = &connector;
    services.headset = &headset.control();
    MainWindow window(services);
    headset.attachWindow(window, window);
    window.show();
    window.applyOuterGeometry();
    const auto commandInput = CommandInput::fromEnvironment([&window](int id) { window.command(id); });

    const int rc = QApplication::exec();
    window.shutdown();
    headset.shutdown();
    soundThread.stop();
    endProcessAfterShutdown(rc);
}
