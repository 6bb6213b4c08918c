// The practice journal of the real program: a whole session through the window and the headset
// simulator ends in the journal with the values the window showed, a program killed in the middle
// of a session leaves it in the journal as interrupted, with its seconds up to the last commit, a
// second program in the folder leaves the first one's session alone, and a display server that
// goes away ends the session as Exit does.
#include <signal.h>
#include <unistd.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "journal_recorder.h"
#include "journal_window.h"
#include "journal_store.h"
#include "session_fixture.h"

namespace stillpoint::e2e_test {
namespace {

namespace fs = std::filesystem;
using journal::EndReason;
using journal::Store;

std::unique_ptr<Store> openJournal() {
    journal::Error error;
    auto store = Store::open(journal::kJournalFileName, Store::Mode::Read, error);
    EXPECT_NE(store, nullptr) << error.message;
    return store;
}

std::string integrityCheck() {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(journal::kJournalFileName, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// The number at the start of a window text such as " 70/100" or "19".
int leadingNumber(const std::string& text) { return std::stoi(std::regex_replace(text, std::regex("^ *"), "")); }

class JournalTest : public SessionFixture {
protected:
    // Destroyed after the window (the fixture's tear-down closes it first).
    std::unique_ptr<journal::JournalRecorder> journal_;
};

TEST_F(JournalTest, AWholeSessionEndsInTheJournalWithTheValuesTheWindowShowed) {
    // The worked example, one second of it repeated, with raw samples.
    const std::string timeline = writeTimeline({{30, "0,50,60,2500,900,3600,1600,700,700,300,200"}});
    startSimulator({"timeline", timeline, "--loop", "--speed", "5"});
    journal_ = std::make_unique<journal::JournalRecorder>(journal::kJournalFileName);
    recorder_ = journal_.get();
    openProgram();
    journal_->attach(window_.get());
    useHundredScale();

    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 8; }, 60));
    click(IDC_PAUSE);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_PAUSE) == "Resume"; }, 10));
    click(IDC_PAUSE);
    ASSERT_TRUE(waitUntil([&] { return text(IDC_PAUSE) == "Pause"; }, 10));
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 12; }, 60));
    const std::size_t beforeStop = windowCalls_.entries().size();
    click(IDC_STOP);
    ASSERT_TRUE(waitForFullChartAfter(beforeStop, 20));
    settle();
    journal_->stop();  // everything queued is on disk

    auto store = openJournal();
    ASSERT_NE(store, nullptr);
    journal::Error error;
    const auto sessions = store->listSessions(error);
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 1U);
    const auto record = store->session(sessions->front().id, error);
    ASSERT_TRUE(record.has_value() && record->end.has_value());
    const journal::SessionEnd& end = *record->end;
    EXPECT_EQ(record->summary.ended, EndReason::Stop);
    EXPECT_EQ(end.sessionSeconds, state_->sessionSeconds.load());
    EXPECT_EQ(record->summary.seconds, state_->sessionSeconds.load());
    EXPECT_EQ(end.meanLevel100, leadingNumber(text(IDC_LEVEL_MEAN)));
    EXPECT_EQ(end.maxLevel100, leadingNumber(text(IDC_LEVEL_MAX)));
    EXPECT_EQ(end.meanDistraction, leadingNumber(text(IDC_DISTRACTION_MEAN)));
    EXPECT_EQ(end.maxSinking, leadingNumber(text(IDC_SINKING_MAX)));
    EXPECT_EQ(end.bandMeanPower[0], leadingNumber(text(IDC_DELTA_POWER)));
    EXPECT_EQ(end.advice, text(IDC_ADVICE));
    EXPECT_EQ(end.status, text(IDC_STATUS));
    std::ifstream settingsFile("eeg.cfg");
    std::string settings;
    std::getline(settingsFile, settings);
    EXPECT_EQ(record->settingsText, settings) << "the settings in force";
    EXPECT_EQ(record->settingsText[24], '2') << "the 0-100 scale";

    const auto seconds = store->seconds(sessions->front().id, error);
    ASSERT_TRUE(seconds.has_value());
    ASSERT_EQ(static_cast<int>(seconds->size()), state_->sessionSeconds.load());
    EXPECT_EQ(seconds->back().values.level100, 70);
    EXPECT_EQ(seconds->back().values.distraction, 19);
    const auto raw = store->rawSamples(sessions->front().id, error);
    ASSERT_TRUE(raw.has_value());
    EXPECT_GT(raw->size(), 512U * 8) << "the raw EEG of the session";
    const auto events = store->events(sessions->front().id, error);
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 2U);
    EXPECT_EQ(events->at(0).kind, journal::EventKind::Pause);
    EXPECT_EQ(events->at(1).kind, journal::EventKind::Resume);
    EXPECT_EQ(integrityCheck(), "ok");
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceAndTheSessionRunsAnyway) {
    {
        std::ofstream foreign(journal::kJournalFileName);
        foreign << "my own notes, not a journal\n";
    }
    startSimulator({"calm", "--speed", "10", "--no-raw"});
    journal_ = std::make_unique<journal::JournalRecorder>(journal::kJournalFileName);
    recorder_ = journal_.get();
    journalWriter_ = &journal_->writer();
    openProgram();
    journal_->attach(tee_.get());  // its report is recorded on the way to the window
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).find("journal") != std::string::npos; }, 20));
    const std::string said = text(IDC_STATUS);

    click(IDC_START);
    ASSERT_TRUE(waitUntil([&] { return state_->sessionSeconds >= 5 && layout() == kRunningLayout; }, 40));
    click(IDC_STOP);
    ASSERT_TRUE(waitUntil([&] { return layout() == kIdleLayout && state_->connectionId == -1; }, 20));
    EXPECT_EQ(windowCalls_.count(textEntry(IDC_STATUS, said)), 1) << "said once";
    {
        std::ifstream foreign(journal::kJournalFileName);
        std::string line;
        std::getline(foreign, line);
        EXPECT_EQ(line, "my own notes, not a journal") << "the file is left as it was";
    }

    // The journal window offers a new journal; the old file is kept under another name.
    window_->command(IDM_JOURNAL);
    settle();
    auto* journalWindow = window_->findChild<::stillpoint::JournalWindow*>();
    ASSERT_NE(journalWindow, nullptr);
    QPushButton* newJournal = nullptr;
    for (QPushButton* b : journalWindow->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Start a new journal")) newJournal = b;
    }
    ASSERT_NE(newJournal, nullptr);
    ASSERT_TRUE(newJournal->isVisible());
    newJournal->click();
    ASSERT_TRUE(waitUntil([&] { return text(IDC_STATUS).starts_with("A new practice journal was started"); }, 20));
    journal_->stop();
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename().string().starts_with("journal.sqlite3.damaged-")) {
            std::ifstream aside(entry.path());
            std::string line;
            std::getline(aside, line);
            keptAside = line == "my own notes, not a journal";
        }
    }
    EXPECT_TRUE(keptAside) << "the unreadable file is kept under another name";
    EXPECT_EQ(integrityCheck(), "ok") << "the new journal";
}

