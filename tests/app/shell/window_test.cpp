// The main window: every control's number, kind, text, place and radio group, the layout, the
// settings applied to the controls and written back, the requests of other threads and the keys.
#include <map>
#include <set>
#include <thread>

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "control_ids.h"
#include "control_table.h"
#include "wait_until.h"
#include "window_fixture.h"

namespace stillpoint::shell_test {
namespace {

// Returns the caption whichever property holds it. The QAbstractButton cast covers push buttons,
// radio buttons and check boxes alike. A null pointer fails all three casts and gives the fallback
// text, so a comparison with a missing control fails with a readable message and does not crash.
QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return QStringLiteral("<no text>");
}

// An id without a control, or with a control that is not a button, counts as unchecked. A true
// result therefore also shows that the button exists, while a false one does not.
bool checked(MainWindow& w, int id) {
    auto* b = qobject_cast<QAbstractButton*>(w.control(id));
    return b != nullptr && b->isChecked();
}

class WindowTest : public WindowFixture {};

// Compares each entry of controlTable() with the widget that the window made for it, then checks
// the state of the window before the first command.
TEST_F(WindowTest, EveryControlHasItsKindTextPlaceAndColours) {
    MainWindow& w = makeWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Stillpoint, ver. 30.03.2024"));
    EXPECT_EQ(w.algoBinding(), AlgoBinding::Bound);
    // makeWindow() has already shown the window and processed its events, so these are the sizes
    // the layout worked with. Expected places are computed from them and do not assume a fixed
    // window size.
    const int width = w.clientArea()->width();
    const int height = w.clientArea()->height();
    // The controls whose place is not taken from the table. With a client area 700 high, for
    // example, the status line is expected at y = 662 and the advice line at y = 634.
    const std::map<int, QRect> laidOut = {
        {IDC_START, {10, 10, 100, 28}},
        {IDC_PAUSE, {10, 48, 100, 28}},
        {IDC_STOP, {10, 86, 100, 28}},
        {IDC_TITLE, {width - 390, height - 38, 390, 20}},
        {IDC_START_CLOCK, {width - 650, height - 38, 140, 20}},
        {IDC_WINDOW_100S, {1263, 250, 65, 20}},
        {IDC_STATUS, {10, height - 38, 400, 20}},
        {IDC_ADVICE, {10, height - 66, 1350, 20}},
    };
    for (const ControlDef& def : controlTable()) {
        // Adds the id to every failure message of this pass, since the checks below are the same
        // for all controls.
        SCOPED_TRACE(def.id);
        QWidget* c = w.control(def.id);
        // An ASSERT, because the pointer is dereferenced from here on.
        ASSERT_NE(c, nullptr);
        // Radio buttons sit in the panel of their group, every other control on the client area.
        if (def.kind == ControlKind::RadioButton) {
            // Two steps up: the button's parent is the panel of its group, and the panel's parent
            // is the client area.
            EXPECT_EQ(c->parentWidget()->parentWidget(), w.clientArea());
        } else {
            EXPECT_EQ(c->parentWidget(), w.clientArea());
        }
        // Asks whether the control would show whenever the window does, so the result does not
        // depend on the window really being on screen.
        EXPECT_TRUE(c->isVisibleTo(&w));
        EXPECT_EQ(textOf(c), QString::fromUtf8(def.text));
        switch (def.kind) {
            case ControlKind::PushButton: EXPECT_NE(qobject_cast<QPushButton*>(c), nullptr); break;
            case ControlKind::GroupBox: EXPECT_NE(qobject_cast<QGroupBox*>(c), nullptr); break;
            case ControlKind::RadioButton: EXPECT_NE(qobject_cast<QRadioButton*>(c), nullptr); break;
            case ControlKind::CheckBox: EXPECT_NE(qobject_cast<QCheckBox*>(c), nullptr); break;
            case ControlKind::Text: EXPECT_NE(qobject_cast<QLabel*>(c), nullptr); break;
        }
        auto place = laidOut.find(def.id);
        // The table's coordinates count from the client area's corner, also for radio buttons,
        // whose own geometry() is relative to their panel. That is why the place is taken from
        // controlRect().
        EXPECT_EQ(w.controlRect(def.id), place != laidOut.end() ? place->second : QRect(def.x, def.y, def.w, def.h));
        if (def.kind != ControlKind::PushButton && def.kind != ControlKind::GroupBox) {
            EXPECT_TRUE(c->autoFillBackground());
            // Reads the colour through the role the widget itself paints its background with, as
            // that role can differ between widget classes. Without autoFillBackground the palette
            // colour would not be filled in by Qt.
            EXPECT_EQ(c->palette().color(c->backgroundRole()), QColor(Qt::white));
        }
        if (auto* l = qobject_cast<QLabel*>(c)) {
            // The flag test gives a QFlags value; bool() turns it into something that can be
            // compared with the table's field. A label that is not marked right-aligned must not
            // carry the flag.
            EXPECT_EQ(bool(l->alignment() & Qt::AlignRight), def.rightAligned);
        }
    }
    EXPECT_EQ(w.control(IDC_INTERFERENCE)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Ids outside the table have to give a null pointer, not some neighbouring control; posted
    // requests for 265 and 0 in a later test build on this.
    for (int absent : {265, 267, 268, 0}) EXPECT_EQ(w.control(absent), nullptr) << absent;
    EXPECT_EQ(textOf(w.control(IDC_STATUS)), QStringLiteral("Please wear and turn on headset before pressing 'Start'"));
    EXPECT_TRUE(w.control(IDC_START)->isEnabled());
    EXPECT_FALSE(w.control(IDC_PAUSE)->isEnabled());
    EXPECT_FALSE(w.control(IDC_STOP)->isEnabled());
}

// Takes the members from the control table, so a radio button added there to a listed group is
// covered by the tests without a change here.
std::vector<int> radioGroupMembers(RadioGroup group) {
    std::vector<int> members;
    for (const ControlDef& def : controlTable()) {
        if (def.kind == ControlKind::RadioButton && def.group == group) members.push_back(def.id);
    }
    return members;
}

// The tests below see just the groups in this list. A new group has to be added here, and the
// panel count of 7 in the accessibility test has to rise with it.
const RadioGroup kRadioGroups[] = {RadioGroup::Threshold, RadioGroup::SoundCondition, RadioGroup::SoundKind,
                                   RadioGroup::Averaging, RadioGroup::Timer,          RadioGroup::StopLevel,
                                   RadioGroup::StopWindow};

// Clicks each radio button in turn. After each click the clicked one must be the single checked
// member of its group, and the buttons of the other six groups must be as they were.
TEST_F(WindowTest, RadioButtonsAreExclusiveWithinTheirGroupOnly) {
    MainWindow& w = makeWindow();
    for (RadioGroup g : kRadioGroups) {
        for (int id : radioGroupMembers(g)) {
            SCOPED_TRACE(id);
            // The checked button of every other group before the click.
            std::map<int, bool> others;
            for (RadioGroup o : kRadioGroups) {
                if (o == g) continue;
                for (int m : radioGroupMembers(o)) others[m] = checked(w, m);
            }
            // click() takes the same path as a user's click, signals included, so the window's own
            // handlers run too and could disturb another group.
            qobject_cast<QAbstractButton*>(w.control(id))->click();
            for (int m : radioGroupMembers(g)) EXPECT_EQ(checked(w, m), m == id) << m;
            for (const auto& [m, was] : others) EXPECT_EQ(checked(w, m), was) << m;
        }
    }
}

TEST_F(WindowTest, AssistiveTechnologySeesRadioButtonsInSevenNamedGroups) {
    MainWindow& w = makeWindow();
    std::set<QWidget*> panels;
    for (RadioGroup g : kRadioGroups) {
        QWidget* panel = nullptr;
        for (int id : radioGroupMembers(g)) {
            SCOPED_TRACE(id);
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w.control(id));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->role(), QAccessible::RadioButton);
            ASSERT_NE(button->parent(), nullptr);
            EXPECT_EQ(button->parent()->text(QAccessible::Name), QString::fromUtf8(radioGroupName(g)));
            // The first button of the group fixes the panel; the others are compared with it.
            if (panel == nullptr) panel = w.control(id)->parentWidget();
            EXPECT_EQ(w.control(id)->parentWidget(), panel) << "one panel per group";
        }
        panels.insert(panel);
    }
    // The set drops duplicates, so two groups sharing one panel would bring the count down to 6.
    EXPECT_EQ(panels.size(), 7u);
    // Check boxes on a group's frame stay reachable above the panels.
    for (int id : {IDC_THRESHOLD_SOUND, IDC_TIMER_ON}) {
        SCOPED_TRACE(id);
        const QRect r = w.controlRect(id);
        // childAt() returns the topmost child at that point. Were a panel stacked above the check
        // box, the panel would come back here, and it would also receive the mouse clicks meant
        // for the box.
        EXPECT_EQ(w.clientArea()->childAt(r.center()), w.control(id));
    }
}

