// The window with the real session event handler: events delivered on another thread, as the
// algorithm library's dispatcher does, reach the buttons, pictures, texts and chart through the
// window's requests, in order, and the Stop command closes the session.
#include <cstring>
#include <thread>

#include <QApplication>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "control_ids.h"
#include "event_callback.h"
#include "window_fixture.h"

namespace stillpoint::shell_test {
namespace {

// Plays the algorithm library's part against a real window: events go in from short-lived threads,
// and the outcome is read back from widgets, the shared state and the canvas image. deliver()
// joins its thread before it returns, so events arrive in call order. text() and enabled() call
// settle() before they look at a widget, and checks that read state_ or the canvas directly come
// after a settle() as well. Start has to be commanded before the first deliver(), which passes on
// the user data recorded by the fake library.
class RoundTripTest : public WindowFixture {
protected:
    // One event, delivered on a thread of its own like the library's dispatcher.
    void deliver(std::int32_t kind, std::int32_t code, float value = 0.0F) {
        // The value travels as the bit pattern of the float in a 32-bit integer, not as a
        // converted number: 50.0F goes out as 0x42480000, not as 50.
        std::int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        const std::int32_t userData = qmx_->calls("userData");
        std::thread([=] { sessionEventCallback(kind, code, bits, 0, 0, 0, 0, 0, userData); }).join();
    }
    // Gives an empty string when the control is neither a label nor a button.
    QString text(int id) {
        settle();
        if (auto* l = qobject_cast<QLabel*>(window().control(id))) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(window().control(id))) return b->text();
        return {};
    }
    // The id must name an existing control, as the pointer is used without a check.
    bool enabled(int id) {
        settle();
        return window().control(id)->isEnabled();
    }
};

TEST_F(RoundTripTest, ASessionFromStartToStop) {
    MainWindow& w = makeWindow();
    state_->showLevel = true;
    w.command(IDC_START);
    ASSERT_EQ(qmx_->calls("init"), 1);
    ASSERT_NE(qmx_->calls("userData"), 0);

    deliver(QMX_EVENT_STATE, QMX_STATE_READY);
    deliver(QMX_EVENT_STATE, QMX_STATE_RUNNING);
    EXPECT_FALSE(enabled(IDC_START));
    EXPECT_TRUE(enabled(IDC_PAUSE));
    EXPECT_TRUE(enabled(IDC_STOP));
    EXPECT_TRUE(state_->algoInited);

    // Three seconds of band powers that give level 70 (0-100 scale) each.
    const float powers[] = {2500, 900, 3600, 1600, 700, 700, 300, 200};
    // Written before the event threads start, so each callback sees these values; the array must
    // hold at least kBandCount entries.
    for (std::size_t b = 0; b < kBandCount; ++b) state_->bandPower[b] = powers[b];
    // Each result event counts as one second, and the first is stored at index 1, so the third
    // lands in level100History[3].
    for (int second = 0; second < 3; ++second) deliver(QMX_EVENT_RESULT, QMX_SIG_MEDITATION, 50.0F);
    settle();
    EXPECT_FALSE(state_->idle);
    EXPECT_EQ(state_->sampleIndex, 3);
    EXPECT_EQ(text(IDC_SESSION_TIME), QStringLiteral("3"));
    EXPECT_EQ(state_->level100History[3], 70);
    // The level series of the chart: value 70 on the 0-200 scale lies at y 474 - 70 = 404.
    const QRgb level = qRgb(128, 0, 128);
    const QImage& canvas = w.canvasImage();
    // A constant level gives a flat line, so its pixels share one row. In the 100-second view
    // second 3 lies at only 3/100 of the plot width, hence the low threshold.
    int levelPixels = 0;
    for (int x = 31; x < canvas.width() - 30; ++x) levelPixels += canvas.pixel(x, 404) == level;
    EXPECT_GT(levelPixels, 10);

    w.command(IDC_STOP);
    EXPECT_EQ(qmx_->calls("stop"), 1);
    EXPECT_EQ(qmx_->calls("uninit"), 1);
    deliver(QMX_EVENT_STATE, QMX_STATE_STOPPED);
    deliver(QMX_EVENT_STATE, QMX_STATE_RELEASED);
    EXPECT_TRUE(enabled(IDC_START));
    EXPECT_FALSE(enabled(IDC_PAUSE));
    EXPECT_FALSE(enabled(IDC_STOP));
    EXPECT_TRUE(state_->idle);
    EXPECT_TRUE(text(IDC_ADVICE).startsWith(QStringLiteral("Insufficient session duration")));
}

TEST_F(RoundTripTest, PicturesAskedForByAnotherThreadAreShownInOrder) {
    MainWindow& w = makeWindow();
    std::thread([&w] {
        w.showPicture(PictureSlot::Status, "images/play.bmp");
        w.showPicture(PictureSlot::Status, "images/pause.bmp");
        w.showPicture(PictureSlot::Status, "images/stop.bmp");
        w.showPicture(PictureSlot::Headset, "images/nmd.bmp");
        w.showThresholdIndicator(true);
    }).join();
    settle();
    QImage stop(QStringLiteral("images/stop.bmp"));
    ASSERT_FALSE(stop.isNull());
    // The last of the three status pictures must win. Canvas pixel (53, 171) matches picture pixel
    // (3, 10), which puts the picture's corner at (50, 161).
    EXPECT_EQ(w.canvasImage().pixel(53, 171), stop.pixel(3, 10));
    EXPECT_EQ(w.canvasImage().pixel(1280, 90), qRgb(8, 232, 222)) << "the indicator covers the headset picture";
    EXPECT_EQ(w.canvasImage().pixel(1233, 10), qRgb(255, 255, 255)) << "with a white outline";

    std::thread([&w] {
        w.showThresholdIndicator(false);
        w.showPicture(PictureSlot::Status, "images/missing.bmp");
    }).join();
    settle();
    EXPECT_EQ(w.canvasImage().pixel(1280, 90), qRgb(255, 255, 255));
    EXPECT_EQ(w.canvasImage().pixel(53, 171), stop.pixel(3, 10)) << "a missing picture draws nothing";
}

TEST_F(RoundTripTest, WindowPlaceAndAboutBox) {
    MainWindow& w = makeWindow();
    EXPECT_EQ(w.frameGeometry(), QRect(0, 50, MainWindow::kOuterWidth, MainWindow::kOuterHeight));
    QString title;
    int labels = 0;
    // Queued before the command because the modal box holds up w.command() until it is closed: the
    // timer fires while the box is open, reads it and accepts it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        labels = static_cast<int>(box->findChildren<QLabel*>().size());
        box->accept();
    });
    w.command(IDM_ABOUT);
    EXPECT_EQ(title, QStringLiteral("About"));
    EXPECT_EQ(labels, 18);
}

}  // namespace
}  // namespace stillpoint::shell_test
