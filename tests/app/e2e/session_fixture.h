// The program as main() assembles it (Program: the window, the real algorithm library, the headset
// control over the real link library and port map, the signal watchdog, the system clock), in a
// temporary current directory with its own ports/ folder and the headset simulator behind ports/COM1.
// Its seams: the clock, the sound output, the journal (a test's own, or none) and the recording tee.
//
// What the user would see is read from the window's widgets. The requests of the headset control, the
// session control and the event handler pass through a recording tee on their way to the window, so
// the order of the status texts posted during one Start can be checked too. Sound requests are
// logged instead of played.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "control_ids.h"
#include "child_process.h"
#include "headset_subsystem.h"
#include "main_window.h"
#include "port_fakes.h"
#include "program.h"
#include "simulator.h"
#include "system_session_clock.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace stillpoint::e2e_test {

using test_support::CallLog;
using test_support::ChildProcess;
using test_support::FakeDisplay;
using test_support::FakeSound;
using test_support::FakeUi;
using test_support::textEntry;

// Records every request of the headset control, the session control and the event handler, then
// hands it to the window. Texts and enabled states are also stamped with the time the request was
// made, on the thread that made it.
class RecordingTee final : public UiRequests, public Display {
public:
    using Clock = std::chrono::steady_clock;

    explicit RecordingTee(CallLog& calls) : ui_(calls), display_(calls) {}
    void setWindow(MainWindow* window) { window_ = window; }
    void postSetText(int id, std::string text) override {
        stamp("text " + std::to_string(id) + " " + text);
        ui_.postSetText(id, text);
        if (MainWindow* w = window_.load()) w->postSetText(id, std::move(text));
    }
    void postEnableControl(int id, bool on) override {
        stamp("enable " + std::to_string(id) + (on ? " 1" : " 0"));
        ui_.postEnableControl(id, on);
        if (MainWindow* w = window_.load()) w->postEnableControl(id, on);
    }
    // When the first request written as `entry` (in the call log's form) was made, at or after `from`.
    std::optional<Clock::time_point> firstMade(const std::string& entry,
                                               Clock::time_point from = Clock::time_point::min()) const {
        std::lock_guard lock(mutex_);
        for (const auto& [made, at] : stamps_) {
            if (made == entry && at >= from) return at;
        }
        return std::nullopt;
    }
    void postClickStop() override {
        ui_.postClickStop();
        if (MainWindow* w = window_.load()) w->postClickStop();
    }
    void showPicture(PictureSlot slot, std::string path) override {
        display_.showPicture(slot, path);
        if (MainWindow* w = window_.load()) w->showPicture(slot, std::move(path));
    }
    void clearHeadsetPicture() override {
        display_.clearHeadsetPicture();
        if (MainWindow* w = window_.load()) w->clearHeadsetPicture();
    }
    void showThresholdIndicator(bool reached) override {
        display_.showThresholdIndicator(reached);
        if (MainWindow* w = window_.load()) w->showThresholdIndicator(reached);
    }
    void requestChartRedraw() override {
        display_.requestChartRedraw();
        if (MainWindow* w = window_.load()) w->requestChartRedraw();
    }
    void requestFullChartRedraw() override {
        display_.requestFullChartRedraw();
        if (MainWindow* w = window_.load()) w->requestFullChartRedraw();
    }

private:
    void stamp(std::string entry) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex_);
        stamps_.emplace_back(std::move(entry), now);
    }

    FakeUi ui_;
    FakeDisplay display_;
    std::atomic<MainWindow*> window_{nullptr};
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> stamps_;
};

// The system's clock with one seam: once a test asks for it, every pause of a given length (the
// connect sound's 500 ms, an end sound's 1100 ms) is held until the test lets it go, so a command can
// be given at a chosen moment inside that pause.
class SeamClock final : public SessionClock {
public:
    void sleepMs(int ms) override {
        hold(ms, {});
        system_.sleepMs(ms);
    }
    bool sleepUnlessStopped(int ms, std::stop_token stop) override {
        hold(ms, stop);
        return system_.sleepUnlessStopped(ms, stop);
    }
    LocalTime localNow() override { return system_.localNow(); }
    int utcSecond() override { return system_.utcSecond(); }

