// The journal window offscreen: the session list, the chart of the selected session drawn by the
// main window's painter with the session's own series boxes, the trend, delete and export, and
// journals that cannot be read or written.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "journal_format.h"
#include "journal_store.h"
#include "journal_window.h"
#include "journal_writer.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace stillpoint::shell_test {
namespace {

using journal::EndReason;
using journal::Store;

// 24 * 60 * 60 * 1000 ms. It is 64 bits wide because 40 days is 3,456,000,000 ms, more than a
// 32-bit int holds.
constexpr std::int64_t kDayMs = 86400000;

// Each test gets its own folder and a journal of four sessions. The window lists them in the
// reverse order of ids, so ids[3] is row 0 and ids[0] is row 3. The member order matters, since
// file is built from dir.
struct JournalWindowTest : ::testing::Test {
    test_support::TempFolder dir{"stillpoint-journal-window"};
    std::filesystem::path file = dir / journal::kJournalFileName;
    std::int64_t now = journal::nowUtcMs();
    std::vector<std::int64_t> ids;  // oldest first

    // A session `daysAgo` days back with `seconds` seconds at a constant level and one end value.
    std::int64_t addSession(Store& store, int daysAgo, int seconds, int level100, std::optional<EndReason> ended,
                            const std::string& settings = "300101100000000023100000110000") {
        // Everything from here to commit() is one transaction: the session, its seconds, a raw
        // block and its end.
        journal::Error e;
        EXPECT_TRUE(store.begin(e));
        journal::SessionStart start;
        // The extra hour keeps a session of today wholly in the past: 600 seconds started 60
        // minutes ago ended 50 minutes ago.
        start.startedUtcMs = now - daysAgo * kDayMs - 3600000;
        start.utcOffsetSeconds = journal::localUtcOffsetSeconds(start.startedUtcMs);
        start.settingsText = settings;
        // A failed insert gives id 0 instead of reading an empty optional.
        const std::int64_t id = store.insertSession(start, e).value_or(0);
        // Counts from 1 up to and including `seconds`, so the last index equals the session's
        // length.
        for (int n = 1; n <= seconds; ++n) {
            journal::SecondValues v;
            v.sampleIndex = n;
            v.hasLevel = true;
            v.level100 = level100;
            // The two scales get different values, so a chart drawn on the wrong one shows at the
            // wrong height: level 50 is 70 on the 0-200 scale.
            v.level200 = level100 + 20;
            v.sinking = 10;
            v.distraction = 20;
            for (auto& r : v.bandRatio) r = 0.3F;
            EXPECT_TRUE(store.insertSecond(id, n, 0, v, e));
        }
        EXPECT_TRUE(store.addSeconds(id, seconds, e));
        // One block of 512 equal samples, whatever the session's length.
        std::vector<std::int16_t> raw(512, 100);
        EXPECT_TRUE(store.insertRawBlock(id, 0, raw.data(), raw.size(), e));
        // With a reason the session gets its end values. Without one only its end time is stored,
        // which the list shows as "Interrupted" with an empty mean level.
        if (ended) {
            journal::SessionEnd end;
            end.reason = *ended;
            end.sessionSeconds = seconds;
            end.sessionClock = seconds;
            end.meanLevel100 = level100;
            end.meanLevel200 = level100 + 20;
            // Whole-number halving: 600 seconds give 300, shown as "5:00".
            end.meditationSeconds = seconds / 2;
            end.status = "Good meditation.";
            // The length in the text tells the sessions apart, so a test can see whose advice the
            // window shows.
            end.advice = "Advice of session " + std::to_string(seconds);
            EXPECT_TRUE(store.finishSession(id, end, start.startedUtcMs + seconds * 1000, e));
        } else {
            EXPECT_TRUE(store.interruptSession(id, start.startedUtcMs + seconds * 1000, e));
        }
        EXPECT_TRUE(store.commit(e)) << e.message;
        ids.push_back(id);
        return id;
    }

    // The ages are chosen for the trend: 40 days lies outside 30 days but inside 90, and the
    // session of yesterday has no mean level to plot. The store is local, so it is gone before a
    // test opens its window.
    void SetUp() override {
        journal::Error e;
        auto store = Store::open(file, Store::Mode::Write, e);
        ASSERT_TRUE(store) << e.message;
        addSession(*store, 40, 300, 40, EndReason::Stop);
        addSession(*store, 2, 120, 50, EndReason::Timer);
        addSession(*store, 1, 90, 50, std::nullopt);  // interrupted: no end values
        addSession(*store, 0, 600, 70, EndReason::StopRule, "300101100000000023100000210000");  // 0-100 scale
    }

