/*
 * Builds a window around one journal file, and passes whatever is chosen in the session list on to
 * a chart, a statistics table and an advice text. The path runs from reload(), which opens the
 * store and fills the list and the trend, through selectSession() and the table's selection signal
 * to showSession(), which loads one record, and ends in seriesChanged(), which copies the boxes
 * into the chart's state and rewrites the texts. store_, record_ and selected_ are the shared
 * state: delete and export refuse to run without a record and a store. The widgets must exist
 * before the first reload().
 */
#include "journal_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "help_texts.h"
#include "journal_export.h"
#include "journal_format.h"
#include "journal_statistics.h"
#include "numeric_conversions.h"
#include "settings_text.h"

namespace stillpoint {

namespace {

// Captions of the series boxes, as in the main window's rhythm table.
constexpr const char* kSeriesCaptions[kChartSeriesCount] = {
    "Distractions", "Sinking", "Shamatha", "Delta", "Theta", "Alpha1", "Alpha2", "Beta1", "Beta2", "Gamma1", "Gamma2"};

// Returns a reference, so the same lookup serves to read a flag in showSession() and to write it
// in seriesChanged().
std::atomic<bool>& seriesFlag(ProgramState& s, ChartSeries series) {
    switch (series) {
        case ChartSeries::Distraction: return s.showDistraction;
        case ChartSeries::Sinking: return s.showSinking;
        case ChartSeries::Level: return s.showLevel;
        default:
            // The remaining series are the bands. Their enum values must follow Delta without gaps
            // and in the order of showBand: Delta itself gives index 0, the next value index 1.
            return s
                .showBand[static_cast<std::size_t>(static_cast<int>(series) - static_cast<int>(ChartSeries::Delta))];
    }
}

// Uses the UTC offset stored with the session, not today's, so a session keeps the clock time it
// was held at, even after travel or a change to summer time.
QString sessionTitle(const journal::SessionSummary& s) {
    return QString::fromStdString(journal::localDateText(s.startedUtcMs, s.utcOffsetSeconds) + " " +
                                  journal::localTimeText(s.startedUtcMs, s.utcOffsetSeconds));
}

// Builds the suggested export name without an extension. A session of 2024-03-05 at 07:08:09
// becomes "session-20240305-070809"; dropping the colons matters because Windows does not allow
// them in file names.
QString fileStamp(const journal::SessionSummary& s) {
    std::string date = journal::localDateText(s.startedUtcMs, s.utcOffsetSeconds);
    std::string time = journal::localTimeText(s.startedUtcMs, s.utcOffsetSeconds);
    std::erase(date, '-');
    std::erase(time, ':');
    return QString::fromStdString("session-" + date + "-" + time);
}

QPixmap colourSquare(const QColor& colour) {
    QPixmap square(11, 11);
    square.fill(colour);
    return square;
}

}  // namespace

// ---- The window ----

JournalWindow::JournalWindow(const QString& journalFile, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(journalFile) {
    setWindowTitle(QStringLiteral("Practice journal"));
    setObjectName(QStringLiteral("journalWindow"));
    // Closing destroys the window, so pointers to it must not be kept without a guard;
    // startNewJournal() uses a QPointer for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    // The default question, with No as the preselected button, so that a stray Enter deletes
    // nothing. setConfirm() can replace it.
    confirm_ = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Practice journal"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    chooseFile_ = [this](const QString& title, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(this, title, suggested, filter);
    };
    // Must come before reload(), which writes to the message line, the table, the trend and the
    // chart without checking that they exist.
    buildUi();
    reload();
}

JournalWindow::~JournalWindow() = default;

void JournalWindow::buildUi() {
    auto* layout = new QVBoxLayout(this);
    buildMessageLine(layout);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter, 1);

    // Sessions and trend.
    auto* top = new QWidget(splitter);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildSessionList(top), 3);
    topLayout->addWidget(buildTrend(top), 4);

    // The selected session.
    auto* bottom = new QWidget(splitter);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(buildSessionChart(bottom));
    bottomLayout->addLayout(buildSeriesBoxes(bottom));
    bottomLayout->addLayout(buildDetails(bottom));

    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    resize(1340, 860);
    // Has to stay last: it finds the widgets by object name, so one created after it would get no
    // text.
    applyHelpTexts(this);  // tooltips and screen-reader descriptions, keyed by the object names
}