TEST_F(WindowTest, LayoutFollowsTheBottomAndRightEdges) {
    MainWindow& w = makeWindow();
    w.resize(1200, 500);
    // Lets the resize reach the client area and its layout before the sizes are read.
    QCoreApplication::processEvents();
    const int width = w.clientArea()->width();
    const int height = w.clientArea()->height();
    // geometry() is relative to the parent widget, so it can stand for the place here because
    // these controls are direct children of the client area.
    EXPECT_EQ(w.control(IDC_STATUS)->geometry(), QRect(10, height - 38, 400, 20));
    EXPECT_EQ(w.control(IDC_ADVICE)->geometry(), QRect(10, height - 66, 1350, 20));
    // Anchored to the right edge: in a client area 1200 wide the title starts at x = 810 and the
    // start clock at x = 550. The advice line keeps its 1350 pixels and runs past the edge.
    EXPECT_EQ(w.control(IDC_TITLE)->geometry(), QRect(width - 390, height - 38, 390, 20));
    EXPECT_EQ(w.control(IDC_START_CLOCK)->geometry(), QRect(width - 650, height - 38, 140, 20));
    EXPECT_EQ(w.control(IDC_WINDOW_100S)->geometry(), QRect(1263, 250, 65, 20));
    EXPECT_EQ(w.controlRect(IDC_THRESHOLD_40), QRect(150, 40, 45, 28));
}