    std::unique_ptr<JournalWindow> open() {
        auto window = std::make_unique<JournalWindow>(QString::fromStdString(file.string()));
        // The unique_ptr owns the window; deleting itself on close would destroy it twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1366, 900);
        window->show();
        // Handles the events that showing has queued, so tests meet a window that is laid out and
        // visible.
        QApplication::processEvents();
        return window;
    }
};

// Rows of the chart view holding pixels of a colour.
std::vector<int> rowsWithColour(const QImage& image, const QColor& colour) {
    // Finds horizontal lines: a row counts when more than a quarter of its pixels have exactly
    // this colour, for example at least 201 of 800. Short marks and blended edge pixels are
    // therefore ignored. The sessions here hold constant values, so a series gives one long line.
    // Rows come top to bottom, so front() is the highest.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
        if (count > image.width() / 4) rows.push_back(y);
    }
    return rows;
}

TEST_F(JournalWindowTest, ListsTheSessionsNewestFirstAndShowsTheNewest) {
    auto window = open();
    const JournalSessionModel& model = window->sessions();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.sessions()[0].id, ids[3]);
    EXPECT_EQ(model.sessions()[3].id, ids[0]);
    // Reads the text a user would see in the cell, not the value behind it.
    auto cell = [&](int row, int column) { return model.data(model.index(row, column), Qt::DisplayRole).toString(); };
    const journal::SessionSummary& newest = model.sessions()[0];
    EXPECT_EQ(cell(0, JournalSessionModel::Date).toStdString(),
              journal::localDateText(newest.startedUtcMs, newest.utcOffsetSeconds));
    EXPECT_EQ(cell(0, JournalSessionModel::Start).toStdString(),
              journal::localTimeText(newest.startedUtcMs, newest.utcOffsetSeconds));
    // The 600 seconds of ids[3] as minutes and seconds.
    EXPECT_EQ(cell(0, JournalSessionModel::Duration), "10:00");
    EXPECT_EQ(cell(0, JournalSessionModel::MeanLevel), "70");
    EXPECT_EQ(cell(0, JournalSessionModel::MeditationTime), "5:00");
    EXPECT_EQ(cell(0, JournalSessionModel::Ended), "Stop rule");
    EXPECT_EQ(cell(1, JournalSessionModel::Ended), "Interrupted");
    // The interrupted session has seconds at level 50 but no end values, and the cell stays empty
    // rather than showing 0 or a mean worked out from them.
    EXPECT_EQ(cell(1, JournalSessionModel::MeanLevel), "");
    // Nothing has been selected by the test: opening alone picks the newest session.
    EXPECT_EQ(window->selectedSession(), ids[3]);
    EXPECT_TRUE(window->message().isEmpty()) << window->message().toStdString();
    EXPECT_NE(window->adviceText().indexOf("Advice of session 600"), -1);
    EXPECT_NE(window->statisticsText().indexOf("70/100"), -1) << window->statisticsText().toStdString();
}

