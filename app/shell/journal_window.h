// The journal window: the sessions of the practice journal, a trend of the last 30, 90 or 365 days,
// and for the selected session its whole chart (the main window's chart painter, with the same
// series boxes), its statistics and advice, delete and export.
//
// The window reads the journal through a connection of its own (the writer keeps writing through
// its own), so it may be open while a session runs; reload() reads the journal again. A journal
// that is missing, damaged or newer is named in the window's message line (always plain text); the
// window never creates, changes or deletes a journal file except to delete a session the user
// confirmed. A session still being written cannot be deleted.
//
// The main window opens it with one line (File menu "Practice journal...", key "j"):
//
//     stillpoint::openJournalWindow(this);
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart_painter.h"
#include "journal_chart_view.h"
#include "journal_session_model.h"
#include "journal_store.h"
#include "journal_writer.h"

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace stillpoint {

class JournalWindow final : public QWidget {
    Q_OBJECT
public:
    explicit JournalWindow(const QString& journalFile, QWidget* parent = nullptr);
    ~JournalWindow() override;

    // Reads the journal again (sessions and trend), keeping the selection when it still exists.
    void reload();

    // Replaceable dialogs (tests): the question before a delete, the file chooser of an export.
    using Confirm = std::function<bool(const QString& question)>;
    using ChooseFile = std::function<QString(const QString& title, const QString& suggested, const QString& filter)>;
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // The program's journal writer. While it cannot write the journal (or the journal cannot be
    // read) the window says why and offers "Start a new journal": the writer sets the file aside and
    // begins a fresh one, and the window reads the journal again when the writer answers. Without a
    // writer the window offers none.
    void setJournalWriter(journal::Writer* writer);
    void setChooseFile(ChooseFile choose) { chooseFile_ = std::move(choose); }

    // What the window shows, for tests and benchmarks.
    const JournalSessionModel& sessions() const { return model_; }
    qint64 selectedSession() const { return selected_; }
    bool selectSession(qint64 id);
    JournalChartView* chartView() const { return chart_; }
    QString message() const;
    QString statisticsText() const;
    QString adviceText() const;
    int trendDays() const { return trendDays_; }
    void setTrendDays(int days);
    // The trend's points: per day of the period, minutes practised and (days with a mean) mean level.
    int trendMinutePoints() const;
    int trendLevelPoints() const;
    QCheckBox* seriesBox(ChartSeries series) const { return seriesBoxes_[static_cast<int>(series)]; }

    // The actions of the buttons.
    bool deleteSelectedSession();
    bool exportSelectedSession(bool edf);

private:
    void buildUi();
    void buildMessageLine(QVBoxLayout* layout);
    QTableView* buildSessionList(QWidget* parent);
    QWidget* buildTrend(QWidget* parent);
    JournalChartView* buildSessionChart(QWidget* parent);
    QLayout* buildSeriesBoxes(QWidget* parent);
    QLayout* buildDetails(QWidget* parent);
    void showSession(qint64 id);
    void showMessage(const QString& text, bool problem);
    void showWriterState();
    void startNewJournal();
    void newJournalAnswered(const journal::Report& answer);
    void loadTrend();
    void seriesChanged();

    const QString file_;
    std::unique_ptr<journal::Store> store_;
    JournalSessionModel model_;
    qint64 selected_ = 0;
    int trendDays_ = 30;

    QLabel* message_ = nullptr;
    QPushButton* newJournalButton_ = nullptr;
    journal::Writer* writer_ = nullptr;
    bool unreadable_ = false;
    QTableView* table_ = nullptr;
    QComboBox* trendChoice_ = nullptr;
    QChartView* trend_ = nullptr;
    JournalChartView* chart_ = nullptr;
    QCheckBox* seriesBoxes_[kChartSeriesCount] = {};
    QCheckBox* binAverageBox_ = nullptr;
    QCheckBox* scale200Box_ = nullptr;
    QLabel* statistics_ = nullptr;
    QLabel* advice_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
    QPushButton* exportEdfButton_ = nullptr;
    std::optional<journal::SessionRecord> record_;

    Confirm confirm_;
    ChooseFile chooseFile_;
};

// Opens the journal window of `parent` (a new one, or the one already open, read again and raised)
// on `journalFile`, "journal.sqlite3" in the current folder unless given.
JournalWindow* openJournalWindow(QWidget* parent,
                                 const QString& journalFile = QString::fromLatin1(journal::kJournalFileName));

}  // namespace stillpoint