struct SettingsRow {
    // Goes into the failure trace, so that a failure inside the loop points back to its row.
    int line;
    const char* file;      // nullptr: no settings file
    std::vector<int> on;   // boxes and radio buttons that must be checked
    std::vector<int> off;  // boxes that must not be
    // The values ProgramState must hold after loading, in the program's units: the row with
    // IDC_TIMER_2 checked expects 120 seconds, the one with IDC_TIMER_60 expects 3600.
    int threshold, timerSeconds, stopWindow, stopLevel, levelScale;
    // A prefix, because a row may pin down just part of the result: the row with file "9" checks
    // that its first code was replaced by '4', the code for threshold 60, and leaves the rest
    // open.
    const char* savedPrefix;  // what the file starts with after the window closed
};

// Each row is a full round trip: file to state and controls, then back to the file when the
// program is destroyed. Nothing is clicked in between, so a valid first line must come back
// unchanged.
TEST_F(WindowTest, SettingsAreAppliedToFieldsAndControlsAndWrittenBack) {
    const SettingsRow rows[] = {
        {.line = __LINE__,
         .file = nullptr,
         .on = {IDC_THRESHOLD_55, IDC_SOUND_EXCEEDED, IDC_SOUND_TONE, IDC_WINDOW_100S, IDC_SHOW_SINKING,
                IDC_CHART_BIN_AVERAGE, IDC_TIMER_2, IDC_STOP_WINDOW_60, IDC_STOP_LEVEL_45, IDC_SCALE_200,
                IDC_THRESHOLD_SOUND, IDC_AVERAGING_4S},
         .off = {IDC_CONNECT_SOUND, IDC_SHOW_DELTA, IDC_SHOW_LEVEL, IDC_SHOW_DISTRACTION, IDC_TIMER_ON,
                 IDC_STOP_RULE_ON, IDC_SKIP_FIRST_30, IDC_PEAK_SOUND},
         .threshold = 55,
         .timerSeconds = 120,
         .stopWindow = 60,
         .stopLevel = 45,
         .levelScale = 1,
         .savedPrefix = "300101100000000023100000110000"},
        // One code "9": replacements at 0, 16, 17 and 18; every on/off position beyond the line is on.
        {.line = __LINE__,
         .file = "9",
         .on = {IDC_THRESHOLD_60, IDC_SOUND_NOT_REACHED, IDC_SOUND_NOISE, IDC_TIMER_5, IDC_STOP_WINDOW_60,
                IDC_STOP_LEVEL_50, IDC_SCALE_200, IDC_AVERAGING_4S, IDC_CONNECT_SOUND, IDC_SHOW_GAMMA2, IDC_TIMER_ON,
                IDC_STOP_RULE_ON, IDC_SHOW_LEVEL, IDC_PEAK_SOUND},
         .off = {IDC_THRESHOLD_55, IDC_AVERAGING_1S},
         .threshold = 60,
         .timerSeconds = 300,
         .stopWindow = 60,
         .stopLevel = 50,
         .levelScale = 1,
         .savedPrefix = "4"},
        // The eight curve boxes alternate, so a box wired to a neighbouring band shows.
        {.line = __LINE__,
         .file = "300101110101010023100000110000",
         .on = {IDC_SHOW_DELTA, IDC_SHOW_ALPHA1, IDC_SHOW_BETA1, IDC_SHOW_GAMMA1},
         .off = {IDC_SHOW_THETA, IDC_SHOW_ALPHA2, IDC_SHOW_BETA2, IDC_SHOW_GAMMA2},
         .threshold = 55,
         .timerSeconds = 120,
         .stopWindow = 60,
         .stopLevel = 45,
         .levelScale = 1,
         .savedPrefix = "300101110101010023100000110000"},
        {.line = __LINE__,
         .file = "300101101010101023100000110000",
         .on = {IDC_SHOW_THETA, IDC_SHOW_ALPHA2, IDC_SHOW_BETA2, IDC_SHOW_GAMMA2},
         .off = {IDC_SHOW_DELTA, IDC_SHOW_ALPHA1, IDC_SHOW_BETA1, IDC_SHOW_GAMMA1},
         .threshold = 55,
         .timerSeconds = 120,
         .stopWindow = 60,
         .stopLevel = 45,
         .levelScale = 1,
         .savedPrefix = "300101101010101023100000110000"},
        {.line = __LINE__,
         .file = "811101111111111194811011211111\nsecond line",
         .on = {IDC_THRESHOLD_100, IDC_TIMER_60, IDC_STOP_WINDOW_120, IDC_STOP_LEVEL_80, IDC_AVERAGING_1S},
         .off = {IDC_SCALE_200},
         .threshold = 100,
         .timerSeconds = 3600,
         .stopWindow = 120,
         .stopLevel = 80,
         .levelScale = 2,
         .savedPrefix = "811101111111111194811011211111"},
    };
    for (const SettingsRow& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        // The program of the row before wrote this file when it ended. Removing it lets a null
        // `file` mean "no settings file" wherever the row stands in the list.
        QFile::remove(QStringLiteral("eeg.cfg"));
        if (r.file != nullptr) writeSettings(r.file);
        // Gives the row fresh defaults. This has to come before makeWindow(), which hands the raw
        // pointer to the program, and after the previous program is gone, as that one held a
        // pointer to the old state.
        state_ = std::make_unique<ProgramState>();
        MainWindow& w = makeWindow();
        for (int id : r.on) EXPECT_TRUE(checked(w, id)) << id;
        for (int id : r.off) EXPECT_FALSE(checked(w, id)) << id;
        EXPECT_EQ(state_->threshold, r.threshold);
        EXPECT_EQ(state_->timerSeconds, r.timerSeconds);
        EXPECT_EQ(state_->stopWindowSeconds, r.stopWindow);
        EXPECT_EQ(state_->stopLevel, r.stopLevel);
        EXPECT_EQ(state_->levelScale, r.levelScale);
        // Destroying the program writes the settings, so the file is read after this. The
        // reference `w` is invalid from here on.
        program_.reset();
        const std::string saved = readSettings();
        // The saved line has 30 codes whatever was read: the single "9" is filled up, and the
        // "second line" of the last row is dropped.
        EXPECT_EQ(saved.size(), 30u);
        // Searching backwards from position 0 can match at 0 or not at all, which makes this a
        // "starts with" test.
        EXPECT_EQ(saved.rfind(r.savedPrefix, 0), 0u) << saved;
    }
}

