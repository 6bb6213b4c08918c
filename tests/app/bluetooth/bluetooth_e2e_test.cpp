// A Bluetooth headset reached through the Bluetooth service: a whole session into the journal, the
// failures a user meets (a refused link, the adapter off, no adapter, no service), a link that falls
// silent or closes mid-session, Stop during a slow connect, and links the program must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "bluetooth_fixture.h"
#include "journal_recorder.h"
#include "journal_store.h"
#include "session_texts.h"

namespace stillpoint::e2e_test {
namespace {

using Clock = std::chrono::steady_clock;

// The worked example, one second repeated, five times faster than real time.
std::vector<std::string> fastTimeline(BluetoothFixture& f, const std::string& name) {
    (void)f;
    // Looping keeps the data coming however long a test waits; without it the one second of the
    // timeline would run out.
    return {"timeline", name, "--loop", "--speed", "5"};
}

class BluetoothTest : public BluetoothFixture {
protected:
    std::string timeline() { return writeTimeline({{30, "0,50,60,2500,900,3600,1600,700,700,300,200"}}); }
    // Owns the recorder that recorder_ points to; only the journal test fills it.
    std::unique_ptr<journal::JournalRecorder> journal_;
};

TEST_F(BluetoothTest, AWholeTimedSessionThroughTheBluetoothServiceEndsInTheJournal) {
    startStandinWithHeadset(fastTimeline(*this, timeline()), {"--connect-delay", "0.5"});
    journal_ = std::make_unique<journal::JournalRecorder>(journal::kJournalFileName);
    recorder_ = journal_.get();
    openBluetoothProgram();
    // The window exists only once the program is open, so the recorder is attached here and not
    // where it is made.
    journal_->attach(window_.get());

    // Taken before the click, so the measured time includes the connect delay of half a second.
    const Clock::time_point started = Clock::now();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 1; }, 30)) << standinText();
    const double firstSecond = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("Start to the first counted second through Bluetooth: %.0f ms (the stand-in waits 500 ms)\n",
                firstSecond * 1000);
    RecordProperty("start_to_first_second_ms", static_cast<int>(firstSecond * 1000));
    const std::vector<std::string> texts = headsetStatusTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string("Connecting to headset ") + kHeadsetLabel);
    EXPECT_EQ(texts[1], connectedText());
    // 00001101 is the standard Bluetooth Serial Port service, and the client role means that the
    // program makes the connection rather than waiting for one.
    EXPECT_TRUE(
        standinSaid("RegisterProfile /org/stillpoint/headset/serial 00001101-0000-1000-8000-00805f9b34fb "
                    "Role=client"));
    EXPECT_TRUE(standinSaid("NewConnection accepted 00:1A:7D:DA:71:13"));

    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 6; }, 60));
    // The position in the call log before Stop: only a chart drawn after it counts, not one from
    // the running session.
    const std::size_t beforeStop = windowCalls_.entries().size();
    click(IDC_STOP);
    ASSERT_TRUE(waitForFullChartAfter(beforeStop, 20));
    EXPECT_TRUE(waitForStandin("DisconnectProfile 00:1A:7D:DA:71:13 00001101-0000-1000-8000-00805f9b34fb", 10))
        << "Stop releases the link";
    EXPECT_TRUE(waitForStandin("link closed", 10));
    settle();
    // The recorder is stopped before the file is opened for reading, so that the session read back
    // is a finished one.
    journal_->stop();

    journal::Error error;
    auto store = journal::Store::open(journal::kJournalFileName, journal::Store::Mode::Read, error);
    ASSERT_NE(store, nullptr) << error.message;
    const auto sessions = store->listSessions(error);
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 1U);
    EXPECT_EQ(sessions->front().ended, journal::EndReason::Stop);
    // The journal must agree with the counter the window used, and the next check keeps two zeros
    // from passing as agreement.
    EXPECT_EQ(sessions->front().seconds, state_->sessionSeconds.load());
    EXPECT_GE(sessions->front().seconds, 6);
}

TEST_F(BluetoothTest, AFailedConnectSaysWhatToDoAndTheNextStartConnects) {
    startStandinWithHeadset(fastTimeline(*this, timeline()));
    openBluetoothProgram();
    tellStandin("fail 1 org.bluez.Error.Failed Page Timeout");
    ASSERT_TRUE(waitForStandin("command fail 1 org.bluez.Error.Failed Page Timeout", 10));

    click(IDC_START);
    const std::string outOfRange =
        std::string("Headset ") + kHeadsetLabel + " did not answer. Turn it on, bring it closer and press Start.";
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS) == outOfRange; }, 30)) << text(IDC_STATUS);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10)) << "Start is usable again";

    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 1; }, 30)) << standinText() << statusTrail();
    // Exactly one connected text over both attempts: the failed one must not have claimed a
    // connection.
    EXPECT_EQ(windowCalls_.count(textEntry(IDC_STATUS, connectedText())), 1);
    click(IDC_STOP);
    EXPECT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->idle; }, 20));
}

