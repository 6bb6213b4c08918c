// The sound output through the real Qt Multimedia back end into a PulseAudio null sink, recorded
// from the sink's monitor with parec: the looping tone is heard, the program volume 0 silences it,
// full volume brings it back and stopping all sound ends it.
// Run by run_sound_e2e.sh, which starts a sound server of its own with the sink (scripts/sound-sink.sh).
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "process_end.h"
#include "qt_sound_output.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace stillpoint::shell_test {
namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Records the sink's monitor (mono 16-bit) for the whole test.
class MonitorRecorder {
public:
    bool start() {
        const char* sink = std::getenv("STILLPOINT_SOUND_SINK");
        parec_.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"),
                      QStringLiteral("%1.monitor").arg(QString::fromLatin1(sink != nullptr ? sink : "stillpoint_null")),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=20")});
        if (!parec_.waitForStarted(5000)) return false;
        // A freshly started server takes a while before samples flow.
        return test_support::waitUntil(
            [this] {
                spin(20);
                return parec_.bytesAvailable() > 0;
            },
            std::chrono::seconds(10), std::chrono::steady_clock::duration::zero());
    }
    ~MonitorRecorder() {
        parec_.terminate();
        parec_.waitForFinished(3000);
    }
    // RMS (full scale 1.0) of what the sink played during the next `ms` milliseconds.
    double rms(int ms) {
        parec_.readAllStandardOutput();
        spin(ms);
        const QByteArray data = parec_.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        const qsizetype n = data.size() / 2;
        if (n == 0) return -1.0;
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(n)) / 32768.0;
    }
    // Listens in 300 ms windows until one satisfies the condition, for at most `timeoutMs`.
    template <typename Pred>
    bool heardWithin(int timeoutMs, Pred pred) {
        return test_support::waitUntil([&] { return pred(rms(300)); }, std::chrono::milliseconds(timeoutMs),
                                       std::chrono::steady_clock::duration::zero());
    }

private:
    QProcess parec_;
};

constexpr double kAudible = 0.05;  // the tone's RMS at full volume is about 0.2
constexpr double kSilent = 0.005;

class SoundE2E : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir_.path().string()));
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
    }
    void TearDown() override { QDir::setCurrent(previous_); }
    test_support::TempFolder dir_{"stillpoint-sound"};
    QString previous_;
};

TEST_F(SoundE2E, LoopingToneIsHeardFollowsTheVolumeAndStops) {
    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.start()) << "parec could not record the sink's monitor";
    EXPECT_LT(monitor.rms(500), kSilent) << "nothing plays before the test";

    QtSoundOutput sound;
    auto audible = [](double v) { return v > kAudible; };
    auto silent = [](double v) { return v >= 0.0 && v < kSilent; };
    sound.setVolume(0xFFFF);
    sound.playLooping("sounds/ton.wav");
    ASSERT_TRUE(monitor.heardWithin(10000, audible)) << "the tone is audible";
    spin(1200);  // the tone file lasts 1 s: what is heard from here on is the loop
    EXPECT_GT(monitor.rms(600), kAudible) << "the tone loops";

    sound.setVolume(0);
    EXPECT_TRUE(monitor.heardWithin(5000, silent)) << "volume 0 silences the loop";
    EXPECT_LT(monitor.rms(600), kSilent) << "and it stays silent";

    sound.setVolume(0xFFFF);
    EXPECT_TRUE(monitor.heardWithin(5000, audible)) << "the loop kept playing while muted";

    sound.stopAll();
    EXPECT_TRUE(monitor.heardWithin(5000, silent)) << "stop all ends it";
    EXPECT_LT(monitor.rms(600), kSilent) << "and nothing plays afterwards";
}

}  // namespace
}  // namespace stillpoint::shell_test

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The process ends the way the program's does, past Qt Multimedia's exit-time teardown.
    stillpoint::endProcessAfterShutdown(RUN_ALL_TESTS());
}