    void holdPausesOf(int ms) {
        std::lock_guard lock(mutex_);
        heldMs_ = ms;
        released_ = false;
    }
    bool holding() {
        std::lock_guard lock(mutex_);
        return holding_ > 0;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void hold(int ms, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (ms != heldMs_ || released_) return;
        ++holding_;
        changed_.wait_for(lock, stop, std::chrono::seconds(60), [this] { return released_; });
        --holding_;
    }

    SystemSessionClock system_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int heldMs_ = -1;
    int holding_ = 0;
    bool released_ = false;
};

// Start, Pause and Stop: enabled or not.
using ButtonLayout = std::tuple<bool, bool, bool>;
inline constexpr ButtonLayout kIdleLayout{true, false, false};
inline constexpr ButtonLayout kRunningLayout{false, true, true};
inline constexpr ButtonLayout kSearchingLayout{false, false, true};

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_.path().string()));
        QDir().mkdir(QStringLiteral("ports"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/images"), QStringLiteral("images"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
        state_ = std::make_unique<ProgramState>();
    }

    void TearDown() override {
        if (program_) program_->shutdown();
        if (tee_) tee_->setWindow(nullptr);
        window_.reset();
        program_.reset();
        tee_.reset();
        headset_ = nullptr;
        simulator_.reset();
        for (int master : silentMasters_) ::close(master);
        QDir::setCurrent(previous_);
    }

    // The simulator on ports/COM1 (or ports/COM<port>, given with --port in the arguments too) of the
    // test's folder.
    void startSimulator(const std::vector<std::string>& arguments, int port = 1) {
        simulator_ =
            std::make_unique<ChildProcess>(HEADSET_SIM_PROGRAM, test_support::ChildOptions{.arguments = arguments});
        ASSERT_TRUE(simulatorReady(*simulator_, port)) << "the headset simulator did not start";
        simulatorStarted_ = std::chrono::steady_clock::now();
    }
    // Seconds since the simulator started playing.
    double simulatorSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - simulatorStarted_).count();
    }

    // A port that opens but never sends: ports/COM<number> links to a pseudo-terminal nobody writes to.
    void silentPort(int number) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        silentMasters_.push_back(master);
        ASSERT_TRUE(QFile::link(QString::fromUtf8(::ptsname(master)), QStringLiteral("ports/COM%1").arg(number)));
    }

    // A timeline of `rows` CSV lines in the test's folder.
    std::string writeTimeline(const std::vector<std::pair<int, std::string>>& rows) {
        const std::string name = "timeline.csv";
        QFile f(QString::fromStdString(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const auto& [count, row] : rows) {
            for (int i = 0; i < count; ++i) f.write((row + "\n").c_str());
        }
        return name;
    }

    // Builds the program as main() does, with the test's clock, sound, journal and recording tee, and
    // shows its window.
    MainWindow& openProgram(const std::string& algorithmLibrary = QMX_LIBRARY) {
        tee_ = std::make_unique<RecordingTee>(windowCalls_);
        ProgramOptions options;
        options.state = state_.get();
        options.clock = &clock_;
        options.sound = &sound_;
        options.algoCandidates = {algorithmLibrary};
        options.ui = tee_.get();
        options.display = tee_.get();
        options.journal = false;  // the test's own journal, if any
        options.recorder = recorder_;
        options.journalWriter = journalWriter_;
        options.bluetooth = false;  // a Bluetooth test gives the headset a client of its own
        options.soundThread = false;
        program_ = std::make_shared<Program>(options);
        window_ = std::shared_ptr<MainWindow>(program_, &program_->window());
        headset_ = program_->headsetSubsystem();
        tee_->setWindow(window_.get());
        program_->show();
        settle();
        return *window_;
    }

    QAbstractButton* button(int id) const { return qobject_cast<QAbstractButton*>(window_->control(id)); }

    // A click on a button or check box, as the user makes it.
    void click(int id) {
        QAbstractButton* b = button(id);
        ASSERT_NE(b, nullptr) << id;
        b->click();
        settle();
    }
    void setChecked(int id, bool on) {
        QAbstractButton* b = button(id);
        ASSERT_NE(b, nullptr) << id;
        if (b->isChecked() != on) click(id);
    }
    // The session settings of these tests: levels on the 0-100 scale.
    void useHundredScale() { setChecked(IDC_SCALE_200, false); }

    std::string text(int id) const {
        QWidget* w = window_->control(id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
        return "<no control>";
    }
    ButtonLayout layout() const {
        return {window_->control(IDC_START)->isEnabled(), window_->control(IDC_PAUSE)->isEnabled(),
                window_->control(IDC_STOP)->isEnabled()};
    }

    // Runs the event loop and the window's requests until `done` holds or `seconds` pass, keeping
    // every distinct button layout seen.
    bool waitUntil(const std::function<bool()>& done, double seconds) {
        return test_support::waitUntil(
            [&] {
                settle();
                return done();
            },
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    }
    void settle() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window_) {
            window_->processRequests();
            if (window_->control(IDC_START) != nullptr) {
                const ButtonLayout now = layout();
                if (layouts_.empty() || layouts_.back() != now) layouts_.push_back(now);
            }
        }
    }

    // The status texts the headset control and the session control posted, in order.
    std::vector<std::string> headsetStatusTexts() const {
        return windowCalls_.with("text " + std::to_string(IDC_STATUS) + " ");
    }

    // Pixels below the chart's top edge drawn in one of the curve colours.
    int chartCurvePixels() const {
        static const QRgb pens[] = {qRgb(140, 45, 49),  qRgb(132, 89, 161),  qRgb(74, 138, 176),  qRgb(114, 178, 236),
                                    qRgb(128, 145, 74), qRgb(168, 185, 134), qRgb(208, 155, 103), qRgb(248, 195, 109),
                                    qRgb(128, 0, 128),  qRgb(30, 50, 140),   qRgb(240, 160, 0)};
        const QImage image = window_->canvasImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 274; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                for (QRgb pen : pens) count += (p == (pen & 0xFFFFFF)) ? 1 : 0;
            }
        }
        return count;
    }

    // Waits until a full-view chart redraw is asked for after the first `from` entries of the call log:
    // the last step of Stop and of the lost-signal sequences.
    bool waitForFullChartAfter(std::size_t from, double seconds) {
        return waitUntil(
            [&] {
                const std::vector<std::string> entries = windowCalls_.entries();
                return entries.size() > from && std::find(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                                          entries.end(), "full-chart") != entries.end();
            },
            seconds);
    }
    // Waits through a lost-signal sequence: its status text, the alarm, the full-view chart redraw that
    // ends it, and the idle window once the library's stopped state has been handled.
    bool waitForLossSequence(const std::string& statusText) {
        return waitUntil([&] { return text(IDC_STATUS) == statusText; }, 60) &&
               waitForFullChartAfter(windowCalls_.indexOf("text " + std::to_string(IDC_STATUS) + " " + statusText),
                                     20) &&
               waitUntil([&] { return layout() == kIdleLayout && state_->idle; }, 10);
    }

    bool soundPlayed(const std::string& path) const { return sound_.log().count("play " + path) > 0; }

    test_support::TempFolder dir_{"stillpoint-e2e"};
    QString previous_;
    std::unique_ptr<ProgramState> state_;
    FakeSound sound_;
    SeamClock clock_;
    CallLog windowCalls_;  // the requests of the headset control, the session control and the event handler
    std::unique_ptr<RecordingTee> tee_;
    std::shared_ptr<Program> program_;
    std::shared_ptr<MainWindow> window_;  // the program's, kept with it
    HeadsetSubsystem* headset_ = nullptr;
    std::unique_ptr<ChildProcess> simulator_;
    std::chrono::steady_clock::time_point simulatorStarted_;
    std::vector<int> silentMasters_;
    SessionRecorder* recorder_ = nullptr;  // where sessions are recorded; set before openProgram()
    // The journal window's writer; set before openProgram().
    journal::Writer* journalWriter_ = nullptr;
    std::vector<ButtonLayout> layouts_;
};

}  // namespace stillpoint::e2e_test