TEST_F(JournalWindowTest, SelectingASessionDrawsItsChartWithTheSeriesItWasShownWith) {
    auto window = open();
    ASSERT_TRUE(window->selectSession(ids[1]));  // default settings: sinking on, level off, 0-200 scale
    EXPECT_EQ(window->selectedSession(), ids[1]);
    EXPECT_TRUE(window->seriesBox(ChartSeries::Sinking)->isChecked());
    EXPECT_FALSE(window->seriesBox(ChartSeries::Level)->isChecked());
    EXPECT_FALSE(window->seriesBox(ChartSeries::Delta)->isChecked());

    JournalChartView* chart = window->chartView();
    const QColor level = chartSeriesStyle(ChartSeries::Level).colour;
    const QColor sinking = chartSeriesStyle(ChartSeries::Sinking).colour;
    // grab() paints the view at once, so the result read next belongs to this image.
    QImage image = chart->grab().toImage();
    EXPECT_EQ(chart->lastResult().outcome, ChartOutcome::Drawn);
    EXPECT_EQ(chart->lastResult().chartSpan, 120);
    // The level was recorded, but its box is off, so its colour must not form a line.
    EXPECT_TRUE(rowsWithColour(image, level).empty());
    // Sinking 10 on the 0-200 scale (one pixel a unit): y = 474 - 10, in the view's coordinates.
    const int top = 274 - 14;
    std::vector<int> rows = rowsWithColour(image, sinking);
    ASSERT_FALSE(rows.empty());
    // `top` is 260, so the line belongs at row 464 - 260 = 204 of the image; 203 to 205 pass.
    EXPECT_LE(std::abs(rows.front() - (464 - top)), 1);

    // The level box switches the level series on: level 50 on the 0-200 scale is 70.
    window->seriesBox(ChartSeries::Level)->setChecked(true);
    // The earlier image is a copy and does not follow the box, so the view is grabbed again.
    image = chart->grab().toImage();
    rows = rowsWithColour(image, level);
    ASSERT_FALSE(rows.empty());
    // 474 - 70 - 260 = 144.
    EXPECT_LE(std::abs(rows.front() - (474 - 70 - top)), 1);

    // Another session: its own span and its own settings (0-100 scale: level 70 at y = 474 - 140).
    ASSERT_TRUE(window->selectSession(ids[3]));
    image = chart->grab().toImage();
    EXPECT_EQ(chart->lastResult().chartSpan, 600);
    // The box ticked by hand for ids[1] does not carry over: selecting a session sets the boxes
    // from that session's own settings.
    EXPECT_FALSE(window->seriesBox(ChartSeries::Level)->isChecked());
    window->seriesBox(ChartSeries::Level)->setChecked(true);
    image = chart->grab().toImage();
    rows = rowsWithColour(image, level);
    ASSERT_FALSE(rows.empty());
    // The 0-100 scale takes two pixels a unit, so level 70 is 140 pixels up: 474 - 140 - 260 = 74.
    EXPECT_LE(std::abs(rows.front() - (474 - 140 - top)), 1);
}

TEST_F(JournalWindowTest, DeleteAsksFirstAndRemovesTheSessionFromTheJournal) {
    auto window = open();
    ASSERT_TRUE(window->selectSession(ids[1]));
    QString asked;
    // Stands in for the person answering the question. It keeps the text and says no, so the call
    // must report false and leave all four rows.
    window->setConfirm([&](const QString& question) {
        asked = question;
        return false;
    });
    EXPECT_FALSE(window->deleteSelectedSession());
    EXPECT_NE(asked.indexOf("Delete the session of"), -1);
    EXPECT_EQ(window->sessions().rowCount(), 4);

    window->setConfirm([](const QString&) { return true; });
    EXPECT_TRUE(window->deleteSelectedSession());
    EXPECT_EQ(window->sessions().rowCount(), 3);
    // The list was ids[3], ids[2], ids[1], ids[0]. With row 2 gone, ids[0] moves up into its place
    // and becomes the selection.
    EXPECT_EQ(window->selectedSession(), ids[0]);  // the next one in the list
    journal::Error e;
    // A fresh store reads the file itself, so this proves that the session left the journal and
    // not only the window's list.
    auto store = Store::open(file, Store::Mode::Read, e);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->session(ids[1], e));
    EXPECT_EQ(e.problem, journal::Problem::NoSuchSession);
    EXPECT_EQ(store->listSessions(e)->size(), 3U);
}

TEST_F(JournalWindowTest, TheSessionBeingWrittenCannotBeDeleted) {
    std::int64_t writing = 0;
    {
        // Committing a start with neither finishSession() nor interruptSession() leaves a session
        // that has no end, which is how one in progress looks to the window. The inner scope drops
        // the store before the window opens.
        journal::Error e;
        auto store = Store::open(file, Store::Mode::Write, e);
        ASSERT_TRUE(store->begin(e));
        journal::SessionStart start;
        start.startedUtcMs = now;
        start.settingsText = "300101100000000023100000110000";
        writing = store->insertSession(start, e).value_or(0);
        ASSERT_TRUE(store->commit(e)) << e.message;
    }
    auto window = open();
    ASSERT_TRUE(window->selectSession(writing));
    // It started at `now`, at least an hour after the others, so it is row 0.
    EXPECT_EQ(window->sessions().data(window->sessions().index(0, JournalSessionModel::Ended), Qt::DisplayRole),
              "(being written)");
    // Two guards are checked: the button is disabled, and a direct call is refused even though the
    // question would be answered with yes.
    EXPECT_FALSE(window->findChild<QPushButton*>("deleteSessionButton")->isEnabled());
    window->setConfirm([](const QString&) { return true; });
    EXPECT_FALSE(window->deleteSelectedSession());
    EXPECT_NE(window->message().indexOf("still being written"), -1) << window->message().toStdString();
    journal::Error e;
    // The refusal must hold in the file too, not only in the list.
    EXPECT_TRUE(Store::open(file, Store::Mode::Read, e)->session(writing, e)) << e.message;
    EXPECT_EQ(window->sessions().rowCount(), 5);
}

