// Stillpoint: start-up, the window and the event loop.
//
// The program is assembled by Program (app/program/program.h), which also tells the order of
// start-up and shutdown: the headset, the journal, the sounds, the algorithm library, the window and
// the session core. Here: the data folder, the program shown, the ways of giving commands from
// outside (the command pipe, the termination signals), the event loop, and the end. The window's
// orderly shutdown (the Exit command, the close box, the termination signals) hides the window at
// once and releases everything off the UI thread; once the event loop has ended the program waits for
// it, ends its threads, and then the process ends (without the libraries' exit-time destructors). The
// display connection breaking runs the same shutdown (display_loss.h).
//
// The program works in the current folder. Started by the desktop launcher (--user-data-folder), it
// first makes the per-user data folder the current one (user_data_folder.h).
#include <csignal>

#include <QApplication>
#include <QMessageBox>

#include "command_input.h"
#include "control_ids.h"
#include "display_loss.h"
#include "main_window.h"
#include "process_end.h"
#include "program.h"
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

    Program program;
    MainWindow& window = program.window();
    program.show();

    // Commands from outside: the command pipe of scripts, and logout, Ctrl-C or kill (the same Exit as
    // the menu's, with the settings written).
    const auto commandInput = CommandInput::fromEnvironment([&window](int id) { window.command(id); });
    TerminationSignals terminationSignals([&window] { window.command(IDM_EXIT); });

    auto shutDownAndEnd = [&program](int rc) {
        program.shutdown();
        endProcessAfterShutdown(rc);
    };
    // The display server gone before any signal came: the same shutdown, and exit status 0.
    onDisplayConnectionLost([&shutDownAndEnd] { shutDownAndEnd(0); });

    shutDownAndEnd(QApplication::exec());
}