// The message line, and the offer of a new journal below it.
void JournalWindow::buildMessageLine(QVBoxLayout* layout) {
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("journalMessage"));
    message_->setTextFormat(Qt::PlainText);  // error texts may carry text from a hand-edited journal
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);
    newJournalButton_ = new QPushButton(QStringLiteral("Start a new journal"), this);
    newJournalButton_->setObjectName(QStringLiteral("newJournalButton"));
    newJournalButton_->setToolTip(
        QStringLiteral("Keeps the unusable journal under another name and starts an empty one beside it"));
    // Starts hidden; showWriterState() alone decides when the offer appears.
    newJournalButton_->hide();
    connect(newJournalButton_, &QPushButton::clicked, this, &JournalWindow::startNewJournal);
    layout->addWidget(newJournalButton_, 0, Qt::AlignLeft);
}

QTableView* JournalWindow::buildSessionList(QWidget* parent) {
    table_ = new QTableView(parent);
    table_->setObjectName(QStringLiteral("sessionTable"));
    // Setting the model gives the view a new selection model, so the connection to
    // selectionModel() below must come after this line.
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Widths from the widest texts of each column (measuring thousands of rows would slow the opening).
    const QFontMetrics fm(table_->font());
    // One sample text per column, in the order of the model's columns; a new or moved column needs
    // its sample here too. The digit 8 stands for any digit.
    const char* const widest[JournalSessionModel::ColumnCount] = {"8888-88-88", "88:88:88",        "88:88:88",
                                                                  "Mean level", "Meditation time", "Radio signal lost"};
    int total = 0;
    for (int c = 0; c < JournalSessionModel::ColumnCount; ++c) {
        // The 24 extra pixels leave room around the text for the cell's margins.
        const int w = fm.horizontalAdvance(QString::fromLatin1(widest[c])) + 24;
        table_->setColumnWidth(c, w);
        total += w;
    }
    table_->setMinimumWidth(total + 24);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Losing the current row changes nothing here. When no session is left, reload()
                // empties the lower half itself through showSession(0).
                if (!current.isValid()) return;
                const auto row = static_cast<std::size_t>(current.row());
                if (row < model_.sessions().size()) showSession(model_.sessions()[row].id);
            });
    return table_;
}

QWidget* JournalWindow::buildTrend(QWidget* parent) {
    auto* trendBox = new QWidget(parent);
    auto* trendLayout = new QVBoxLayout(trendBox);
    trendLayout->setContentsMargins(0, 0, 0, 0);
    auto* trendHead = new QHBoxLayout();
    trendHead->addWidget(new QLabel(QStringLiteral("Practice of the last"), trendBox));
    trendChoice_ = new QComboBox(trendBox);
    trendChoice_->setObjectName(QStringLiteral("trendPeriod"));
    trendChoice_->addItem(QStringLiteral("30 days"), 30);
    trendChoice_->addItem(QStringLiteral("90 days"), 90);
    trendChoice_->addItem(QStringLiteral("365 days"), 365);
    // Connected after the items are added: adding the first one already changes the current index,
    // which would call setTrendDays() and loadTrend() while trend_ is still null.
    connect(trendChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setTrendDays(trendChoice_->itemData(index).toInt()); });
    trendHead->addWidget(trendChoice_);
    trendHead->addStretch(1);
    trendLayout->addLayout(trendHead);
    trend_ = new QChartView(trendBox);
    trend_->setObjectName(QStringLiteral("trendChart"));
    trend_->setRenderHint(QPainter::Antialiasing);
    trend_->setMinimumHeight(220);
    trendLayout->addWidget(trend_, 1);
    return trendBox;
}

JournalChartView* JournalWindow::buildSessionChart(QWidget* parent) {
    chart_ = new JournalChartView(parent);
    chart_->setObjectName(QStringLiteral("sessionChart"));
    connect(chart_, &JournalChartView::levelSwitchedOn, this, [this] {
        QCheckBox* box = seriesBoxes_[static_cast<int>(ChartSeries::Level)];
        // The box is only brought into step with the chart. Unblocked, its toggled signal would
        // run seriesChanged(), which copies all the boxes back into the state and builds the
        // statistics again.
        const QSignalBlocker block(box);
        box->setChecked(true);
    });
    return chart_;
}