TEST_F(WindowTest, ChangedSettingIsWhatTheFileHoldsAfterClosing) {
    MainWindow& w = makeWindow();
    qobject_cast<QAbstractButton*>(w.control(IDC_THRESHOLD_90))->click();
    qobject_cast<QAbstractButton*>(w.control(IDC_TIMER_ON))->click();
    w.close();
    w.shutdown();  // as the program waits for the release once its event loop has ended
    const std::string saved = readSettings();
    // Guards the indexing below; a missing file would read as the shorter text "<missing>".
    ASSERT_EQ(saved.size(), 30u);
    // Position 0 holds the threshold code, '3' for the default 55 and '7' for 90. Position 15 is
    // the timer switch, '0' by default.
    EXPECT_EQ(saved[0], '7');
    EXPECT_EQ(saved[15], '1');
}

TEST_F(WindowTest, ChangedSettingIsOnDiskAtOnce) {
    makeWindow();
    qobject_cast<QAbstractButton*>(window().control(IDC_THRESHOLD_90))->click();
    // Compared with the default line, the two clicks change position 0 from '3' to '7' and
    // position 13 from '0' to '1'. The wait compares the whole line, so a file caught after just
    // the first click does not pass.
    qobject_cast<QAbstractButton*>(window().control(IDC_SHOW_GAMMA1))->click();
    // Written by the settings writer's thread, without waiting for the window to close.
    EXPECT_TRUE(test_support::waitUntil([this] { return readSettings() == "700101100000010023100000110000"; },
                                        std::chrono::seconds(10), std::chrono::milliseconds(2)))
        << readSettings();
}

