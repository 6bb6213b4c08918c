// How long the UI thread is busy in one go while the program searches for the headset, runs a
// session, stops it, while a search is stopped by the user, on a setting change, and at Exit given
// right after a session timer ended a session.
//
// The program is assembled as main() does (window offscreen, headset control over the real link
// library and port map, the real algorithm library) in a scratch folder with three silent ports
// ahead of the headset simulator (calm, ten times the pace). A 5 ms timer on the UI thread measures
// its own lateness: the longest lateness of a phase is the longest time the UI thread was busy in it.
//
// Usage: ui_latency_bench [session seconds, default 120]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include "control_ids.h"
#include "main_window.h"
#include "program.h"
#include "settings_file.h"

namespace {

namespace fs = std::filesystem;
using namespace stillpoint;

class QuietSound final : public SoundOutput {
public:
    void playOnce(const std::string&) override {}
    void playLooping(const std::string&) override {}
    void stopAll() override {}
    void setVolume(std::uint16_t) override {}
};

// The longest lateness of a 5 ms timer since the last reset.
class LatenessProbe {
public:
    LatenessProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.nsecsElapsed();
            clock_.restart();
            worst_ = std::max(worst_, gap - kPeriodNs);
        });
        clock_.start();
        timer_.start(kPeriodMs);
    }
    void reset() { worst_ = 0; }
    double worstMs() const { return static_cast<double>(worst_) / 1e6; }

private:
    static constexpr int kPeriodMs = 5;
    static constexpr qint64 kPeriodNs = kPeriodMs * 1'000'000;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

pid_t startSimulator() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execl(HEADSET_SIM_PROGRAM, HEADSET_SIM_PROGRAM, "calm", "--speed", "10", "--no-raw", "--port", "4",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Runs the event loop until `done` holds (or `seconds` pass); false on time out.
bool runUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (static_cast<double>(elapsed.elapsed()) > seconds * 1000.0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int sessionSeconds = argc > 1 ? std::atoi(argv[1]) : 120;
    std::string pattern = (fs::temp_directory_path() / "stillpoint-ui-latency-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    fs::current_path(pattern);
    fs::create_directory("ports");
    fs::create_symlink(STILLPOINT_ASSETS_DIR "/images", "images");
    fs::create_symlink(STILLPOINT_ASSETS_DIR "/sounds", "sounds");
    std::vector<int> silent;
    for (int port = 1; port <= 3; ++port) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 1;
        silent.push_back(master);
        fs::create_symlink(::ptsname(master), "ports/COM" + std::to_string(port));
    }
    const pid_t simulator = startSimulator();
    while (!fs::is_symlink("ports/COM4")) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program as main() builds it, quiet, without a journal and with the build's algorithm library.
    QuietSound sound;
    ProgramOptions options;
    options.sound = &sound;
    options.algoCandidates = {QMX_LIBRARY};
    options.journal = false;
    options.soundThread = false;
    Program program(options);
    ProgramState* state = &program.state();
    MainWindow& window = program.window();
    window.show();

    auto status = [&window] { return qobject_cast<QLabel*>(window.control(IDC_STATUS))->text(); };
    auto enabled = [&window](int id) { return window.control(id)->isEnabled(); };
    LatenessProbe probe;
    int failures = 0;
    auto report = [&](const char* phase, bool ok) {
        std::printf("%-40s longest UI-thread busy time %7.2f ms%s\n", phase, probe.worstMs(),
                    ok ? "" : "  (timed out)");
        failures += ok ? 0 : 1;
        probe.reset();
    };

    runUntil([] { return false; }, 0.5);

    // 1. A search stopped by the user while it waits on the second silent port.
    probe.reset();
    window.command(IDC_START);
    bool ok = runUntil([&] { return status() == QStringLiteral("Checking port COM2"); }, 30);
    QElapsedTimer stopTimer;
    stopTimer.start();
    window.command(IDC_STOP);
    ok = runUntil([&] { return enabled(IDC_START) && !enabled(IDC_STOP); }, 10) && ok;
    std::printf("%-40s %7.2f ms from Stop to the idle window\n", "stopping a search", stopTimer.nsecsElapsed() / 1e6);
    report("stopping a search", ok);

    // 2. A search over three silent ports (2.1 s each) to the headset on COM4.
    window.command(IDC_START);
    report("search over 4 ports (about 8.5 s)", runUntil([&] { return status().startsWith("Connected"); }, 60));

    // 3. The session.
    const bool counted = runUntil([&] { return state->sessionSeconds >= sessionSeconds; }, sessionSeconds + 60.0);
    report(("session of " + std::to_string(sessionSeconds) + " s (ten times the pace)").c_str(), counted);

    // 4. Stop: the library released, the assessment and the full chart.
    window.command(IDC_STOP);
    report("stop", runUntil([&] { return enabled(IDC_START) && state->connectionId < 0 && state->idle; }, 30));

    // 5. A setting change (written to the settings file), given from the event loop as a click is; the
    // command's own time, and beside it a synchronous write of the same file (what the UI thread paid
    // when it wrote the settings itself).
    double longestCommandMs = 0;
    double longestWriteMs = 0;
    for (int k = 0; k < 4; ++k) {
        QTimer::singleShot(0, &window, [&window, &longestCommandMs] {
            QElapsedTimer took;
            took.start();
            window.command(IDC_CONNECT_SOUND);
            longestCommandMs = std::max(longestCommandMs, took.nsecsElapsed() / 1e6);
        });
        runUntil([] { return false; }, 0.2);
        QElapsedTimer took;
        took.start();
        replaceFileContents("eeg-synchronous.cfg", std::string(state->settingsText.data()));
        longestWriteMs = std::max(longestWriteMs, took.nsecsElapsed() / 1e6);
    }
    std::printf("%-40s %7.2f ms the command, %.2f ms a synchronous write of the file\n", "setting change",
                longestCommandMs, longestWriteMs);
    report("setting change (4 times)", true);

    // 6. Exit right after the session timer ended a session: the end sequence is under way.
    state->timerSeconds = 60;
    state->timerOn = true;
    window.command(IDC_START);
    ok = runUntil([&] { return state->timerFired.load(); }, 120);
    runUntil([] { return false; }, 0.1);  // the timer's Stop click is taken
    probe.reset();
    QElapsedTimer exitTimer;
    exitTimer.start();
    QTimer::singleShot(0, &window, [&window] { window.command(IDM_EXIT); });
    ok = runUntil([&] { return window.shutdownFinished(); }, 30) && ok;
    std::printf("%-40s %7.2f ms from Exit to the end of the release\n", "exit after a timer end",
                exitTimer.nsecsElapsed() / 1e6);
    runUntil([] { return false; }, 0.05);  // the probe's next tick sees a UI thread held until now
    report("exit after a timer end", ok);

    program.shutdown();
    ::kill(simulator, SIGTERM);
    ::waitpid(simulator, nullptr, 0);
    for (int master : silent) ::close(master);
    std::error_code ignored;
    fs::current_path("/");
    fs::remove_all(pattern, ignored);
    return failures == 0 ? 0 : 1;
}