// The series boxes, the averaging and the level scale of the session's chart.
QLayout* JournalWindow::buildSeriesBoxes(QWidget* parent) {
    auto* boxes = new QHBoxLayout();
    for (int k = 0; k < kChartSeriesCount; ++k) {
        // The caption, the colour, the slot in seriesBoxes_ and the flag from seriesFlag() all
        // hang on the same k, so the captions must stay in the order of the ChartSeries values.
        auto* box = new QCheckBox(QString::fromLatin1(kSeriesCaptions[k]), parent);
        box->setObjectName(QStringLiteral("series") + QString::fromLatin1(kSeriesCaptions[k]));
        box->setIcon(colourSquare(chartSeriesStyle(static_cast<ChartSeries>(k)).colour));
        connect(box, &QCheckBox::toggled, this, &JournalWindow::seriesChanged);
        seriesBoxes_[k] = box;
        boxes->addWidget(box);
    }
    boxes->addSpacing(16);
    binAverageBox_ = new QCheckBox(QStringLiteral("Average"), parent);
    binAverageBox_->setObjectName(QStringLiteral("averageBox"));
    connect(binAverageBox_, &QCheckBox::toggled, this, &JournalWindow::seriesChanged);
    boxes->addWidget(binAverageBox_);
    // Switches the level scale between 1 (checked) and 2 (unchecked). It affects the statistics as
    // well as the chart, because seriesChanged() passes the scale on to both.
    scale200Box_ = new QCheckBox(QStringLiteral("200"), parent);
    scale200Box_->setObjectName(QStringLiteral("scale200Box"));
    connect(scale200Box_, &QCheckBox::toggled, this, &JournalWindow::seriesChanged);
    boxes->addWidget(scale200Box_);
    boxes->addStretch(1);
    return boxes;
}

// The statistics, the advice, and delete and export.
QLayout* JournalWindow::buildDetails(QWidget* parent) {
    auto* details = new QHBoxLayout();
    statistics_ = new QLabel(parent);
    statistics_->setObjectName(QStringLiteral("sessionStatistics"));
    // Since the label interprets markup, each text from the journal must go through
    // toHtmlEscaped() before it is put in, as seriesChanged() does.
    statistics_->setTextFormat(Qt::RichText);  // a table of escaped texts
    statistics_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    details->addWidget(statistics_, 0);
    auto* right = new QVBoxLayout();
    advice_ = new QLabel(parent);
    advice_->setObjectName(QStringLiteral("sessionAdvice"));
    advice_->setWordWrap(true);
    advice_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    advice_->setTextFormat(Qt::PlainText);
    right->addWidget(advice_, 1);
    auto* buttons = new QHBoxLayout();
    deleteButton_ = new QPushButton(QStringLiteral("Delete session..."), parent);
    deleteButton_->setObjectName(QStringLiteral("deleteSessionButton"));
    exportCsvButton_ = new QPushButton(QStringLiteral("Export CSV..."), parent);
    exportCsvButton_->setObjectName(QStringLiteral("exportCsvButton"));
    exportEdfButton_ = new QPushButton(QStringLiteral("Export EDF+..."), parent);
    exportEdfButton_->setObjectName(QStringLiteral("exportEdfButton"));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelectedSession(); });
    connect(exportCsvButton_, &QPushButton::clicked, this, [this] { exportSelectedSession(false); });
    connect(exportEdfButton_, &QPushButton::clicked, this, [this] { exportSelectedSession(true); });
    buttons->addStretch(1);
    buttons->addWidget(deleteButton_);
    buttons->addWidget(exportCsvButton_);
    buttons->addWidget(exportEdfButton_);
    right->addLayout(buttons);
    details->addLayout(right, 1);
    return details;
}

// An empty text hides the line, which is how reload() clears an old message. The style is set on
// each call, so the red of an earlier problem does not stay on a plain notice.
void JournalWindow::showMessage(const QString& text, bool problem) {
    message_->setText(text);
    message_->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
    message_->setVisible(!text.isEmpty());
}

void JournalWindow::setJournalWriter(journal::Writer* writer) {
    // The window keeps a plain pointer and does not delete the writer. Each reload() asks it for
    // its state, so it must outlive the window or be replaced with null first.
    writer_ = writer;
    showWriterState();
}

