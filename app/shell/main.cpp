// Stillpoint: start-up, the window and the event loop.
//
// Start-up order: the headset control, the threshold sound thread, the program volume saved, then the
// main window (which binds the algorithm library, creates the controls, applies the settings and
// makes the session control), which the headset control then reaches with its requests; the signal
// watchdog starts once it has the session control to hand lost sessions to. Sessions are recorded in
// the practice journal ("journal.sqlite3" beside "eeg.cfg") by a writer thread of their own. The
// window's orderly shutdown (the Exit command, the close box, the termination signals) hides the
// window at once and, off the UI thread, ends a running session, releases the algorithm library,
// stops the packet reader, releases the headset connection and writes the settings; once the event
// loop has ended the program waits for it, then the watchdog, the sound thread and the journal's
// writer end, and then the process (without the libraries' exit-time destructors). The
// display connection breaking runs the same shutdown (display_loss.h).
//
// The program works in the current folder. Started by the desktop launcher (--user-data-folder), it
// first makes the per-user data folder the current one (user_data_folder.h).
#include <csignal>
#include <memory>

#include <QApplication>
#include <QMessageBox>

#include "bluez_link_provider.h"
#include "headset_window.h"
#include "command_input.h"
#include "display_loss.h"
#include "headset_subsystem.h"
#include "journal_recorder.h"
#include "main_window.h"
#include "process_end.h"
#include "program_state.h"
#include "qt_sound_output.h"
#include "sound_thread.h"
#include "system_session_clock.h"
#include "termination_signals.h"
#include "user_data_folder.h"

int main(int argc, char** argv) {
    // Under a file-size limit the journal's and the exports' writes fail and are reported like any
    // failed write, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("stillpoint"));
    using namespace stillpoint;

    if (wantsUserDataFolder(argc, argv)) {
        const FolderEntry entered = enterUserDataFolder();
        if (!entered.error.empty()) {
            const QString reason = QString::fromLocal8Bit(entered.error.c_str());
            qCritical("stillpoint: %s", entered.error.c_str());
            QMessageBox::critical(nullptr, QStringLiteral("Stillpoint"),
                                  QStringLiteral("Stillpoint cannot use its data folder: %1").arg(reason));
            return 1;
        }
    }

    auto state = std::make_unique<ProgramState>();
    SystemSessionClock clock;
    QtSoundOutput sound;

    HeadsetSubsystem headset(*state, clock);
    // Bluetooth headsets chosen in the Headset window are reached through the system's Bluetooth service.
    bluez::BluezLinkProvider bluetooth;
    headset.setBluetoothLinkProvider(&bluetooth);
    journal::JournalRecorder journal(journal::kJournalFileName);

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
    services.recorder = &journal;
    services.openHeadsetWindow = [](QWidget* parent) { bluez::openHeadsetWindow(parent); };
    services.journalWriter = &journal.writer();
    MainWindow window(services);
    headset.attach(window, window, window.sessionControl(), &journal);
    journal.attach(&window);
    headset.startWatchdog();
    window.show();
    window.applyOuterGeometry();
    const auto commandInput = CommandInput::fromEnvironment([&window](int id) { window.command(id); });
    // Logout, Ctrl-C or kill: the same Exit as the menu's, with the settings written.
    TerminationSignals terminationSignals([&window] { window.command(IDM_EXIT); });

    auto shutDownAndEnd = [&](int rc) {
        window.shutdown();
        headset.shutdown();
        journal.attach(nullptr);
        journal.stop();
        soundThread.stop();
        endProcessAfterShutdown(rc);
    };
    // The display server gone before any signal came: the same shutdown, and exit status 0.
    onDisplayConnectionLost([&shutDownAndEnd] { shutDownAndEnd(0); });

    shutDownAndEnd(QApplication::exec());
}