TEST_F(WindowTest, EveryStatusMessageIsReadableInFull) {
    MainWindow& w = makeWindow();
    auto* status = qobject_cast<QLabel*>(w.control(IDC_STATUS));
    for (const char* message :
         {"No headset found",
          "No headset found: no permission to open /dev/ttyUSB0; add yourself to the group 'dialout' and log in again",
          "No clean signal from the headset. Adjust the headset and press Start."}) {
        SCOPED_TRACE(message);
        w.postSetText(IDC_STATUS, message);
        settle();
        const QString text = QString::fromUtf8(message);
        const QRect place = w.controlRect(IDC_STATUS);
        // Measured with the label's own font, so the needed width follows the font of the machine
        // running the test.
        EXPECT_GE(place.width(), status->fontMetrics().horizontalAdvance(text)) << "no part of it is cut off";
        EXPECT_LE(place.right(), w.clientArea()->width());
        EXPECT_GE(place.left(), 0);
        EXPECT_EQ(place.bottom(), w.clientArea()->height() - 38 + 19) << "it stays on the bottom line";
    }
    // Follows the long messages on purpose: the label has to return to its normal width of 400.
    w.postSetText(IDC_STATUS, "Checking port COM1");
    settle();
    EXPECT_EQ(w.controlRect(IDC_STATUS), QRect(10, w.clientArea()->height() - 38, 400, 20)) << "short texts: as before";
}