// What the writer last said when it cannot write, and the offer of a new journal.
void JournalWindow::showWriterState() {
    // Without a writer, a report that claims to be writing is used, so that neither a problem nor
    // the offer is shown.
    const journal::Report state = writer_ != nullptr ? writer_->state() : journal::Report{true, {}, {}};
    const bool notWritten = !state.writing;
    // Never offered over a journal another program writes.
    const bool offer = writer_ != nullptr && (unreadable_ || (notWritten && state.problem != journal::Problem::InUse));
    newJournalButton_->setVisible(offer);
    // When the window itself cannot read the journal, the reason reload() has just shown stays in
    // place rather than being replaced by the writer's text.
    if (notWritten && !unreadable_) showMessage(QString::fromStdString(state.text), true);
}

void JournalWindow::startNewJournal() {
    if (writer_ == nullptr) return;
    store_.reset();  // the file is about to be set aside
    // Blocks a second request until newJournalAnswered() enables the button again.
    newJournalButton_->setEnabled(false);
    // The answer may come after the window was closed and deleted. The guarded pointer is then
    // null, and the queued call, which runs on the UI thread through qApp, does nothing.
    const QPointer<JournalWindow> self(this);
    writer_->startNewJournal([self](const journal::Report& answer) {
        // The writer's thread: the window is read again on its own.
        QMetaObject::invokeMethod(
            qApp,
            [self, answer] {
                if (self) self->newJournalAnswered(answer);
            },
            Qt::QueuedConnection);
    });
}

void JournalWindow::newJournalAnswered(const journal::Report& answer) {
    newJournalButton_->setEnabled(true);
    // reload() sets a message of its own, so the writer's answer has to be shown after it or it
    // would be lost.
    reload();
    showMessage(QString::fromStdString(answer.text), !answer.writing);
}

// isVisible() is also false while the window itself is not shown, so the text reads as empty until
// then, even if a message is set.
QString JournalWindow::message() const { return message_->isVisible() ? message_->text() : QString(); }
QString JournalWindow::statisticsText() const { return statistics_->text(); }
QString JournalWindow::adviceText() const { return advice_->text(); }

// An open store is reused; a missing one is opened again on each call, so a journal that appears
// later is picked up by the next reload.
void JournalWindow::reload() {
    journal::Error error;
    if (!store_) store_ = journal::Store::open(file_.toStdString(), journal::Store::Mode::Read, error);
    std::vector<journal::SessionSummary> sessions;
    if (store_) {
        if (auto list = store_->listSessions(error)) {
            sessions = std::move(*list);
        } else {
            // Dropping the store makes a failed listing look like a failed opening to the code
            // below, and the next reload starts with a fresh connection.
            store_.reset();
        }
    }
    // A missing journal is the normal state before the first session, so it does not count as
    // unreadable and is shown as a plain notice.
    unreadable_ = !store_ && error.problem != journal::Problem::Missing;
    if (!store_) {
        showMessage(
            error.problem == journal::Problem::Missing
                ? QStringLiteral("No practice journal yet: sessions are kept from the next one on.")
                : QStringLiteral("The practice journal cannot be read: %1").arg(QString::fromStdString(error.message)),
            error.problem != journal::Problem::Missing);
    } else if (sessions.empty()) {
        showMessage(QStringLiteral("The practice journal has no sessions yet."), false);
    } else {
        showMessage({}, false);
    }
    // Runs after the messages above, so that a writer that cannot write replaces "no sessions yet"
    // or an empty line with its reason.
    showWriterState();
    // Remembered before the model changes, since new rows can move the table's selection and
    // showSession() rewrites selected_.
    const qint64 keep = selected_;
    model_.setSessions(std::move(sessions));
    loadTrend();
    // With 0 here, selectSession() always finds a difference and loads the record again, even if
    // the table's current row did not change. If the old session is gone, the first in the list is
    // taken.
    selected_ = 0;
    if (!(keep != 0 && selectSession(keep)) && model_.rowCount() > 0) {
        selectSession(model_.sessions().front().id);
    }
    // Reached with an empty list or a session that could not be read: clears the chart and the
    // texts and disables the buttons.
    if (selected_ == 0) showSession(0);
}

