// The program as main() assembles it (the window, the real algorithm library, the headset control
// over the real link library and port map, the signal watchdog, the system clock), in a temporary
// current directory with its own ports/ folder and the headset simulator behind ports/COM1.
//
// What the user would see is read from the window's widgets. The requests of the headset control, the
// session control and the event handler pass through a recording tee on their way to the window, so
// the order of the status texts posted during one Start can be checked too. Sound requests are
// recorded instead of played.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "control_ids.h"
#include "headset_fakes.h"
#include "headset_subsystem.h"
#include "main_window.h"
#include "simulator_process.h"
#include "system_session_clock.h"

namespace stillpoint::e2e {

using headset_test::Journal;
using headset_test::JournalSound;
using headset_test::JournalWindow;

// Records every request of the headset control, the session control and the event handler, then
// hands it to the window. Texts and enabled states are also stamped with the time the request was
// made, on the thread that made it.
class RecordingTee final : public UiRequests, public Display {
public:
    using Clock = std::chrono::steady_clock;

    explicit RecordingTee(Journal& journal) : record_(journal) {}
    void setWindow(MainWindow* window) { window_ = window; }
    void postSetText(int id, std::string text) override {
        stamp("text " + std::to_string(id) + " " + text);
        record_.postSetText(id, text);
        if (MainWindow* w = window_.load()) w->postSetText(id, std::move(text));
    }
    void postEnableControl(int id, bool on) override {
        stamp("enable " + std::to_string(id) + (on ? " 1" : " 0"));
        record_.postEnableControl(id, on);
        if (MainWindow* w = window_.load()) w->postEnableControl(id, on);
    }
    // When the first request written as `entry` (in the journal's form) was made, at or after `from`.
    std::optional<Clock::time_point> firstMade(const std::string& entry,
                                               Clock::time_point from = Clock::time_point::min()) const {
        std::lock_guard lock(mutex_);
        for (const auto& [made, at] : stamps_) {
            if (made == entry && at >= from) return at;
        }
        return std::nullopt;
    }
    void postClickStop() override {
        record_.postClickStop();
        if (MainWindow* w = window_.load()) w->postClickStop();
    }
    void showPicture(PictureSlot slot, std::string path) override {
        record_.showPicture(slot, path);
        if (MainWindow* w = window_.load()) w->showPicture(slot, std::move(path));
    }
    void clearHeadsetPicture() override {
        record_.clearHeadsetPicture();
        if (MainWindow* w = window_.load()) w->clearHeadsetPicture();
    }
    void showThresholdIndicator(bool reached) override {
        record_.showThresholdIndicator(reached);
        if (MainWindow* w = window_.load()) w->showThresholdIndicator(reached);
    }
    void requestChartRedraw() override {
        record_.requestChartRedraw();
        if (MainWindow* w = window_.load()) w->requestChartRedraw();
    }
    void requestFullChartRedraw() override {
        record_.requestFullChartRedraw();
        if (MainWindow* w = window_.load()) w->requestFullChartRedraw();
    }

private:
    void stamp(std::string entry) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex_);
        stamps_.emplace_back(std::move(entry), now);
    }

    JournalWindow record_;
    std::atomic<MainWindow*> window_{nullptr};
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> stamps_;
};

// Start, Pause and Stop: enabled or not.
using ButtonLayout = std::tuple<bool, bool, bool>;
inline constexpr ButtonLayout kIdleLayout{true, false, false};
inline constexpr ButtonLayout kRunningLayout{false, true, true};
inline constexpr ButtonLayout kSearchingLayout{false, false, true};

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        QDir().mkdir(QStringLiteral("ports"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/images"), QStringLiteral("images"));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
        state_ = std::make_unique<ProgramState>();
    }

    void TearDown() override {
        if (window_) window_->shutdown();
        if (headset_) headset_->shutdown();
        if (tee_) tee_->setWindow(nullptr);
        window_.reset();
        tee_.reset();
        headset_.reset();
        simulator_.reset();
        for (int master : silentMasters_) ::close(master);
        QDir::setCurrent(previous_);
    }

    // The simulator on ports/COM1 (or ports/COM<port>, given with --port in the arguments too) of the
    // test's folder.
    void startSimulator(const std::vector<std::string>& arguments, int port = 1) {
        simulator_ = std::make_unique<SimulatorProcess>(HEADSET_SIM_PROGRAM, arguments, port);
        ASSERT_TRUE(simulator_->ready()) << "the headset simulator did not start";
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

    // Builds the program the way main() does and shows its window.
    MainWindow& openProgram(const std::string& algorithmLibrary = QMX_LIBRARY) {
        headset_ = std::make_unique<HeadsetSubsystem>(*state_, clock_);
        WindowServices services;
        services.state = state_.get();
        services.sound = &sound_;
        services.clock = &clock_;
        services.connector = headset_.get();
        services.headset = &headset_->control();
        services.algoCandidates = {algorithmLibrary};
        tee_ = std::make_unique<RecordingTee>(headsetJournal_);
        services.sessionUi = tee_.get();
        services.sessionDisplay = tee_.get();
        window_ = std::make_unique<MainWindow>(services);
        tee_->setWindow(window_.get());
        headset_->attach(*tee_, *tee_, window_->sessionControl());
        headset_->startWatchdog();
        window_->show();
        window_->applyOuterGeometry();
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            settle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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
        return headsetJournal_.with("text " + std::to_string(IDC_STATUS) + " ");
    }

    // Pixels below the chart's top edge drawn in one of the curve colours.
    int chartCurvePixels() const {
        static const QRgb pens[] = {qRgb(140, 45, 49),  qRgb(132, 89, 161), qRgb(74, 138, 176), qRgb(114, 178, 236),
                                    qRgb(128, 145, 74), qRgb(168, 185, 134), qRgb(208, 155, 103), qRgb(248, 195, 109),
                                    qRgb(128, 0, 128),  qRgb(30, 50, 140),  qRgb(240, 160, 0)};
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

    // Waits until a full-view chart redraw is asked for after the first `from` entries of the journal:
    // the last step of Stop and of the lost-signal sequences.
    bool waitForFullChartAfter(std::size_t from, double seconds) {
        return waitUntil(
            [&] {
                const std::vector<std::string> entries = headsetJournal_.entries();
                return entries.size() > from && std::find(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                                          entries.end(), "full-chart") != entries.end();
            },
            seconds);
    }
    // The index of the first journal entry equal to `entry`, or the journal's size.
    std::size_t journalIndexOf(const std::string& entry) const {
        const std::vector<std::string> entries = headsetJournal_.entries();
        return static_cast<std::size_t>(std::find(entries.begin(), entries.end(), entry) - entries.begin());
    }

    bool soundPlayed(const std::string& path) const { return soundJournal_.count("play " + path) > 0; }

    QTemporaryDir dir_;
    QString previous_;
    std::unique_ptr<ProgramState> state_;
    Journal soundJournal_;
    JournalSound sound_{soundJournal_};
    SystemSessionClock clock_;
    Journal headsetJournal_;
    std::unique_ptr<HeadsetSubsystem> headset_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<RecordingTee> tee_;
    std::unique_ptr<SimulatorProcess> simulator_;
    std::chrono::steady_clock::time_point simulatorStarted_;
    std::vector<int> silentMasters_;
    std::vector<ButtonLayout> layouts_;
};

}  // namespace stillpoint::e2e