// The program as a child process, driven by command numbers on its standard input.
const test_support::ChildOptions kProgramByStdin{
    .environment = {"QT_QPA_PLATFORM=offscreen", "STILLPOINT_COMMAND_INPUT=stdin"}, .input = true};

// The sessions of the journal, read afresh.
std::vector<journal::SessionSummary> journalSessions() {
    journal::Error error;
    auto store = Store::open(journal::kJournalFileName, Store::Mode::Read, error);
    if (!store) return {};
    return store->listSessions(error).value_or(std::vector<journal::SessionSummary>{});
}

TEST_F(JournalTest, AProgramKilledInASessionLeavesItInterruptedWithItsSeconds) {
    ChildProcess simulator(HEADSET_SIM_PROGRAM, {.arguments = {"calm", "--no-raw"}});
    ASSERT_TRUE(simulatorReady(simulator));
    ChildProcess program(STILLPOINT_PROGRAM, kProgramByStdin);
    ASSERT_TRUE(program.started());
    program.send(std::to_string(IDC_START));

    // The session shows in the journal within a commit of its first second.
    ASSERT_TRUE(test_support::waitUntil([] { return !journalSessions().empty(); }, std::chrono::seconds(40),
                                        std::chrono::milliseconds(100)))
        << "no session in the journal";
    const auto seen = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(12));  // real pace: about 12 more seconds
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - seen).count();
    program.signal(SIGKILL);
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 128 + SIGKILL);

    // The next start of the program closes the session left open.
    ChildProcess next(STILLPOINT_PROGRAM, kProgramByStdin);
    ASSERT_TRUE(next.started());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    next.send(std::to_string(IDM_EXIT));
    EXPECT_EQ(next.wait(std::chrono::seconds(30)), 0);

    auto store = openJournal();
    ASSERT_NE(store, nullptr);
    journal::Error error;
    const auto sessions = store->listSessions(error);
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->size(), 1U);
    EXPECT_EQ(sessions->front().ended, EndReason::Interrupted);
    // Seconds counted when the program was killed: at least those since the session was first seen.
    EXPECT_GE(sessions->front().seconds, static_cast<int>(ran) - 5) << "at most the last 5 s are lost";
    EXPECT_EQ(integrityCheck(), "ok");
}