TEST_F(BluetoothTest, ServiceAdapterAndDeviceFailuresLeaveStartUsable) {
    const struct {
        int line;
        std::vector<std::string> standin;  // empty: no Bluetooth service at all
        std::string status;
    } cases[] = {
        {__LINE__, {}, "Bluetooth is not running on this computer. Start the Bluetooth service and press Start."},
        {__LINE__, {"--adapter", "none"}, "No Bluetooth adapter found. Plug one in and press Start."},
        {__LINE__,
         {"--adapter", "off", "--device", std::string(kHeadsetAddress) + "=Crestband=paired"},
         "Bluetooth is off. Turn it on and press Start."},
        {__LINE__,
         {"--device", "00:11:22:33:44:55=Other=paired"},
         std::string("Headset ") + kHeadsetLabel + " is unknown to Bluetooth. Pair it in the Headset window (key h)."},
        {__LINE__,
         {"--device", std::string(kHeadsetAddress) + "=Crestband=unpaired"},
         std::string("Headset ") + kHeadsetLabel + " is not paired. Pair it in the Headset window (key h)."},
    };
    // One window serves all cases, so a failure that left something behind would spoil the case
    // after it.
    openBluetoothProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        // The previous service goes first. In the case with no arguments nothing replaces it, and
        // Start finds no service at all.
        standin_.reset();
        if (!c.standin.empty()) {
            startStandin(c.standin);
        }
        click(IDC_START);
        EXPECT_TRUE(waitUntil([&] { return text(IDC_STATUS) == c.status; }, 30)) << text(IDC_STATUS);
        EXPECT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
        // -1 stands for no connection, so a failed Start must not leave an id behind.
        EXPECT_EQ(state_->connectionId.load(), -1);
    }
}

TEST_F(BluetoothTest, ALinkThatFallsSilentOrClosesMidSessionIsARadioLoss) {
    // With silence the link stays open but carries nothing, so only the watchdog can notice;
    // close-link ends the link itself, and drop-link is the case where the service reports the
    // loss.
    for (const std::string command : {"silence", "close-link", "drop-link"}) {
        SCOPED_TRACE(command);
        standin_.reset();
        headsetSim_.reset();
        startStandinWithHeadset(fastTimeline(*this, timeline()));
        if (!window_) openBluetoothProgram();
        click(IDC_START);
        // The layout tells this Start's session from the last one, whose seconds may still show.
        ASSERT_TRUE(waitUntil([&] { return layout() == kRunningLayout && state_->sessionSeconds >= 2; }, 30))
            << standinText();
        const Clock::time_point told = Clock::now();
        tellStandin(command);
        EXPECT_TRUE(waitUntil([&] { return text(IDC_STATUS) == kRadioSignalLostText; }, 30)) << text(IDC_STATUS);
        if (command == "drop-link") {
            // The service said so: no need to wait for the watchdog's seven seconds of silence.
            EXPECT_LT(Clock::now() - told, std::chrono::seconds(4));
        }
        EXPECT_TRUE(waitForLossSequence(kRadioSignalLostText)) << text(IDC_STATUS);
        EXPECT_EQ(state_->connectionId.load(), -1);
    }
}

TEST_F(BluetoothTest, StopDuringASlowConnectEndsTheWaitAtOnceAndTheLateLinkIsRefused) {
    startStandinWithHeadset(fastTimeline(*this, timeline()), {"--connect-delay", "3"});
    openBluetoothProgram();
    click(IDC_START);
    ASSERT_TRUE(waitForStandin("ConnectProfile 00:1A:7D:DA:71:13 00001101-0000-1000-8000-00805f9b34fb", 20));
    const Clock::time_point stopped = Clock::now();
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout; }, 10));
    // Two seconds is less than the connect delay of three, so a Stop that waited for the whole
    // connect would miss the limit.
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_EQ(text(IDC_STATUS), kIdleStatusText);
    // The service still delivers the link when its delay is over. The program must turn it down,
    // and the check after this one shows that it did not become a connection.
    EXPECT_TRUE(waitForStandin("NewConnection refused org.bluez.Error.Rejected", 20));
    EXPECT_EQ(state_->connectionId.load(), -1);
}

TEST_F(BluetoothTest, LinksForAnotherDeviceASecondLinkAndANonSocketAreRefused) {
    // The second device is known and paired, so its link is refused for belonging to another
    // headset and not for being unknown.
    startStandinWithHeadset(fastTimeline(*this, timeline()), {"--device", "00:11:22:33:44:55=Other=paired"});
    openBluetoothProgram();
    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 1; }, 30)) << standinText();
    // again offers a second link for the connected headset, other one for the second device, and
    // pipe a descriptor that is no socket.
    for (const std::string what : {"again", "other", "pipe"}) {
        tellStandin("offer-" + what);
        EXPECT_TRUE(waitForStandin("offer " + what + " refused org.bluez.Error.Rejected", 10)) << standinText();
    }
    // Read after the three refusals, so the two further seconds show that none of them disturbed
    // the running session.
    const int seconds = state_->sessionSeconds;
    EXPECT_TRUE(waitUntil([&] { return state_->sessionSeconds >= seconds + 2; }, 20)) << "the session goes on";
    click(IDC_STOP);
    EXPECT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->idle; }, 20));
}

TEST_F(BluetoothTest, ADamagedChoiceFileIsNotedAndTheSerialPortsAreSearched) {
    {
        // The enclosing block closes the file, and so writes it out, before the program starts.
        std::ofstream out("headset.cfg", std::ios::binary);
        // The address stops after three of its six bytes, which makes the choice unusable.
        out << "bluetooth 00:1A:7D\n";
    }
    startStandinWithHeadset(fastTimeline(*this, timeline()));
    openBluetoothProgram();
    click(IDC_START);
    // The layout can still be idle just after the click, so the wait also asks for a first status
    // text.
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && !headsetStatusTexts().empty(); }, 60));
    EXPECT_EQ(headsetStatusTexts().front(), kDamagedHeadsetChoiceNote);
    // The headset was there to be reached, so the missing connect shows that the damaged choice
    // was not completed by guesswork.
    EXPECT_FALSE(standinSaid("ConnectProfile 00:1A:7D:DA:71:13 00001101-0000-1000-8000-00805f9b34fb"));
}

}  // namespace
}  // namespace stillpoint::e2e_test
