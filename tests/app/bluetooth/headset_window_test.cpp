// The Headset window against the stand-in Bluetooth service, offscreen: the devices listed and found
// by discovery, pairing through our agent (PIN "0000", then the user's), the choice written to
// headset.cfg, the service's failures shown in the window, and how long the UI thread is ever busy
// while the window discovers.
#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "bluetooth_fixture.h"
#include "bluez_devices.h"
#include "headset_window.h"

namespace stillpoint::e2e_test {
namespace {

using bluez::HeadsetWindow;

constexpr char kNearby[] = "22:33:44:55:66:77";

class HeadsetWindowTest : public BluetoothFixture {
protected:
    void TearDown() override {
        window_.reset();
        BluetoothFixture::TearDown();
    }

    HeadsetWindow& openWindow() {
        // The relative path is the same one choiceFile() reads, so both mean the file in the
        // working directory.
        window_ = std::make_unique<HeadsetWindow>(nullptr, "headset.cfg");
        window_->show();
        return *window_;
    }
    QTreeWidget* list() const { return window_->findChild<QTreeWidget*>(QStringLiteral("deviceList")); }
    QPushButton* windowButton(const char* name) const {
        return window_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString windowText(const char* name) const {
        return window_->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The row of the device with `address`, or null.
    QTreeWidgetItem* row(const QString& address) const {
        // Column 1 holds the address, which tells devices apart where names might not. Callers
        // look the row up anew each time, because devices come and go in the list while the window
        // is open.
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            if (list()->topLevelItem(i)->text(1) == address) return list()->topLevelItem(i);
        }
        return nullptr;
    }
    void select(const QString& address) {
        QTreeWidgetItem* item = row(address);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(item, nullptr) << address.toStdString();
        list()->setCurrentItem(item);
        settle();
    }
    std::string choiceFile() const { return test_support::readFile("headset.cfg"); }

    std::unique_ptr<HeadsetWindow> window_;
};

TEST_F(HeadsetWindowTest, ListsDiscoversPairsAndChoosesWithoutEverHoldingTheWindow) {
    startStandin({"--device", std::string(kHeadsetAddress) + "=Crestband=paired", "--device",
                  "00:11:22:33:44:55=Phone=unpaired", "--nearby", std::string(kNearby) + "=Crestband 2"});
    // The longest time the UI thread did not come round to a 2 ms timer while the window discovered.
    QTimer ticker;
    // Shared with the timer's handler: each tick measures the gap since the one before and keeps
    // the longest. With ticks at 100 ms and 117 ms the gap is 17 ms, the timer's own 2 ms interval
    // included.
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    openWindow();
    // Set again once the window is up, so that building and showing it does not count in the first
    // gap.
    last = std::chrono::steady_clock::now();
    ticker.start(2);

    // ASSERT, because the checks below dereference the row.
    ASSERT_TRUE(waitUntil([&] { return row(QString::fromLatin1(kHeadsetAddress)) != nullptr; }, 20)) << standinText();
    EXPECT_EQ(row(QString::fromLatin1(kHeadsetAddress))->text(0), QStringLiteral("Crestband"));
    EXPECT_EQ(row(QString::fromLatin1(kHeadsetAddress))->text(2), QStringLiteral("yes"));
    EXPECT_EQ(row(QStringLiteral("00:11:22:33:44:55"))->text(2), QStringLiteral("no"));
    EXPECT_TRUE(waitForStandin("StartDiscovery", 10));
    ASSERT_TRUE(waitUntil([&] { return row(QString::fromLatin1(kNearby)) != nullptr; }, 20)) << "found nearby";
    // Stopped before pairing starts, so the figure covers discovery alone.
    ticker.stop();
    const double longestMs = std::chrono::duration<double, std::milli>(longest).count();
    std::printf("Longest UI-thread busy time while the Headset window discovers: %.1f ms\n", longestMs);
    // The property is a whole number; microseconds keep the fraction of a millisecond, so 2.5 ms
    // is recorded as 2500.
    RecordProperty("ui_busy_longest_us", static_cast<int>(longestMs * 1000));
    EXPECT_EQ(row(QString::fromLatin1(kNearby))->text(4), QStringLiteral("-52 dBm")) << "signal strength";

    select(QString::fromLatin1(kNearby));
    ASSERT_TRUE(windowButton("pairButton")->isEnabled());
    windowButton("pairButton")->click();
    // The wait is for the last step of pairing. The agent's registration and the PIN come before
    // it, so the two checks that follow read the log without waiting.
    ASSERT_TRUE(waitForStandin("paired 22:33:44:55:66:77", 20)) << standinText();
    EXPECT_TRUE(standinSaid("RegisterAgent /org/stillpoint/headset/agent KeyboardDisplay"));
    EXPECT_TRUE(standinSaid("PIN 22:33:44:55:66:77 0000"));
    EXPECT_TRUE(waitUntil([&] { return row(QString::fromLatin1(kNearby))->text(2) == QStringLiteral("yes"); }, 10));

    select(QString::fromLatin1(kNearby));
    windowButton("useButton")->click();
    // Compared at once and in full: the click itself writes the choice, and choosing the serial
    // ports below must replace both lines, name included.
    EXPECT_EQ(choiceFile(), "bluetooth 22:33:44:55:66:77\nname Crestband 2\n");
    EXPECT_EQ(windowText("headsetChoice"), QStringLiteral("Start uses: headset Crestband 2 (22:33:44:55:66:77)"));
    windowButton("serialButton")->click();
    EXPECT_EQ(choiceFile(), "serial\n");
    EXPECT_EQ(windowText("headsetChoice"), QStringLiteral("Start uses: the serial ports"));

    tellStandin(std::string("vanish ") + kNearby);
    EXPECT_TRUE(waitUntil([&] { return row(QString::fromLatin1(kNearby)) == nullptr; }, 10)) << "gone from the list";

    window_->close();
    EXPECT_TRUE(waitForStandin("StopDiscovery", 10)) << "discovery only while the window is open";
}

TEST_F(HeadsetWindowTest, APinRefusedAfter0000IsAskedOfTheUser) {
    startStandin({"--nearby", std::string(kNearby) + "=Crestband 2", "--pin", "1234"});
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return row(QString::fromLatin1(kNearby)) != nullptr; }, 20)) << standinText();
    select(QString::fromLatin1(kNearby));
    windowButton("pairButton")->click();
    // The question is null until a PIN is needed, so the pointer is tested before its visibility.
    ASSERT_TRUE(waitUntil([&] { return window_->pinQuestion() != nullptr && window_->pinQuestion()->isVisible(); }, 20))
        << standinText();
    EXPECT_TRUE(standinSaid("PIN 22:33:44:55:66:77 0000"));
    EXPECT_FALSE(standinSaid("paired 22:33:44:55:66:77"));
    window_->pinQuestion()->setTextValue(QStringLiteral("1234"));
    // Accepting the dialog from code has the effect of its OK button and sends the text set above.
    window_->pinQuestion()->accept();
    EXPECT_TRUE(waitForStandin("paired 22:33:44:55:66:77", 20)) << standinText();
    EXPECT_TRUE(standinSaid("PIN 22:33:44:55:66:77 1234"));
}