TEST_F(JournalWindowTest, ExportsTheSelectedSession) {
    auto window = open();
    ASSERT_TRUE(window->selectSession(ids[0]));
    QString suggested;
    const auto csv = dir / "chosen.csv";
    // Takes the place of the file dialog: the second argument is the proposed name, and the
    // returned path is where the export goes.
    window->setChooseFile([&](const QString&, const QString& name, const QString&) {
        suggested = name;
        return QString::fromStdString(csv.string());
    });
    // The argument picks the format: false writes CSV, true writes EDF.
    EXPECT_TRUE(window->exportSelectedSession(false));
    EXPECT_TRUE(suggested.startsWith("session-")) << suggested.toStdString();
    EXPECT_TRUE(suggested.endsWith(".csv"));
    EXPECT_TRUE(std::filesystem::exists(csv));
    const auto edf = dir / "chosen.edf";
    window->setChooseFile(
        [&](const QString&, const QString&, const QString&) { return QString::fromStdString(edf.string()); });
    EXPECT_TRUE(window->exportSelectedSession(true));
    EXPECT_GT(std::filesystem::file_size(edf), 512U);
    // File names and error texts are shown as they are, never as markup.
    auto* message = window->findChild<QLabel*>("journalMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    // The tag is part of a real file name. The export must succeed, and the message must carry the
    // tag letter for letter.
    const auto marked = dir / "<u>underlined.csv";
    window->setChooseFile(
        [&](const QString&, const QString&, const QString&) { return QString::fromStdString(marked.string()); });
    EXPECT_TRUE(window->exportSelectedSession(false));
    EXPECT_NE(window->message().indexOf("<u>underlined.csv"), -1) << window->message().toStdString();
    // The journal is never an export's target, not even when the dialog names it.
    const auto before = std::filesystem::file_size(file);
    window->setChooseFile(
        [&](const QString&, const QString&, const QString&) { return QString::fromStdString(file.string()); });
    EXPECT_FALSE(window->exportSelectedSession(false));
    EXPECT_NE(window->message().indexOf("Not exported"), -1) << window->message().toStdString();
    // An export written over the journal would change its size.
    EXPECT_EQ(std::filesystem::file_size(file), before);
    // A cancelled dialog exports nothing.
    window->setChooseFile([](const QString&, const QString&, const QString&) { return QString(); });
    // An empty path is how the dialog reports a cancel.
    EXPECT_FALSE(window->exportSelectedSession(false));
}

TEST_F(JournalWindowTest, TheTrendCoversEveryDayOfThePeriod) {
    auto window = open();
    EXPECT_EQ(window->trendDays(), 30);
    // Days without practice count as well: four sessions still give 30 points, one a day.
    EXPECT_EQ(window->trendMinutePoints(), 30);
    EXPECT_EQ(window->trendLevelPoints(), 2);  // the days of the sessions with end values; 40 days back is out
    window->setTrendDays(90);
    EXPECT_EQ(window->trendMinutePoints(), 90);
    // The session of 40 days ago now falls inside the period and joins those of 2 and 0 days ago.
    // The interrupted one still adds no level.
    EXPECT_EQ(window->trendLevelPoints(), 3);
    window->setTrendDays(365);
    EXPECT_EQ(window->trendMinutePoints(), 365);
}

TEST_F(JournalWindowTest, AJournalThatCannotBeReadIsNamedAndLeftAlone) {
    // SetUp has already written a journal, so it is removed to get the case of a user who has
    // none.
    std::filesystem::remove(file);
    {
        auto window = open();
        EXPECT_EQ(window->sessions().rowCount(), 0);
        EXPECT_NE(window->message().indexOf("No practice journal yet"), -1) << window->message().toStdString();
        EXPECT_FALSE(window->deleteSelectedSession());
    }
    // Looking at a missing journal must not create one.
    EXPECT_FALSE(std::filesystem::exists(file));

    {
        // The inner scope closes the stream, so all 4096 bytes are on file before the window reads
        // them.
        std::ofstream damaged(file, std::ios::binary);
        damaged << std::string(4096, 'z');
    }
    auto window = open();
    EXPECT_EQ(window->sessions().rowCount(), 0);
    EXPECT_NE(window->message().indexOf("cannot be read"), -1) << window->message().toStdString();
    // The unchanged size shows that the damaged file was neither repaired nor replaced.
    EXPECT_EQ(std::filesystem::file_size(file), 4096U);
}

// The program's writer cannot write a journal the window reads well (here: the "disk" is full):
// the window says so and offers a new journal, and reads the journal again once the writer answers.
TEST_F(JournalWindowTest, AJournalThatCannotBeWrittenIsSaidAndANewOneOffered) {
    using namespace std::chrono_literals;
    // The file already holds the four sessions from SetUp, so reading works while this writer
    // fails.
    journal::Writer::Options options;
    options.commitInterval = 1h;  // one batch: the session's start and its seconds
    // One page has no room for the added session, so the batch fails as it would on a full disk.
    options.store.maxPageCount = 1;
    journal::Writer writer(file, nullptr, options);
    writer.beginSession(journal::SessionStart::now("300101100000000023100000110000"));
    for (int n = 1; n <= 50; ++n) writer.addSecond(journal::SecondValues{});
    // With an hour between commits the batch would still be waiting; flush() forces the attempt,
    // so the failure is known before the check.
    writer.flush();
    ASSERT_FALSE(writer.writing());

    auto window = open();
    // The window can read the file without trouble, so it learns of the failed writing only from
    // the writer.
    window->setJournalWriter(&writer);
    auto* offer = window->findChild<QPushButton*>("newJournalButton");
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->isVisible());
    EXPECT_EQ(window->sessions().rowCount(), 4);  // still read
    EXPECT_NE(window->message().indexOf("not written"), -1) << window->message().toStdString();

    offer->click();
    // The new journal is not ready when click() returns, so the message is polled for up to 10
    // seconds.
    ASSERT_TRUE(test_support::waitUntil(
        [&] {
            // No event loop runs in the test, so each poll handles the window's pending events
            // itself.
            QApplication::processEvents();
            return window->message().startsWith("A new practice journal was started");
        },
        10s, 10ms))
        << window->message().toStdString();
    // The window shows the new journal (at most the running session, which had not reached the old
    // one); the old one is kept beside it.
    EXPECT_LE(window->sessions().rowCount(), 1);
    bool keptAside = false;
    // The name of the kept file has an ending the test does not know, so the folder is searched by
    // prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        keptAside = keptAside || entry.path().filename().string().starts_with("journal.sqlite3.damaged-");
    }
    EXPECT_TRUE(keptAside);
}

