// The window's commands: Start, Pause/Resume, Stop, Exit and shutdown, the setting commands, the
// posted Stop click and the end of a session at a full history.
#include <thread>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>

#include "QmxCalcDll.h"
#include "control_ids.h"
#include "journal_window.h"
#include "fake_xdg_open.h"
#include "window_fixture.h"

namespace stillpoint::shell_test {
namespace {

class CommandsTest : public WindowFixture {
protected:
    // Sounds logged while the window comes up are dropped, so a test can compare the whole list
    // with what its own commands caused.
    MainWindow& idleWindow() {
        MainWindow& w = makeWindow();
        settle();
        sound_.clear();
        return w;
    }
    // Labels and buttons are both accepted because the Pause button's text is checked state as
    // well. A control that is neither, or is not there, gives an empty string, so isEmpty() alone
    // does not prove that the control exists.
    QString text(int id) {
        settle();
        auto* l = qobject_cast<QLabel*>(window().control(id));
        if (l != nullptr) return l->text();
        auto* b = qobject_cast<QAbstractButton*>(window().control(id));
        return b != nullptr ? b->text() : QString();
    }
    bool checkedBox(int id) {
        auto* b = qobject_cast<QAbstractButton*>(window().control(id));
        return b != nullptr && b->isChecked();
    }
    // A real click lets Qt change a check box or radio button before the handler runs, whereas
    // window().command() starts the handler with the button as it is. The id must name a button,
    // since the result of the cast is used directly.
    void click(int id) { qobject_cast<QAbstractButton*>(window().control(id))->click(); }
    // A pixel of the status picture slot (the left half of the play, pause and stop pictures).
    QRgb statusPixel() {
        settle();
        return window().canvasImage().pixel(53, 171);
    }
    int stops() { return qmx_->calls("stop"); }
};

const QRgb kWhite = qRgb(255, 255, 255);

// The old texts, 77 seconds and sample index 12 stand for a previous session, so the zeros and
// empty texts afterwards show that Start clears them and not that they were never set. The status
// slot is read before as well, to prove that the play picture comes from Start.
TEST_F(CommandsTest, StartConnectsThenRegistersInitialisesAndStartsTheLibrary) {
    MainWindow& w = idleWindow();
    w.postSetText(IDC_INTERFERENCE, "50(49)/60(59)Hz");
    w.postSetText(IDC_ADVICE, "old advice");
    state_->sessionSeconds = 77;
    state_->sampleIndex = 12;
    EXPECT_EQ(statusPixel(), kWhite);

    w.command(IDC_START);
    EXPECT_EQ(connector_.calls(), 1);
    EXPECT_EQ(qmx_->calls("register"), 1);
    EXPECT_EQ(qmx_->calls("init"), 1);
    // The algorithm mask must reach the library and be kept in the state too; both are compared
    // with the same value.
    EXPECT_EQ(qmx_->calls("algorithms"), 0x4300);
    EXPECT_EQ(QString::fromStdString(qmx_->directory()), QDir::currentPath());
    EXPECT_EQ(qmx_->calls("start"), 1);
    EXPECT_EQ(state_->algoTypes, 0x4300);
    EXPECT_EQ(state_->sessionSeconds, 0);
    EXPECT_EQ(state_->sampleIndex, 0);
    EXPECT_TRUE(text(IDC_INTERFERENCE).isEmpty());
    EXPECT_TRUE(text(IDC_ADVICE).isEmpty());
    EXPECT_NE(statusPixel(), kWhite) << "the play picture is shown";
}

// The defaults describe Start in an idle program with a headset and a library that answers 0, so a
// row names just what differs. Designated initialisers must follow the order of the members, which
// matters when a field is added.
struct StartRow {
    int line;
    bool idle = true, connects = true, inited = false, running = false;
    int initCode = 0, startCode = 0;
    // Expected: calls of the connector and the library, the play picture, the status text (nullptr:
    // unchanged by Start itself), and whether the headset was let go again.
    int connectCalls = 1, registers = 0, inits = 0, starts = 0;
    bool playPicture = false;
    const char* status = nullptr;
    bool released = false;
};

// Each row stops the sequence of connect, register, init and start at another step. A failed init
// does not end it: with code 5 start is still called and the play picture shown, next to the
// message. A failed start does, and the headset is released. A library that is initialised already
// skips register and init.
TEST_F(CommandsTest, StartStepsByState) {
    const StartRow rows[] = {
        {.line = __LINE__, .idle = false, .connectCalls = 0},  // a session is counting
        {.line = __LINE__, .connects = false},                 // no headset
        {.line = __LINE__, .inited = true, .starts = 1, .playPicture = true},
        {.line = __LINE__, .inited = true, .running = true},  // the library runs already
        {.line = __LINE__,
         .initCode = 5,
         .registers = 1,
         .inits = 1,
         .starts = 1,
         .playPicture = true,
         .status = "QmxCalc inited failure [5]. Press Start to try again."},
        {.line = __LINE__,
         .startCode = QMX_RET_BAD_STATE,
         .registers = 1,
         .inits = 1,
         .starts = 1,
         .status = "The signal library did not start (code 3). Press Start to try again.",
         .released = true},
    };
    for (const StartRow& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        state_ = std::make_unique<ProgramState>();
        connector_.clear();
        connector_.succeed = true;
        headset_.clear();
        MainWindow& w = idleWindow();
        // Reset after the window exists, so that the counters start at zero for Start itself and
        // the row's codes apply to it. The state fields follow for the same reason.
        qmx_->reset(r.initCode, r.startCode);
        state_->idle = r.idle;
        state_->algoInited = r.inited;
        state_->algoRunning = r.running;
        connector_.succeed = r.connects;
        w.command(IDC_START);
        EXPECT_EQ(connector_.calls(), r.connectCalls);
        EXPECT_EQ(qmx_->calls("register"), r.registers);
        EXPECT_EQ(qmx_->calls("init"), r.inits);
        EXPECT_EQ(qmx_->calls("start"), r.starts);
        EXPECT_EQ(statusPixel() != kWhite, r.playPicture);
        if (r.status != nullptr) {
            EXPECT_EQ(text(IDC_STATUS), QString::fromUtf8(r.status));
        }
        EXPECT_EQ(headset_.releases() > 0, r.released);
        // A start that did not lead to a session leaves Start on, as does one that never began.
        const bool sessionStarting = r.idle && r.connects && r.startCode == 0;
        EXPECT_EQ(w.control(IDC_START)->isEnabled(), !sessionStarting);
        // The window goes before the next round replaces state_, because it works on that state.
        program_.reset();
    }
}

// The idle flag cannot guard this case, since it stays set until the first level value arrives.
// Start must therefore remember by itself that a start is under way. The disabled button is no
// help either, as command() does not go through it.
TEST_F(CommandsTest, SecondStartWhileTheFirstWaitsForItsFirstSecondIsIgnored) {
    MainWindow& w = idleWindow();
    w.command(IDC_START);
    ASSERT_EQ(connector_.calls(), 1);
    w.command(IDC_START);
    EXPECT_EQ(connector_.calls(), 1) << "two readers must never read one connection";
    EXPECT_EQ(qmx_->calls("start"), 1);
}

// With no connector in the options the program uses its own, which chooses its message by
// portFound: no port gives the first text, a port that was found but did not lead to a connection
// gives the request to press Start again. In both cases the status is all the user sees, and after
// the first attempt init must not have run.
TEST_F(CommandsTest, DefaultConnectorReportsThatNoHeadsetIsFound) {
    ProgramOptions noHeadset = options();
    noHeadset.connector = nullptr;
    noHeadset.headset = nullptr;
    program_ = std::make_unique<Program>(noHeadset);
    window().command(IDC_START);
    EXPECT_EQ(text(IDC_STATUS), QStringLiteral("No headset found"));
    EXPECT_EQ(qmx_->calls("init"), 0);
    state_->portFound = true;
    window().command(IDC_START);
    EXPECT_EQ(text(IDC_STATUS), QStringLiteral("Please press 'Start' again or quit and restart the app"));
}

// Between Start and the first level value the library runs while the program still counts as idle.
// Pause has nothing to pause then, but Stop must undo the start: stop and uninit the library,
// release the headset and switch Start on again. It skips the wait of a counted session, hence 0
// ms slept, and writes no assessment.
TEST_F(CommandsTest, PauseBeforeTheFirstLevelValueDoesNothingAndStopEndsTheStart) {
    MainWindow& w = idleWindow();
    w.command(IDC_START);
    state_->algoInited = true;
    state_->algoRunning = true;  // the library reported RUNNING; no level value yet, so idle stays set
    sound_.clear();
    w.command(IDC_PAUSE);
    EXPECT_EQ(qmx_->calls("pause"), 0);
    EXPECT_TRUE(sound_.entries().empty());

    w.command(IDC_STOP);
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(qmx_->calls("uninit"), 1);
    EXPECT_GE(headset_.releases(), 1);
    EXPECT_EQ(clock_.sleptMs(), 0);
    EXPECT_EQ(text(IDC_STATUS), QStringLiteral("Please wear and turn on headset before pressing 'Start'"));
    EXPECT_TRUE(text(IDC_ADVICE).isEmpty()) << "no session, no assessment";
    EXPECT_TRUE(w.control(IDC_START)->isEnabled());
    EXPECT_FALSE(w.control(IDC_STOP)->isEnabled());

    w.command(IDC_START);  // and Start begins afresh
    EXPECT_EQ(connector_.calls(), 2);
}

// Silencing comes before the check for idle, because an end sound plays after its session is over.
// Turned round, the key would do nothing while the sound goes on.
TEST_F(CommandsTest, PauseFirstSilencesAnEndSoundEvenWhileIdle) {
    MainWindow& w = idleWindow();
    state_->timerOn = true;
    w.command(IDC_PAUSE);
    EXPECT_EQ(sound_.entries(), std::vector<std::string>{"stop-sound"});
    EXPECT_EQ(qmx_->calls("pause"), 0);
}

// Pause has one command for both directions and reads the button's text to tell them apart.
// Pausing also clears the sound flags, which would otherwise claim a tone that was just stopped.
TEST_F(CommandsTest, PauseAndResumeFollowThePauseButtonText) {
    MainWindow& w = idleWindow();
    state_->idle = false;
    state_->soundAudible = true;
    state_->tonePlaying = true;
    w.command(IDC_PAUSE);
    EXPECT_EQ(qmx_->calls("pause"), 1);
    EXPECT_EQ(sound_.entries(), std::vector<std::string>{"stop-sound"});
    EXPECT_FALSE(state_->soundAudible);
    EXPECT_FALSE(state_->tonePlaying);

    w.postSetText(IDC_PAUSE, "Resume");  // as the paused state does
    // The text is posted, so without settling the next command would still find the old one and
    // pause again.
    settle();
    w.command(IDC_PAUSE);
    EXPECT_EQ(qmx_->calls("start"), 1);
    EXPECT_EQ(qmx_->calls("pause"), 1);
    EXPECT_EQ(state_->lastTickSecond, 42);
    EXPECT_NE(statusPixel(), kWhite);
}

// Stop is run with the timer off and on because one step differs: with the timer on no sound call
// is made, so an end sound that is due can play. The flag soundAudible is cleared in both rounds.
TEST_F(CommandsTest, StopEndsTheSessionAndWritesTheAssessment) {
    for (bool timerOn : {false, true}) {
        SCOPED_TRACE(timerOn);
        state_ = std::make_unique<ProgramState>();
        headset_.clear();
        MainWindow& w = idleWindow();
        qmx_->reset();
        clock_.clear();
        state_->idle = false;
        state_->algoInited = true;
        state_->timerOn = timerOn;
        state_->soundAudible = true;
        w.postSetText(IDC_LEVEL, " 70/100");
        w.command(IDC_STOP);
        settle();
        EXPECT_EQ(stops(), 1);
        EXPECT_EQ(qmx_->calls("uninit"), 1);
        // The wait goes to the fixture's clock, which adds up the milliseconds asked for; 900 is
        // the least that a counted session must allow.
        EXPECT_GE(clock_.sleptMs(), 900);
        EXPECT_EQ(headset_.readerStops(), 1);
        EXPECT_EQ(headset_.releases(), 1);
        EXPECT_FALSE(state_->soundAudible);
        EXPECT_EQ(sound_.entries().empty(), timerOn) << "with the timer on an end sound may be due";
        EXPECT_TRUE(text(IDC_LEVEL).isEmpty());
        // The state is new and has no counted seconds, so the assessment can only say that the
        // session was too short.
        EXPECT_TRUE(text(IDC_ADVICE).startsWith(QStringLiteral("Insufficient session duration")));
        EXPECT_NE(statusPixel(), kWhite) << "the stop picture";
        EXPECT_FALSE(state_->chartHold);
        EXPECT_TRUE(state_->chartReady);
        program_.reset();
    }
}

// The label must hold one '&', neither dropped nor doubled as an escape for a shortcut letter.
TEST_F(CommandsTest, TheAdviceLineShowsItsAmpersand) {
    MainWindow& w = idleWindow();
    state_->idle = false;
    state_->sessionSeconds = 150;  // long enough to be judged, too low for the shamatha estimate
    state_->meanLevel200 = 40;
    w.command(IDC_STOP);
    EXPECT_TRUE(
        text(IDC_ADVICE).startsWith(QStringLiteral("Pay attention to the distractions & 'sinking' of the mind")))
        << text(IDC_ADVICE).toStdString();
}

// join() makes sure the click has been posted before the count is read. That count is still 0,
// which shows that Stop did not run on the posting thread; settle() then runs it on this one.
TEST_F(CommandsTest, StopClickPostedFromAnotherThreadRunsStopOnTheUiThread) {
    MainWindow& w = idleWindow();
    state_->idle = false;
    std::thread([&w] { w.postClickStop(); }).join();
    EXPECT_EQ(stops(), 0);
    settle();
    EXPECT_EQ(stops(), 1);
}

// Sound stops before the volume is put back, or the end of a sound could be heard at the restored
// level. The saved volume packs two 16 bit halves, and 0x1234 in the low one is 4660. uninit is
// expected because algoInited is set.
TEST_F(CommandsTest, ExitReleasesEverythingThenShutsDown) {
    MainWindow& w = idleWindow();
    state_->savedVolume = (0x1234U << 16) | 0x1234U;
    state_->algoInited = true;
    w.command(IDM_EXIT);
    EXPECT_FALSE(w.isVisible()) << "the window goes at once";
    w.shutdown();  // as the program waits for the release once its event loop has ended
    EXPECT_GE(qmx_->calls("uninit"), 1);
    EXPECT_GE(headset_.readerStops(), 1);
    EXPECT_GE(headset_.releases(), 1);
    const auto calls = sound_.entries();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "stop-sound");
    EXPECT_EQ(calls[1], "volume 4660");
    EXPECT_EQ(readSettings(), "300101100000000023100000110000");
    EXPECT_EQ(w.control(IDC_START), nullptr) << "the push buttons are destroyed";
}

// Closing the window must do the same as Exit, but without a start there is no library to release,
// so uninit stays at 0. The low half of 0xFFFFFFFF gives volume 65535, and the exact list shows
// that no other sound call is made.
TEST_F(CommandsTest, ClosingBeforeAnyStartOnlyStopsSoundRestoresVolumeAndSaves) {
    MainWindow& w = idleWindow();
    state_->savedVolume = 0xFFFFFFFFU;
    w.close();
    w.shutdown();
    EXPECT_EQ(sound_.entries(), (std::vector<std::string>{"stop-sound", "volume 65535"}));
    EXPECT_EQ(qmx_->calls("uninit"), 0);
    EXPECT_EQ(readSettings().size(), 30u);
}

// One window serves all rows, so each value is the one after a single click on top of the rows
// before it. Options that are on by default therefore expect 0, such as the 100 second window, the
// sinking series and bin averaging. Timer choices are in minutes and the field in seconds: 60
// gives 3600. The threshold is left at 100, which the last check needs.
TEST_F(CommandsTest, SettingCommandsChangeTheirFields) {
    MainWindow& w = idleWindow();
    struct Row {
        int line;
        int id;
        std::function<int()> field;
        int after;
    };
    ProgramState& s = *state_;
    // The fields are read through functions because they are atomics of different types; each
    // lambda turns its own into an int, so one table can hold them all.
    const Row rows[] = {
        {__LINE__, IDC_THRESHOLD_40, [&s] { return s.threshold.load(); }, 40},
        {__LINE__, IDC_THRESHOLD_100, [&s] { return s.threshold.load(); }, 100},
        {__LINE__, IDC_SOUND_NOT_REACHED, [&s] { return s.soundWhenBelow.load(); }, 1},
        {__LINE__, IDC_SOUND_NOISE, [&s] { return s.soundIsNoise.load(); }, 1},
        {__LINE__, IDC_AVERAGING_1S, [&s] { return int(s.averaging1s.load()); }, 1},
        {__LINE__, IDC_TIMER_60, [&s] { return s.timerSeconds.load(); }, 3600},
        {__LINE__, IDC_TIMER_3, [&s] { return s.timerSeconds.load(); }, 180},
        {__LINE__, IDC_STOP_LEVEL_65, [&s] { return s.stopLevel.load(); }, 65},
        {__LINE__, IDC_STOP_WINDOW_20, [&s] { return s.stopWindowSeconds.load(); }, 20},
        {__LINE__, IDC_WINDOW_100S, [&s] { return int(s.window100s.load()); }, 0},
        {__LINE__, IDC_SHOW_DELTA, [&s] { return int(s.showBand[0].load()); }, 1},
        {__LINE__, IDC_SHOW_THETA, [&s] { return int(s.showBand[1].load()); }, 1},
        {__LINE__, IDC_SHOW_ALPHA1, [&s] { return int(s.showBand[2].load()); }, 1},
        {__LINE__, IDC_SHOW_ALPHA2, [&s] { return int(s.showBand[3].load()); }, 1},
        {__LINE__, IDC_SHOW_BETA1, [&s] { return int(s.showBand[4].load()); }, 1},
        {__LINE__, IDC_SHOW_BETA2, [&s] { return int(s.showBand[5].load()); }, 1},
        {__LINE__, IDC_SHOW_GAMMA1, [&s] { return int(s.showBand[6].load()); }, 1},
        {__LINE__, IDC_SHOW_GAMMA2, [&s] { return int(s.showBand[7].load()); }, 1},
        {__LINE__, IDC_SHOW_SINKING, [&s] { return int(s.showSinking.load()); }, 0},
        {__LINE__, IDC_CHART_BIN_AVERAGE, [&s] { return int(s.chartBinAverage.load()); }, 0},
        {__LINE__, IDC_SHOW_DISTRACTION, [&s] { return int(s.showDistraction.load()); }, 1},
        {__LINE__, IDC_SHOW_LEVEL, [&s] { return int(s.showLevel.load()); }, 1},
        {__LINE__, IDC_SCALE_200, [&s] { return s.levelScale.load(); }, 2},
        {__LINE__, IDC_TIMER_ON, [&s] { return int(s.timerOn.load()); }, 1},
        {__LINE__, IDC_STOP_RULE_ON, [&s] { return int(s.stopRuleOn.load()); }, 1},
        {__LINE__, IDC_SKIP_FIRST_30, [&s] { return int(s.skipFirst30.load()); }, 1},
        {__LINE__, IDC_PEAK_SOUND, [&s] { return int(s.peakSoundOn.load()); }, 1},
        {__LINE__, IDC_CONNECT_SOUND, [&s] { return int(s.connectSoundOn.load()); }, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        click(r.id);
        EXPECT_EQ(r.field(), r.after);
    }
    // A radio command whose button is not checked changes nothing.
    w.command(IDC_THRESHOLD_90);
    EXPECT_EQ(state_->threshold, 100);
}

// The two ways in differ: a click has already changed the box when the handler runs, a menu item
// or key has not. A handler that toggled the box in both cases would undo the click, and one that
// never did would leave the box behind the setting.
TEST_F(CommandsTest, ConnectSoundBoxAndSettingNeverDisagree) {
    MainWindow& w = idleWindow();
    for (int round = 0; round < 3; ++round) {
        w.command(IDC_CONNECT_SOUND);  // menu item or key
        EXPECT_EQ(checkedBox(IDC_CONNECT_SOUND), state_->connectSoundOn.load());
        click(IDC_CONNECT_SOUND);
        EXPECT_EQ(checkedBox(IDC_CONNECT_SOUND), state_->connectSoundOn.load());
    }
}

// The box must be on at first, which the ASSERT makes sure of, as the click would otherwise switch
// the sound on. Besides stopping the sound, the handler has to clear the flags that say it is
// playing.
TEST_F(CommandsTest, SwitchingTheThresholdSoundOffSilencesIt) {
    idleWindow();
    state_->soundAudible = true;
    state_->noisePlaying = true;
    ASSERT_TRUE(checkedBox(IDC_THRESHOLD_SOUND));
    click(IDC_THRESHOLD_SOUND);
    EXPECT_FALSE(state_->thresholdSoundOn);
    EXPECT_FALSE(state_->soundAudible);
    EXPECT_FALSE(state_->noisePlaying);
    EXPECT_EQ(sound_.entries(), std::vector<std::string>{"stop-sound"});
}

// Sinking is the one series shown by default, so switching it off leaves none. Five samples give
// the painter something to draw; it then shows Level by itself, and the window must carry that
// over to the setting and the box.
TEST_F(CommandsTest, ChartWithEverySeriesOffTicksTheLevelBox) {
    MainWindow& w = idleWindow();
    state_->showSinking = false;
    state_->sampleIndex = 5;
    w.requestChartRedraw();
    settle();
    EXPECT_TRUE(state_->showLevel);
    EXPECT_TRUE(checkedBox(IDC_SHOW_LEVEL));
}

// An index past kHistoryLimit makes a redraw end the session. The request comes from another
// thread, so the end has to be passed to this one, as Stop is. It runs the same release as Stop
// with the same wait, but writes no assessment.
TEST_F(CommandsTest, AFullHistoryEndsTheSessionOnceAndLaterDrawingsShowIt) {
    MainWindow& w = idleWindow();
    w.command(IDC_START);
    // Clears the counts of the Start above, so that the single stop and uninit expected below
    // belong to the end of the session.
    qmx_->reset();
    sound_.clear();
    state_->idle = false;  // the session counts seconds
    state_->sampleIndex = kHistoryLimit + 1;
    state_->algoRunning = true;
    state_->algoInited = true;
    state_->soundAudible = true;
    state_->showLevel = true;
    for (int k = 1; k <= kHistoryLimit + 1; ++k) setHistory(state_->level200History, k, 100);
    std::thread([&w] { w.requestChartRedraw(); }).join();
    EXPECT_EQ(stops(), 0) << "nothing happens on the drawing thread";
    settle();
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(qmx_->calls("uninit"), 1);
    EXPECT_GE(clock_.sleptMs(), 900);
    EXPECT_EQ(headset_.readerStops(), 1);
    EXPECT_EQ(headset_.releases(), 1);
    EXPECT_FALSE(state_->soundAudible);
    EXPECT_EQ(sound_.entries(), std::vector<std::string>{"stop-sound"});
    EXPECT_NE(statusPixel(), kWhite) << "the stop picture";
    EXPECT_TRUE(text(IDC_ADVICE).isEmpty()) << "no assessment";

    // A resize or a series box draws again: the session's chart is shown, nothing ends twice.
    const int sleptBefore = clock_.sleptMs();
    w.resize(w.width() + 10, w.height());
    w.requestChartRedraw();
    settle();
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(qmx_->calls("uninit"), 1);
    // An unchanged sum of waits shows that the later drawings did not go through the end of the
    // session again.
    EXPECT_EQ(clock_.sleptMs(), sleptBefore);
    const QImage canvas = w.canvasImage();
    int levelPixels = 0;
    // A level of 100 lies at y 374 on the 0-200 scale. The scale's own mark runs along the same
    // row but is grey, so just the pixels in the line's colour count. The mask drops the alpha
    // byte, and the range of x stays inside the plot.
    for (int x = 31; x < canvas.width() - 30; ++x) levelPixels += (canvas.pixel(x, 374) & 0xFFFFFF) == 0x800080 ? 1 : 0;
    EXPECT_GT(levelPixels, 100) << "the level line of the whole session";
}

TEST_F(CommandsTest, PracticeJournalOpensFromTheFileMenuAndTheKeyJ) {
    MainWindow& w = idleWindow();
    // Visible windows are counted, not existing ones, because a closed journal may remain a child
    // of the main window.
    auto journalWindows = [&w] {
        int shown = 0;
        for (JournalWindow* journal : w.findChildren<JournalWindow*>()) shown += journal->isVisible() ? 1 : 0;
        return shown;
    };
    QAction* item = nullptr;
    for (QAction* menu : w.menuBar()->actions()) {
        if (menu->text() != QStringLiteral("&File")) continue;
        for (QAction* a : menu->menu()->actions()) {
            // Compared by its beginning, since the item's text may go on with the key after a tab.
            if (a->text().startsWith(QStringLiteral("Practice &journal..."))) item = a;
        }
    }
    ASSERT_NE(item, nullptr) << "the File menu has the item";
    item->trigger();
    settle();
    EXPECT_EQ(journalWindows(), 1);
    for (JournalWindow* journal : w.findChildren<JournalWindow*>()) journal->close();
    settle();
    EXPECT_EQ(journalWindows(), 0);
    EXPECT_TRUE(w.shortcut(QStringLiteral("j"), Qt::NoModifier));
    settle();
    EXPECT_EQ(journalWindows(), 1) << "the key opens it again";
    for (JournalWindow* journal : w.findChildren<JournalWindow*>()) journal->close();
}

// The fixture notes the widget over which the headset window would open instead of showing one.
// One entry after the menu item proves both the call and its parent; two at the end mean that 'h'
// opened it again and 'H' did not.
TEST_F(CommandsTest, TheHeadsetWindowOpensFromTheActionsMenuAndTheKeyH) {
    MainWindow& w = idleWindow();
    QAction* item = nullptr;
    for (QAction* menu : w.menuBar()->actions()) {
        if (menu->text() != QStringLiteral("The &actions")) continue;
        for (QAction* a : menu->menu()->actions()) {
            if (a->text() == QStringLiteral("&Headset...\th")) item = a;
        }
    }
    ASSERT_NE(item, nullptr) << "\"The actions\" has the item";
    item->trigger();
    settle();
    EXPECT_EQ(headsetWindowOpenedOver_, std::vector<QWidget*>{&w});
    EXPECT_TRUE(w.shortcut(QStringLiteral("h"), Qt::NoModifier));
    EXPECT_FALSE(w.shortcut(QStringLiteral("H"), Qt::NoModifier)) << "keys are case-sensitive";
    EXPECT_EQ(headsetWindowOpenedOver_.size(), 2u);
}

// The fixture's opener records the path, so no file browser starts. The folder must exist by then,
// as a browser could not show it otherwise.
TEST_F(CommandsTest, OpenScreenshotFolderShowsTheFolderInTheFileBrowser) {
    MainWindow& w = idleWindow();
    w.command(IDM_OPEN_SCREENSHOTS);
    EXPECT_EQ(openedFolder_, QDir::current().absoluteFilePath(QStringLiteral("screenshots")));
    EXPECT_TRUE(QFileInfo(openedFolder_).isDir());
}

TEST_F(CommandsTest, OpenScreenshotFolderRunsXdgOpenOnTheFolder) {
    // Put in place before the command, so that the window's own opener finds this program and not
    // the desktop's, and kept alive until its arguments have been read.
    FakeXdgOpen xdgOpen;
    ProgramOptions noHeadset = options();  // the window's own folder opener
    noHeadset.connector = nullptr;
    noHeadset.headset = nullptr;
    program_ = std::make_unique<Program>(noHeadset);
    window().command(IDM_OPEN_SCREENSHOTS);
    // xdg-open runs as a process of its own, so the test waits for it. An empty result means that
    // it never ran, which the ASSERT reports before the arguments are used.
    const auto arguments = xdgOpen.waitForArguments();
    ASSERT_TRUE(arguments.has_value()) << "xdg-open did not run";
    EXPECT_EQ(*arguments, QStringList{QDir::current().absoluteFilePath(QStringLiteral("screenshots"))});
}

}  // namespace
}  // namespace stillpoint::shell_test