// Two programs in one folder: the second neither closes nor touches the first one's session, which
// ends normally and is in the journal once.
TEST_F(JournalTest, ASecondProgramInTheFolderLeavesTheFirstOnesSessionAlone) {
    ChildProcess simulator(HEADSET_SIM_PROGRAM, {.arguments = {"calm", "--no-raw"}});
    ASSERT_TRUE(simulatorReady(simulator));
    ChildProcess first(STILLPOINT_PROGRAM, kProgramByStdin);
    ASSERT_TRUE(first.started());
    first.send(std::to_string(IDC_START));
    ASSERT_TRUE(test_support::waitUntil([] { return !journalSessions().empty(); }, std::chrono::seconds(40),
                                        std::chrono::milliseconds(100)))
        << "no session in the journal";

    ChildProcess second(STILLPOINT_PROGRAM, kProgramByStdin);
    ASSERT_TRUE(second.started());
    std::this_thread::sleep_for(std::chrono::seconds(3));  // its writer has looked at the journal
    second.send(std::to_string(IDM_EXIT));
    EXPECT_EQ(second.wait(std::chrono::seconds(30)), 0);
    auto sessions = journalSessions();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_FALSE(sessions.front().ended.has_value()) << "the first program's session is still being written";

    first.send(std::to_string(IDC_STOP));
    ASSERT_TRUE(test_support::waitUntil(
        [] {
            const auto list = journalSessions();
            return !list.empty() && list.front().ended.has_value();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100)));
    first.send(std::to_string(IDM_EXIT));
    EXPECT_EQ(first.wait(std::chrono::seconds(30)), 0);
    sessions = journalSessions();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_EQ(sessions.front().ended, EndReason::Stop);
    EXPECT_TRUE(sessions.front().meanLevel100.has_value()) << "with its end values";
    EXPECT_EQ(integrityCheck(), "ok");
}

// An X server of the test's own, on a display number nobody uses.
class PrivateXServer {
public:
    PrivateXServer() {
        for (int n = 300 + ::getpid() % 400; n < 1000 && display_.empty(); ++n) {
            const std::string name = std::to_string(n);
            if (fs::exists("/tmp/.X11-unix/X" + name) || fs::exists("/tmp/.X" + name + "-lock")) continue;
            display_ = ":" + name;
            socket_ = "/tmp/.X11-unix/X" + name;
        }
        server_ = std::make_unique<ChildProcess>(
            "Xvfb",
            test_support::ChildOptions{.arguments = {display_, "-nolisten", "tcp", "-screen", "0", "1400x900x24"}});
        ready_ = server_->started() && test_support::waitUntil([&] { return fs::exists(socket_); },
                                                               std::chrono::seconds(20), std::chrono::milliseconds(50));
    }
    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }
    void kill() { server_->signal(SIGKILL); }

private:
    std::string display_;
    std::string socket_;
    std::unique_ptr<ChildProcess> server_;
    bool ready_ = false;
};

// A logout that takes the display server away before any signal: the program shuts down as Exit
// does, the session ends as "exit" with its end values, and the exit status is 0.
TEST_F(JournalTest, TheDisplayServerEndingUnderASessionEndsItAsExit) {
    PrivateXServer x;
    if (!x.ready()) GTEST_SKIP() << "Xvfb did not start";
    ChildProcess simulator(HEADSET_SIM_PROGRAM, {.arguments = {"calm", "--no-raw"}});
    ASSERT_TRUE(simulatorReady(simulator));
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display(),
                                            "WAYLAND_DISPLAY=", "STILLPOINT_COMMAND_INPUT=stdin"};
    // The X keyboard library reads its names with strndup beyond their end (within the X reply):
    // AddressSanitizer's strict string checks would end the program before its window opens.
    if (const char* asan = std::getenv("ASAN_OPTIONS"); asan != nullptr) {
        environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":strict_string_checks=0");
    }
    ChildProcess program(STILLPOINT_PROGRAM, {.environment = environment, .input = true});
    ASSERT_TRUE(program.started());
    program.send(std::to_string(IDC_START));
    ASSERT_TRUE(test_support::waitUntil(
        [] {
            const auto list = journalSessions();
            return !list.empty() && list.front().seconds >= 3;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100)))
        << "no session in the journal";

    x.kill();
    EXPECT_EQ(program.wait(std::chrono::seconds(30)), 0);
    const auto sessions = journalSessions();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_EQ(sessions.front().ended, EndReason::Exit);
    EXPECT_TRUE(sessions.front().meanLevel100.has_value()) << "with its end values";
    EXPECT_TRUE(fs::exists("eeg.cfg")) << "the settings written";
    EXPECT_EQ(integrityCheck(), "ok");
}

}  // namespace
}  // namespace stillpoint::e2e_test
