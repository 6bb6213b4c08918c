// The sound output through the real Qt Multimedia back end into a PulseAudio null sink, recorded
// from the sink's monitor with parec: the looping tone is heard, the program volume 0 silences it,
// full volume brings it back and stopping all sound ends it.
// Run by run_sound_e2e.sh, which starts the sink (scripts/sound-sink.sh).
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_sound_output.h"

namespace stillpoint {
namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// RMS of what the sink played during `ms` milliseconds (mono 16-bit samples, full scale 32768).
double recordRms(int ms) {
    const char* sink = std::getenv("STILLPOINT_SOUND_SINK");
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), QStringLiteral("%1.monitor").arg(QString::fromLatin1(sink ? sink : "stillpoint_null")),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                 QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(5000)) return -1.0;
    // Wait until samples flow (a freshly started server takes a while), then drop what came so far.
    QElapsedTimer waited;
    waited.start();
    while (parec.bytesAvailable() == 0 && waited.elapsed() < 10000) spin(20);
    spin(100);
    parec.readAllStandardOutput();
    spin(ms);
    const QByteArray data = parec.readAllStandardOutput();
    parec.terminate();
    parec.waitForFinished(3000);
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const qsizetype n = data.size() / 2;
    if (n == 0) return -1.0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(n)) / 32768.0;
}

class SoundE2E : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        QFile::link(QStringLiteral(STILLPOINT_ASSETS_DIR "/sounds"), QStringLiteral("sounds"));
    }
    void TearDown() override { QDir::setCurrent(previous_); }
    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(SoundE2E, LoopingToneIsHeardFollowsTheVolumeAndStops) {
    QtSoundOutput sound;
    const double quiet = recordRms(500);
    ASSERT_GE(quiet, 0.0) << "parec could not record the sink's monitor";
    EXPECT_LT(quiet, 0.005);

    sound.setVolume(0xFFFF);
    sound.playLooping("sounds/ton.wav");
    spin(1500);  // the tone lasts 1 s: what is heard from here on is the loop
    const double playing = recordRms(1000);
    EXPECT_GT(playing, 0.05) << "the tone is audible";

    sound.setVolume(0);
    spin(300);
    EXPECT_LT(recordRms(700), 0.005) << "volume 0 silences the loop";

    sound.setVolume(0xFFFF);
    spin(300);
    EXPECT_GT(recordRms(700), 0.05) << "the loop kept playing while muted";

    sound.stopAll();
    spin(300);
    EXPECT_LT(recordRms(700), 0.005) << "stop all ends it";
}

}  // namespace
}  // namespace stillpoint

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