// Returns false, with the selection untouched, if the id is not in the list. True means the row
// was found, not that its record could be read.
bool JournalWindow::selectSession(qint64 id) {
    const auto& list = model_.sessions();
    for (std::size_t row = 0; row < list.size(); ++row) {
        if (list[row].id != id) continue;
        const QModelIndex index = model_.index(static_cast<int>(row), 0);
        table_->setCurrentIndex(index);  // shows the session through the selection
        table_->scrollTo(index);
        // The table sends no signal when the row was already current, so the session is then
        // loaded directly.
        if (selected_ != id) showSession(id);
        return true;
    }
    return false;
}

// Shows a session entirely or not at all: if its seconds cannot be read, the record is dropped
// too. An id of 0 shows an empty chart without an error message, and selected_ takes the id only
// once both parts are loaded.
void JournalWindow::showSession(qint64 id) {
    selected_ = 0;
    record_.reset();
    std::vector<journal::StoredSecond> seconds;
    journal::Error error;
    if (store_ && id != 0) {
        record_ = store_->session(id, error);
        if (record_) {
            if (auto s = store_->seconds(id, error)) {
                seconds = std::move(*s);
            } else {
                record_.reset();
            }
        }
        if (!record_)
            showMessage(QStringLiteral("The session cannot be read: %1").arg(QString::fromStdString(error.message)),
                        true);
    }
    if (record_) selected_ = id;
    chart_->setSession(record_ ? record_->settingsText : std::string(), seconds);

    // The boxes show the settings the session ran with.
    ProgramState& s = chart_->state();
    for (int k = 0; k < kChartSeriesCount; ++k) {
        // Without the block, the first box to change would run seriesChanged(), which would write
        // the old ticks of the boxes not yet reached over the new session's settings.
        const QSignalBlocker block(seriesBoxes_[k]);
        seriesBoxes_[k]->setChecked(seriesFlag(s, static_cast<ChartSeries>(k)).load());
    }
    {
        const QSignalBlocker block(binAverageBox_);
        binAverageBox_->setChecked(s.chartBinAverage.load());
    }
    {
        const QSignalBlocker block(scale200Box_);
        scale200Box_->setChecked(s.levelScale.load() == 1);
    }
    // A session without an end is still being written (or waits for the next start to close it).
    deleteButton_->setEnabled(record_.has_value() && record_->summary.ended.has_value());
    exportCsvButton_->setEnabled(record_.has_value());
    exportEdfButton_->setEnabled(record_.has_value());
    // One call for all the boxes set silently above; it redraws the chart and fills or clears the
    // statistics and the advice.
    seriesChanged();
}

