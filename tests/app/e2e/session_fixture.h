// The program as main() assembles it (the window, the real algorithm library, the headset control
// over the real link library and port map, the signal watchdog, the system clock), in a temporary
// current directory with its own ports/ folder and the headset simulator behind ports/COM1.
//
// What the user would see is read from the window's widgets. The headset control's requests pass
// through a recording tee on their way to the window, so the order of the status texts posted
// during one Start (all shown only once Start returns) can be checked too. Sound requests are
// recorded instead of played.
#pragma once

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
#include "headset_connector_adapter.h"
#include "headset_fakes.h"
#include "headset_subsystem.h"
#include "main_window.h"
#include "simulator_process.h"
#include "system_session_clock.h"

namespace stillpoint::e2e {

using headset_test::Journal;
using headset_test::JournalSound;
using headset_test::JournalWindow;

// Records every request of the headset control, then hands it to the window. Texts and enabled
// states are also stamped with the time the request was made, on the thread that made it.
class RecordingTee final : public UiRequests, public Display {
public:
    using Clock = std::chrono::steady_clock;

    RecordingTee(Journal& journal, MainWindow& window) : record_(journal), window_(window) {}
    void postSetText(int id, std::string text) override {
        stamp("text " + std::to_string(id) + " " + text);
        record_.postSetText(id, text);
        window_.postSetText(id, std::move(text));
    }
    void postEnableControl(int id, bool on) override {
        stamp("enable " + std::to_string(id) + (on ? " 1" : " 0"));
        record_.postEnableControl(id, on);
        window_.postEnableControl(id, on);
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
        window_.postClickStop();
    }
    void showPicture(PictureSlot slot, std::string path) override {
        record_.showPicture(slot, path);
        window_.showPicture(slot, std::move(path));
    }
    void clearHeadsetPicture() override {
        record_.clearHeadsetPicture();
        window_.clearHeadsetPicture();
    }
    void showThresholdIndicator(bool reached) override {
        record_.showThresholdIndicator(reached);
        window_.showThresholdIndicator(reached);
    }
    void requestChartRedraw() override {
        record_.requestChartRedraw();
        window_.requestChartRedraw();
    }
    void requestFullChartRedraw() override {
        record_.requestFullChartRedraw();
        window_.requestFullChartRedraw();
    }

private:
    void stamp(std::string entry) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex_);
        stamps_.emplace_back(std::move(entry), now);
    }

    JournalWindow record_;
    MainWindow& window_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> stamps_;
};

// Start, Pause and Stop: enabled or not.
using ButtonLayout = std::tuple<bool, bool, bool>;
inline constexpr ButtonLayout kIdleLayout{true, false, false};
inline constexpr ButtonLayout kRunningLayout{false, true, true};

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
        window_.reset();
        tee_.reset();
        connector_.reset();
        headset_.reset();
        simulator_.reset();
        QDir::setCurrent(previous_);
    }

    // The simulator on ports/COM1 of the test's folder.
    void startSimulator(const std::vector<std::string>& arguments) {
        simulator_ = std::make_unique<SimulatorProcess>(HEADSET_SIM_PROGRAM, arguments);
        ASSERT_TRUE(simulator_->ready()) << "the headset simulator did not start";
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
    MainWindow& openProgram() {
        headset_ = std::make_unique<HeadsetSubsystem>(*state_, sound_, clock_);
        connector_ = std::make_unique<HeadsetConnectorAdapter>(*headset_);
        headset_->startWatchdog();
        WindowServices services;
        services.state = state_.get();
        services.sound = &sound_;
        services.clock = &clock_;
        services.connector = connector_.get();
        services.headset = &headset_->control();
        services.algoCandidates = {QMX_LIBRARY};
        window_ = std::make_unique<MainWindow>(services);
        tee_ = std::make_unique<RecordingTee>(headsetJournal_, *window_);
        headset_->attachWindow(*tee_, *tee_);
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

    // The status texts the headset control posted, in order.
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

    bool soundPlayed(const std::string& path) const { return soundJournal_.count("play " + path) > 0; }

    QTemporaryDir dir_;
    QString previous_;
    std::unique_ptr<ProgramState> state_;
    Journal soundJournal_;
    JournalSound sound_{soundJournal_};
    SystemSessionClock clock_;
    Journal headsetJournal_;
    std::unique_ptr<HeadsetSubsystem> headset_;
    std::unique_ptr<HeadsetConnectorAdapter> connector_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<RecordingTee> tee_;
    std::unique_ptr<SimulatorProcess> simulator_;
    std::vector<ButtonLayout> layouts_;
};

}  // namespace stillpoint::e2e