// A library that loads but lacks part of what is needed differs from one that is missing: the
// window comes up without controls, Start reaches no connector, and closing leaves the settings
// file as it was.
TEST_F(WindowTest, LibraryWithoutDataStreamGivesAWindowWithoutControlsAndKeepsTheSettings) {
    writeSettings("711101111111111191481110121111");
    MainWindow& w = makeWindow(FAKE_QMX_PARTIAL);
    EXPECT_EQ(w.algoBinding(), AlgoBinding::NotBound);
    EXPECT_FALSE(w.hasControls());
    EXPECT_EQ(state_->algoEntry.initFn.load(), nullptr);
    // Calls the command directly, since there is no button to click.
    w.command(IDC_START);
    EXPECT_EQ(connector_.calls(), 0);
    // The comparison has to wait until the program is gone, because closing is when settings would
    // be written back.
    program_.reset();
    EXPECT_EQ(readSettings(), "711101111111111191481110121111");
}

TEST_F(WindowTest, MissingLibraryKeepsTheControlsAndStartSaysSo) {
    // The folder "nowhere" is not created in the temporary directory, so the only candidate path
    // leads to no file.
    MainWindow& w = makeWindow(dir_.file("nowhere/libQmxCalcDll.so"));
    EXPECT_EQ(w.algoBinding(), AlgoBinding::NotFound);
    ASSERT_TRUE(w.hasControls());
    w.command(IDC_START);
    settle();
    EXPECT_EQ(connector_.calls(), 0);
    EXPECT_TRUE(textOf(w.control(IDC_STATUS)).contains(QStringLiteral("missing")));
}

TEST_F(WindowTest, RequestsFromAnotherThreadArriveInOrder) {
    MainWindow& w = makeWindow();
    constexpr int kCount = 400;
    std::thread poster([&w] {
        for (int i = 1; i <= kCount; ++i) {
            w.postSetText(IDC_STATUS, std::to_string(i));
            // Odd numbers enable and even ones disable, so the final pass, 400, leaves the control
            // disabled.
            w.postEnableControl(IDC_PAUSE, i % 2 == 1);
            w.postSetText(IDC_ADVICE, "a & b");
            // Requests for ids without a control must be passed over without holding up the ones
            // queued behind them.
            w.postSetText(265, "no such control");
            w.postEnableControl(0, false);
        }
        w.postSetText(IDC_STATUS, "last");
    });
    // This is the UI thread, and it is blocked here, so the post functions must not wait for it: a
    // post that did would hang the test. After the join all requests are queued and none has run.
    poster.join();
    EXPECT_EQ(textOf(w.control(IDC_STATUS)), QStringLiteral("Please wear and turn on headset before pressing 'Start'"))
        << "nothing happens before the UI thread runs the requests";
    settle();
    EXPECT_EQ(textOf(w.control(IDC_STATUS)), QStringLiteral("last"));
    EXPECT_FALSE(w.control(IDC_PAUSE)->isEnabled()) << "the last enable request (400: off) wins";
    EXPECT_EQ(textOf(w.control(IDC_ADVICE)), QStringLiteral("a & b")) << "an ampersand is shown as it is";
}

TEST_F(WindowTest, QueueKeepsTheOrderOfCallsFromManyThreads) {
    MainWindow& w = makeWindow();
    UiThreadQueue queue(&w);
    // One list per submitting thread. The calls run in drain() on this thread after both joins, so
    // the lists need no lock.
    std::vector<int> seen[2];
    std::thread a([&] {
        // `i` is captured by value because the call runs long after the loop has moved on.
        for (int i = 0; i < 500; ++i) queue.submit([&seen, i] { seen[0].push_back(i); });
    });
    std::thread b([&] {
        for (int i = 0; i < 500; ++i) queue.submit([&seen, i] { seen[1].push_back(i); });
    });
    a.join();
    b.join();
    queue.drain();
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 500u);
        // Each thread submits 0 to 499 in rising order, so a sorted list of 500 means its order
        // was kept. How the two threads' calls interleave is left open.
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST_F(WindowTest, QueueMergesARedrawIntoOneStillWaiting) {
    MainWindow& w = makeWindow();
    UiThreadQueue queue(&w);
    using Kind = UiThreadQueue::Kind;
    std::vector<std::string> ran;
    // Makes a call that records its name when it runs, so `ran` shows both which requests survived
    // merging and their order.
    auto call = [&ran](const char* name) { return [&ran, name] { ran.emplace_back(name); }; };
    std::thread other([&] {
        queue.submit(call("redraw 1"), Kind::Redraw);
        queue.submit(call("text"));
        queue.submit(call("redraw 2"), Kind::Redraw);  // redraw 1 still waits: merged
        queue.submit(call("full"), Kind::FullRedraw);
        queue.submit(call("redraw 3"), Kind::Redraw);  // after a full redraw: kept
        queue.submit(call("redraw 4"), Kind::Redraw);
        queue.submit(call("full 2"), Kind::FullRedraw);  // never merged
        queue.submit(call("full 3"), Kind::FullRedraw);
    });
    other.join();
    settle();  // one queued wake-up carries out everything
    // Of eight requests six run. Redraw 2 merges into redraw 1 although a text request lies
    // between, and redraw 4 into redraw 3; the earlier one runs, at its own place. Redraw 3 does
    // not merge back across the full redraw.
    EXPECT_EQ(ran, (std::vector<std::string>{"redraw 1", "text", "full", "redraw 3", "full 2", "full 3"}));

    // Once the queue has run, the next redraw is carried out again, woken on its own.
    ran.clear();
    std::thread later([&] { queue.submit(call("redraw 5"), Kind::Redraw); });
    later.join();
    settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"redraw 5"}));
}