// Statistics in the scale the chart shows, as the main window's panel shows them.
void JournalWindow::seriesChanged() {
    // The boxes are the source here and the chart's state the target, the reverse of
    // showSession(). The changes go into the chart's state, not into the stored record.
    ProgramState& s = chart_->state();
    for (int k = 0; k < kChartSeriesCount; ++k) {
        seriesFlag(s, static_cast<ChartSeries>(k)) = seriesBoxes_[k]->isChecked();
    }
    s.chartBinAverage = binAverageBox_->isChecked();
    s.levelScale = scale200Box_->isChecked() ? 1 : 2;
    chart_->update();

    if (!record_) {
        statistics_->clear();
        advice_->clear();
        return;
    }
    const journal::SessionStatistics stats = journal::sessionStatistics(*record_, s.levelScale.load() == 1);
    QString html = QStringLiteral("<b>%1</b><br>").arg(QString::fromStdString(stats.title).toHtmlEscaped());
    if (!stats.note.empty()) html += QString::fromStdString(stats.note).toHtmlEscaped();
    if (!stats.rows.empty()) {
        html += QStringLiteral("<table cellspacing=0 cellpadding=1>");
        for (const journal::StatisticsRow& row : stats.rows) {
            html += QStringLiteral("<tr><td>%1</td>").arg(QString::fromStdString(row.label).toHtmlEscaped());
            // Each row gets three value cells, with empty ones for missing values, so that the
            // columns stay aligned. A row with one value gets two empty cells; a fourth value
            // would not be shown.
            for (std::size_t k = 0; k < 3; ++k) {
                const QString value =
                    k < row.values.size() ? QString::fromStdString(row.values[k]).toHtmlEscaped() : QString();
                html += QStringLiteral("<td align=right>&nbsp;%1</td>").arg(value);
            }
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
    }
    statistics_->setText(html);
    advice_->setText(QString::fromStdString(journal::sessionAdvice(*record_)));
}

void JournalWindow::setTrendDays(int days) {
    // Accepts the periods offered in the box. This also stops the 0 that an index without data
    // would give.
    if (days != 30 && days != 90 && days != 365) return;
    trendDays_ = days;
    const int index = trendChoice_->findData(days);
    if (index != trendChoice_->currentIndex()) {
        // When the call comes from code, moving the box would call this method again and build the
        // trend twice. When it comes from the box, the index already matches and this step is
        // skipped.
        const QSignalBlocker block(trendChoice_);
        trendChoice_->setCurrentIndex(index);
    }
    loadTrend();
}

// Builds a whole new chart each time and swaps it in at the end. Without a store the days stay
// empty, which gives a flat line of zero minutes and no level points.
void JournalWindow::loadTrend() {
    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* minutes = new QLineSeries(chart);
    minutes->setName(QStringLiteral("Minutes per day"));
    minutes->setColor(QColor(74, 138, 176));
    auto* level = new QLineSeries(chart);
    level->setName(QStringLiteral("Mean level per day (0-100)"));
    level->setColor(chartSeriesStyle(ChartSeries::Level).colour);
    level->setPointsVisible(true);

    const std::int64_t now = journal::nowUtcMs();
    const std::int32_t offset = journal::localUtcOffsetSeconds(now);
    std::vector<journal::DayStats> days;
    if (store_) {
        journal::Error error;
        if (auto list = store_->dailyStats(trendDays_, now, offset, error)) days = std::move(*list);
    }
    // Every day of the period, with 0 minutes on days without practice.
    const QDate today = QDate::fromString(QString::fromStdString(journal::localDateText(now, offset)), Qt::ISODate);
    // Today counts as one of the days, hence the minus 1: for 30 days ending on 30 June, the first
    // is 1 June.
    const QDate first = today.addDays(-(trendDays_ - 1));
    // Points sit at noon, in the middle of their day, well away from the clock changes that happen
    // around midnight.
    auto at = [](const QDate& date) { return static_cast<qreal>(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch()); };
    // Walks through the stored days alongside the calendar, so both must run in ascending order.
    // ISO dates compare as text in date order, which lets the loop skip entries before the current
    // day.
    std::size_t next = 0;
    double maxMinutes = 10.0;
    for (QDate d = first; d <= today; d = d.addDays(1)) {
        const QString key = d.toString(Qt::ISODate);
        double m = 0.0;
        while (next < days.size() && QString::fromStdString(days[next].date) < key) ++next;
        if (next < days.size() && QString::fromStdString(days[next].date) == key) {
            m = days[next].seconds / 60.0;
            // Days without a mean get no point, so the level line joins its neighbours across the
            // gap instead of dropping to 0.
            if (days[next].meanLevel100) level->append(at(d), *days[next].meanLevel100);
        }
        maxMinutes = std::max(maxMinutes, m);
        minutes->append(at(d), m);
    }
    // The order is relied on elsewhere: trendMinutePoints() reads the first series and
    // trendLevelPoints() the second.
    chart->addSeries(minutes);
    chart->addSeries(level);

    auto* x = new QDateTimeAxis(chart);
    x->setFormat(trendDays_ > 90 ? QStringLiteral("MMM yyyy") : QStringLiteral("dd MMM"));
    x->setRange(QDateTime(first, QTime(0, 0)), QDateTime(today, QTime(23, 59)));
    x->setTickCount(6);
    auto* yMinutes = new QValueAxis(chart);
    yMinutes->setTitleText(QStringLiteral("minutes"));
    // Rounds up to a full ten: a longest day of 2820 seconds is 47 minutes and gives a top of 50.
    // As maxMinutes starts at 10, the range is never empty.
    yMinutes->setRange(0, std::ceil(maxMinutes / 10.0) * 10.0);
    yMinutes->setTickCount(6);
    yMinutes->setLabelFormat(QStringLiteral("%d"));
    auto* yLevel = new QValueAxis(chart);
    yLevel->setTitleText(QStringLiteral("mean level"));
    yLevel->setRange(0, 100);
    yLevel->setTickCount(6);
    yLevel->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(yMinutes, Qt::AlignLeft);
    chart->addAxis(yLevel, Qt::AlignRight);
    // A series can be attached to an axis only when both already belong to the chart, so these
    // calls follow addSeries() and addAxis().
    minutes->attachAxis(x);
    minutes->attachAxis(yMinutes);
    level->attachAxis(x);
    level->attachAxis(yLevel);

    // setChart() hands the previous chart back to the caller, so it must be deleted here, or each
    // reload would leak one. Its series and axes are its children and go with it.
    QChart* old = trend_->chart();
    trend_->setChart(chart);
    delete old;
}

int JournalWindow::trendMinutePoints() const {
    const auto series = trend_->chart()->series();
    return series.size() > 0 ? static_cast<int>(static_cast<QLineSeries*>(series[0])->count()) : 0;
}

int JournalWindow::trendLevelPoints() const {
    const auto series = trend_->chart()->series();
    return series.size() > 1 ? static_cast<int>(static_cast<QLineSeries*>(series[1])->count()) : 0;
}

bool JournalWindow::deleteSelectedSession() {
    if (!record_ || !store_) return false;
    const journal::SessionSummary& s = record_->summary;
    const QString question =
        QStringLiteral("Delete the session of %1 (%2) from the practice journal? It cannot be brought back.")
            .arg(sessionTitle(s), QString::fromStdString(journal::durationText(s.seconds)));
    // Without a question to ask, nothing is deleted; an empty function set through setConfirm()
    // counts as a no.
    if (!confirm_ || !confirm_(question)) return false;
    // The next session in the list is selected afterwards.
    const auto& list = model_.sessions();
    // With ids 9, 7 and 4 in the list, deleting 7 picks 4, and deleting 4, the last row, picks 7.
    // If the session was the only one, this stays 0.
    qint64 neighbour = 0;
    for (std::size_t row = 0; row < list.size(); ++row) {
        if (list[row].id != s.id) continue;
        if (row + 1 < list.size()) {
            neighbour = list[row + 1].id;
        } else if (row > 0) {
            neighbour = list[row - 1].id;
        }
    }
    journal::Error error;
    if (!store_->deleteSession(s.id, error)) {
        showMessage(QStringLiteral("The session was not deleted: %1").arg(QString::fromStdString(error.message)), true);
        return false;
    }
    // reload() takes selected_ as the session to keep, so this steers it to the neighbour. s
    // refers into record_, which reload() replaces, so it must not be used after that call.
    selected_ = neighbour;
    reload();
    return true;
}

bool JournalWindow::exportSelectedSession(bool edf) {
    if (!record_ || !store_ || !chooseFile_) return false;
    const QString suggested = fileStamp(record_->summary) + (edf ? QStringLiteral(".edf") : QStringLiteral(".csv"));
    const QString path =
        chooseFile_(edf ? QStringLiteral("Export the raw EEG as EDF+") : QStringLiteral("Export the seconds as CSV"),
                    suggested, edf ? QStringLiteral("EDF+ files (*.edf)") : QStringLiteral("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled: nothing is written and the message line stays
    // as it was.
    if (path.isEmpty()) return false;
    journal::Error error;
    const std::filesystem::path out = path.toStdString();
    // The file dialog asked before it named an existing file.
    const auto replace = journal::Replace::Yes;
    const bool ok = edf ? journal::exportEdf(*store_, record_->summary.id, out, error, replace)
                        : journal::exportCsv(*store_, record_->summary.id, out, error, replace);
    if (!ok) {
        showMessage(QStringLiteral("Not exported: %1").arg(QString::fromStdString(error.message)), true);
        return false;
    }
    showMessage(QStringLiteral("Exported to %1").arg(path), false);
    return true;
}

// Looks for an open window among the direct children of parent. One that is found keeps the file
// it was created with, and journalFile is ignored. Without a parent, each call creates a new
// window.
JournalWindow* openJournalWindow(QWidget* parent, const QString& journalFile) {
    JournalWindow* window =
        parent != nullptr ? parent->findChild<JournalWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (window == nullptr) {
        window = new JournalWindow(journalFile, parent);
    } else {
        window->reload();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace stillpoint
