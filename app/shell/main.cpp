// Stillpoint: start-up, the window and the event loop.
//
// Start-up order: the threshold sound thread, the program volume saved, then the main window (which
// binds the algorithm library, creates the controls and applies the settings). The window's
// shutdown (closing it or the Exit command) stops sound, restores the volume, writes the settings,
// releases the algorithm library, stops the packet reader and disconnects the headset.
#include <memory>

#include <QApplication>

#include "main_window.h"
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

    SoundThread soundThread(*state, sound);
    soundThread.start();

    const std::uint32_t volume = sound.volume();
    state->savedVolume = (volume << 16) | volume;

    WindowServices services;
    services.state = state.get();
    services.sound = &sound;
    services.clock = &clock;
    MainWindow window(services);
    window.show();
    window.applyOuterGeometry();

    const int rc = QApplication::exec();
    window.shutdown();
    soundThread.stop();
    return rc;
}