TEST_F(WindowTest, ShortcutsAreCaseSensitiveCharacters) {
    MainWindow& w = makeWindow();
    connector_.succeed = false;  // each Start ends at once, so the next can start again
    QWidget* client = w.clientArea();
    // sendEvent() delivers the key before it returns, so its effect can be checked on the next
    // line, and the event may live on the stack. The text is passed separately from the key code
    // because the shortcuts go by the character.
    auto type = [client](Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(client, &press);
    };
    type(Qt::Key_S, QStringLiteral("S"), Qt::ShiftModifier);
    type(Qt::Key_P, QStringLiteral("P"), Qt::ShiftModifier);
    type(Qt::Key_T, QStringLiteral("T"), Qt::ShiftModifier);
    // With Ctrl held, the S key delivers the control character 0x13 and not "s".
    type(Qt::Key_S, QStringLiteral("\x13"), Qt::ControlModifier);
    type(Qt::Key_N, QStringLiteral("n"), Qt::AltModifier);
    EXPECT_EQ(connector_.calls(), 0);
    EXPECT_FALSE(state_->connectSoundOn);

    type(Qt::Key_N, QStringLiteral("n"));
    EXPECT_TRUE(state_->connectSoundOn);
    EXPECT_TRUE(checked(w, IDC_CONNECT_SOUND));
    type(Qt::Key_S, QStringLiteral("s"));
    // Sessions run inline in this fixture, so the attempt to connect is over when the key press
    // returns.
    EXPECT_EQ(connector_.calls(), 1);
    type(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(connector_.calls(), 2);

    // Stop keys with a session counting: each one runs Stop.
    for (const auto& [key, text] :
         {std::pair{Qt::Key_T, QStringLiteral("t")}, std::pair{Qt::Key_Backspace, QStringLiteral("\b")},
          std::pair{Qt::Key_Escape, QStringLiteral("\x1b")}}) {
        SCOPED_TRACE(text.toStdString());
        // Set anew for every key, so that each one meets a running session whatever the key before
        // it did.
        state_->idle = false;
        // Counted as a difference, so stop calls made earlier in the test do not matter.
        const int before = qmx_->calls("stop");
        type(key, text);
        EXPECT_EQ(qmx_->calls("stop"), before + 1);
    }
    // The same keys sent to a control do nothing: the control ignores them.
    state_->idle = false;
    // The session still counts as running here, so a Stop that got through would raise this
    // number; an unchanged count is not merely the result of being idle.
    const int before = qmx_->calls("stop");
    w.control(IDC_THRESHOLD_40)->setFocus();
    QKeyEvent t(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    QCoreApplication::sendEvent(w.control(IDC_THRESHOLD_40), &t);
    EXPECT_EQ(qmx_->calls("stop"), before);
}

}  // namespace
}  // namespace stillpoint::shell_test