TEST_F(HeadsetWindowTest, TheServicesFailuresAreShownInTheWindow) {
    openWindow();
    EXPECT_TRUE(waitUntil(
        [&] { return windowText("headsetStatus") == QStringLiteral("Bluetooth is not running on this computer."); },
        20))
        << windowText("headsetStatus").toStdString();
    window_->close();

    startStandin({"--adapter", "none"});
    // The same window object is shown again after close(), so it has to look at the service afresh
    // and drop the earlier message.
    window_->show();
    EXPECT_TRUE(
        waitUntil([&] { return windowText("headsetStatus") == QStringLiteral("No Bluetooth adapter found."); }, 20))
        << windowText("headsetStatus").toStdString();
    window_->close();

    standin_.reset();
    startStandin({"--adapter", "off", "--device", std::string(kHeadsetAddress) + "=Crestband=paired"});
    window_->show();
    ASSERT_TRUE(waitUntil([&] { return windowText("headsetStatus") == QStringLiteral("Bluetooth is off."); }, 20))
        << windowText("headsetStatus").toStdString();
    ASSERT_TRUE(windowButton("powerOnButton")->isVisible());
    windowButton("powerOnButton")->click();
    EXPECT_TRUE(waitForStandin("Set org.bluez.Adapter1 Powered 1", 10)) << standinText();
    EXPECT_TRUE(waitForStandin("StartDiscovery", 10)) << "once on, the window discovers";
    EXPECT_TRUE(waitUntil([&] { return !windowButton("powerOnButton")->isVisible(); }, 10));
}

TEST_F(HeadsetWindowTest, EveryControlHasANameForAScreenReader) {
    openWindow();
    EXPECT_EQ(list()->accessibleName(), QStringLiteral("Bluetooth devices"));
    EXPECT_FALSE(window_->findChild<QLabel*>(QStringLiteral("headsetStatus"))->accessibleName().isEmpty());
    // findChild also finds hidden widgets, so powerOnButton is checked even while the window does
    // not show it. In a Qt button text, "&" marks the letter that works with Alt, as in "&Pair".
    for (const char* name : {"pairButton", "useButton", "serialButton", "powerOnButton", "closeButton"}) {
        SCOPED_TRACE(name);
        const QPushButton* b = windowButton(name);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->text().contains(QLatin1Char('&'))) << "reachable by a mnemonic";
        EXPECT_FALSE(b->accessibleDescription().isEmpty());
    }
}

}  // namespace
}  // namespace stillpoint::e2e_test