// Another program writes the journal: the window says so and never offers to set it aside.
TEST_F(JournalWindowTest, AJournalAnotherProgramWritesIsNotOfferedForANewOne) {
    // The order matters: the first writer must have the journal before the second tries to open
    // it, and the flush() between them ensures that.
    journal::Writer first(file, nullptr);
    first.flush();
    journal::Writer second(file, nullptr);
    second.flush();
    auto window = open();
    window->setJournalWriter(&second);
    // Setting the file aside would take it from a writer that is still using it, so here the
    // button stays hidden although `second` cannot write.
    EXPECT_FALSE(window->findChild<QPushButton*>("newJournalButton")->isVisible());
    EXPECT_NE(window->message().indexOf("another Stillpoint"), -1) << window->message().toStdString();
    // Being shut out of writing does not stop the reading.
    EXPECT_EQ(window->sessions().rowCount(), 4);
}

// Every control has a name of its own (help texts are attached by name).
TEST_F(JournalWindowTest, EveryControlHasAStableName) {
    auto window = open();
    QStringList names;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) || qobject_cast<JournalChartView*>(w);
        if (!control || qobject_cast<QAbstractItemView*>(w->parentWidget())) continue;  // a table's own parts
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        names.push_back(w->objectName());
    }
    // removeDuplicates() returns how many names it removed, so 0 means that no two controls share
    // one.
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(' ').toStdString();
    // Guards the loop itself: if it matched no controls, the checks above would pass without
    // testing anything.
    EXPECT_GE(names.size(), 18);
}

// The second call with the same parent and file must find the first window instead of building
// another, so the two pointers are equal. The window stands on its own on the screen although a
// parent is passed in.
TEST_F(JournalWindowTest, OpeningTwiceRaisesTheSameWindow) {
    QWidget parent;
    JournalWindow* first = openJournalWindow(&parent, QString::fromStdString(file.string()));
    JournalWindow* second = openJournalWindow(&parent, QString::fromStdString(file.string()));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->sessions().rowCount(), 4);
}

}  // namespace
}  // namespace stillpoint::shell_test
