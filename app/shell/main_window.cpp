#include "main_window.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include "about_dialog.h"
#include "assessment.h"
#include "chart_painter.h"
#include "client_canvas.h"
#include "control_ids.h"
#include "data_files.h"
#include "journal_window.h"
#include "folder_opener.h"
#include "guide_window.h"
#include "help_texts.h"
#include "picture_files.h"
#include "screenshot.h"
#include "settings_file.h"
#include "settings_table.h"
#include "settings_text.h"
#include "sound_decisions.h"
#include "statistics_texts.h"

namespace stillpoint {
namespace {

const QColor kIndicatorColour(8, 232, 222);

QPoint slotPoint(PictureSlot slot) {
    switch (slot) {
        case PictureSlot::Signal: return {44, 129};
        case PictureSlot::Status: return {50, 161};
        case PictureSlot::Headset: return {1233, 10};
    }
    return {};
}

std::size_t slotIndex(PictureSlot slot) { return static_cast<std::size_t>(slot); }

const QRect kHeadsetArea(1233, 10, 100, 165);  // (1233, 10) to (1333, 175), right and bottom excluded

}  // namespace

MainWindow::MainWindow(const WindowServices& services, QWidget* parent)
    : QMainWindow(parent),
      state_(*services.state),
      sound_(*services.sound),
      settingsWriter_(*services.settingsWriter),
      algoBinding_(services.algoBinding),
      journalWriter_(services.journalWriter),
      openHeadsetWindow_(services.openHeadsetWindow) {
    setWindowTitle(QStringLiteral("Stillpoint, ver. 30.03.2024"));
    const QString icon = findDataFile(QStringLiteral("images/stillpoint.bmp"));
    if (!icon.isEmpty()) setWindowIcon(QIcon(icon));
    openFolder_ = [](const QString& folder) { openInFileManager(folder); };

    canvasWidget_ = new ClientCanvas(this);
    setCentralWidget(canvasWidget_);
    createMenu();
    move(0, 50);
    resize(kOuterWidth, kOuterHeight);

    // Window creation: the signal picture, then, unless the library lacked its data stream entry, the
    // controls and the settings.
    slots_[slotIndex(PictureSlot::Signal)] = QImage(findDataFile(QString::fromLatin1(kSignalPicture0)));
    if (algoBinding_ != AlgoBinding::NotBound) {
        createControls();
        loadSettingsFile();
        applySettingsToControls();
        enableControl(IDC_PAUSE, false);
        enableControl(IDC_STOP, false);
    }
    canvasResized();
    canvasWidget_->setFocus();

    // The tooltips and screen-reader descriptions of every control (help_texts.cpp).
    applyHelpTexts(this);
}

void MainWindow::attachSession(const WindowSession& session) {
    control_ = session.control;
    relay_ = session.relay;
    headset_ = session.headset;
}

MainWindow::~MainWindow() {
    shutdown();
    // The queue's pending calls refer to this window; they die with it (queued invocations to a
    // destroyed object are dropped).
}

void MainWindow::applyOuterGeometry() {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    resize(kOuterWidth - extraW, kOuterHeight - extraH);
    move(0, 50);
}

QWidget* MainWindow::clientArea() const { return canvasWidget_; }

QWidget* MainWindow::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Creation

void MainWindow::createMenu() {
    auto add = [this](QMenu* menu, const QString& text, int id) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, [this, id] { command(id); });
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("The co&nnect sound\tn"), IDC_CONNECT_SOUND);
    add(file, QStringLiteral("Practice &journal...\tj"), IDM_JOURNAL);
    add(file, QStringLiteral("E&xit"), IDM_EXIT);
    QMenu* actions = menuBar()->addMenu(QStringLiteral("The &actions"));
    add(actions, QStringLiteral("&Start\ts, Enter"), IDC_START);
    add(actions, QStringLiteral("&Pause\tp, Spacebar"), IDC_PAUSE);
    add(actions, QStringLiteral("S&top\tt, Esc"), IDC_STOP);
    add(actions, QStringLiteral("S&creenshot\tc"), IDM_SCREENSHOT);
    add(actions, QStringLiteral("Open screenshot f&older\to"), IDM_OPEN_SCREENSHOTS);
    add(actions, QStringLiteral("&Headset...\th"), IDM_HEADSET);
    QAction* shot = menuBar()->addAction(QStringLiteral("S&creenshot"));
    connect(shot, &QAction::triggered, this, [this] { command(IDM_SCREENSHOT); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* guide = add(help, QStringLiteral("&User guide"), IDM_USER_GUIDE);
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    guide->setObjectName(QStringLiteral("userGuideAction"));
    add(help, QStringLiteral("A&bout\tb"), IDM_ABOUT);
}

// Each radio group sits in a transparent panel of its own that covers its buttons: the buttons of a
// panel exclude each other (and only each other), and assistive technology sees radio buttons in
// seven named groups.
std::map<RadioGroup, QWidget*> MainWindow::createRadioPanels() {
    std::map<RadioGroup, QRect> bounds;
    for (const ControlDef& def : controlTable()) {
        if (def.kind == ControlKind::RadioButton) bounds[def.group] |= QRect(def.x, def.y, def.w, def.h);
    }
    std::map<RadioGroup, QWidget*> panels;
    for (const auto& [group, rect] : bounds) {
        auto* panel = new QWidget(canvasWidget_);
        panel->setGeometry(rect);
        panel->setAccessibleName(QString::fromUtf8(radioGroupName(group)));
        panel->setObjectName(QStringLiteral("radioGroup%1").arg(static_cast<int>(group)));
        panels[group] = panel;
    }
    return panels;
}

void MainWindow::createControls() {
    const std::map<RadioGroup, QWidget*> panels = createRadioPanels();
    QPalette white = canvasWidget_->palette();
    white.setColor(QPalette::Window, Qt::white);
    std::vector<QGroupBox*> frames;

    for (const ControlDef& def : controlTable()) {
        const QString text = QString::fromUtf8(def.text);
        QWidget* w = nullptr;
        switch (def.kind) {
            case ControlKind::PushButton: {
                auto* b = new QPushButton(text, canvasWidget_);
                b->setDefault(true);
                w = b;
                break;
            }
            case ControlKind::GroupBox: {
                auto* g = new QGroupBox(text, canvasWidget_);
                frames.push_back(g);
                w = g;
                break;
            }
            case ControlKind::RadioButton: w = new QRadioButton(text, panels.at(def.group)); break;
            case ControlKind::CheckBox: w = new QCheckBox(text, canvasWidget_); break;
            case ControlKind::Text: {
                auto* l = new QLabel(text, canvasWidget_);
                l->setTextFormat(Qt::PlainText);
                l->setAlignment((def.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
                w = l;
                break;
            }
        }
        const QPoint origin = w->parentWidget() == canvasWidget_ ? QPoint() : w->parentWidget()->pos();
        w->setGeometry(QRect(def.x, def.y, def.w, def.h).translated(-origin));
        w->setCursor(Qt::ArrowCursor);  // the pointing hand belongs to the client area itself
        w->setObjectName(QStringLiteral("control%1").arg(def.id));
        if (def.kind != ControlKind::PushButton && def.kind != ControlKind::GroupBox) {
            QPalette p = white;
            if (def.red) p.setColor(QPalette::WindowText, QColor(255, 0, 0));
            w->setPalette(p);
            w->setBackgroundRole(QPalette::Window);  // buttons would fill with the button colour
            w->setForegroundRole(QPalette::WindowText);
            w->setAutoFillBackground(true);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int id = def.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { command(id); });
        }
        controls_[def.id] = w;
    }
    // Frames lie under the controls they hold, whatever the order of creation. They are drawn as a
    // plain etched line, without the tinted fill some styles give them, so the window stays white.
    static QStyle* frameStyle = QStyleFactory::create(QStringLiteral("Windows"));
    for (QGroupBox* g : frames) {
        if (frameStyle != nullptr) g->setStyle(frameStyle);
        g->lower();
    }
    // A control that a radio panel overlaps (a check box on a group's frame) stays above it.
    for (const auto& [group, panel] : panels) {
        for (const auto& [id, w] : controls_) {
            if (w->parentWidget() == canvasWidget_ && qobject_cast<QGroupBox*>(w) == nullptr &&
                w->geometry().intersects(panel->geometry())) {
                w->raise();
            }
        }
    }
}

QRect MainWindow::controlRect(int id) const {
    QWidget* w = control(id);
    if (w == nullptr) return {};
    return w->parentWidget() == canvasWidget_ ? w->geometry() : w->geometry().translated(w->parentWidget()->pos());
}

void MainWindow::loadSettingsFile() {
    loadSettings(state_);
    applySettings(state_);
    settingsLoaded_ = true;
}

// Settings that were never read (a window without controls) are not written over the user's file.
// The writer's thread writes them; the UI thread only builds the text.
void MainWindow::saveSettingsFile() {
    if (settingsLoaded_) settingsWriter_.write(std::string(storeSettingsIntoText(state_)));
}

void MainWindow::setChecked(int id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(control(id))) b->setChecked(on);
}

bool MainWindow::isChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(control(id));
    return b != nullptr && b->isChecked();
}

void MainWindow::applySettingsToControls() {
    for (const SettingRow& row : settingsTable()) {
        if (const int radio = radioOfValue(state_, row); radio != 0) {
            setChecked(radio, true);
        } else if (row.checkBox != 0) {
            setChecked(row.checkBox, row.code == SettingCode::Scale ? settingValue(state_, row) == 1
                                                                    : settingValue(state_, row) != 0);
        }
    }
}

void MainWindow::layoutControls() {
    const int w = canvasWidget_->width();
    const int h = canvasWidget_->height();
    auto place = [this](int id, int x, int y, int cw, int ch) {
        if (QWidget* c = control(id)) c->setGeometry(x, y, cw, ch);
    };
    place(IDC_START, 10, 10, 100, 28);
    place(IDC_PAUSE, 10, 48, 100, 28);
    place(IDC_STOP, 10, 86, 100, 28);
    place(IDC_TITLE, w - 390, h - 38, 390, 20);
    place(IDC_START_CLOCK, w - 650, h - 38, 140, 20);
    place(IDC_WINDOW_100S, 1263, 250, 65, 20);
    place(IDC_ADVICE, 10, h - 66, 1350, 20);
    placeStatusLine();
}

// The status line is 400 pixels wide at the window's bottom left. A message that does not fit widens
// it over the fields beside it (raised above them) up to the window's width, and one longer still
// wraps onto more lines upwards, so every message can be read in full.
void MainWindow::placeStatusLine() {
    auto* status = qobject_cast<QLabel*>(control(IDC_STATUS));
    if (status == nullptr) return;
    const int w = canvasWidget_->width();
    const int h = canvasWidget_->height();
    const int needed = status->fontMetrics().horizontalAdvance(status->text()) + 2 * status->margin() + 4;
    if (needed <= 400) {
        status->setWordWrap(false);
        status->setGeometry(10, h - 38, 400, 20);
        return;
    }
    const int width = std::max(400, std::min(needed, w - 20));
    status->setWordWrap(needed > width);
    const int height = needed > width ? std::max(20, status->heightForWidth(width)) : 20;
    status->setGeometry(10, h - 18 - height, width, height);
    status->raise();
}

void MainWindow::canvasResized() {
    layoutControls();
    const QSize size = canvasWidget_->size();
    if (size.isEmpty()) return;
    canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.fill(canvasWidget_->palette().color(QPalette::Base));
    // What a repaint of the whole client area draws: the three pictures and an ordinary chart redraw.
    drawSlots();
    drawChart(false);
    canvasWidget_->update();
}

// ---------------------------------------------------------------------------------------------
// Requests of other threads

void MainWindow::postSetText(int controlId, std::string utf8Text) {
    queue_.submit([this, controlId, text = QString::fromStdString(utf8Text)] { setText(controlId, text); });
}

void MainWindow::postEnableControl(int controlId, bool enable) {
    queue_.submit([this, controlId, enable] { enableControl(controlId, enable); });
}

void MainWindow::postClickStop() {
    queue_.submit([this] { command(IDC_STOP); });
}

void MainWindow::showPicture(PictureSlot slot, std::string relativePath) {
    queue_.submit([this, slot, path = QString::fromStdString(relativePath)] { drawPicture(slot, path); });
}

void MainWindow::clearHeadsetPicture() {
    queue_.submit([this] { eraseHeadsetArea(); });
}

void MainWindow::showThresholdIndicator(bool reached) {
    queue_.submit([this, reached] { drawIndicator(reached); });
}

void MainWindow::requestChartRedraw() {
    queue_.submit([this] { drawChart(false); }, UiThreadQueue::Kind::Redraw);
}

void MainWindow::requestFullChartRedraw() {
    queue_.submit([this] { drawChart(true); }, UiThreadQueue::Kind::FullRedraw);
}

void MainWindow::setText(int id, const QString& text) {
    QWidget* w = control(id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        if (id == IDC_STATUS) placeStatusLine();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    }
}

void MainWindow::enableControl(int id, bool enable) {
    if (QWidget* w = control(id)) w->setEnabled(enable);
}

// ---------------------------------------------------------------------------------------------
// Drawing on the canvas (UI thread)

void MainWindow::drawPicture(PictureSlot slot, const QString& relativePath) {
    QImage& image = slots_[slotIndex(slot)];
    image = QImage(findDataFile(relativePath));  // a missing or unreadable file leaves the slot empty
    if (image.isNull() || canvas_.isNull()) return;
    QPainter p(&canvas_);
    p.drawImage(slotPoint(slot), image);
    p.end();
    canvasWidget_->update(QRect(slotPoint(slot), image.size()));
}

void MainWindow::drawSlots() {
    if (canvas_.isNull()) return;
    QPainter p(&canvas_);
    for (PictureSlot slot : {PictureSlot::Signal, PictureSlot::Status, PictureSlot::Headset}) {
        const QImage& image = slots_[slotIndex(slot)];
        if (!image.isNull()) p.drawImage(slotPoint(slot), image);
    }
}

void MainWindow::eraseHeadsetArea() {
    slots_[slotIndex(PictureSlot::Headset)] = QImage();
    if (canvas_.isNull()) return;
    QPainter p(&canvas_);
    p.fillRect(kHeadsetArea, Qt::white);
    p.end();
    canvasWidget_->update(kHeadsetArea);
}

void MainWindow::drawIndicator(bool reached) {
    if (canvas_.isNull()) return;
    QPainter p(&canvas_);
    if (reached) {
        p.fillRect(kHeadsetArea, kIndicatorColour);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(kHeadsetArea.adjusted(0, 0, -1, -1));
    } else {
        p.fillRect(kHeadsetArea, Qt::white);
    }
    p.end();
    canvasWidget_->update(kHeadsetArea);
}

void MainWindow::drawChart(bool fullView) {
    if (canvas_.isNull()) return;
    // The chart lock: every drawing runs here on the UI thread, one at a time; chartReady tells other
    // threads that none is in progress, chartHold makes this one show the whole session.
    if (fullView) state_.chartHold = true;
    state_.chartReady = false;
    QPainter p(&canvas_);
    p.setFont(canvasWidget_->font());
    const ChartResult r = paintChart(p, canvas_.width(), chartInputsFrom(state_));
    p.end();
    state_.windowMode = r.windowMode;
    if (r.outcome == ChartOutcome::Drawn) {
        state_.chartSpan = r.chartSpan;
        state_.plotRight = r.plotRight;
        state_.plotWidth = r.plotWidth;
        state_.windowEnd = state_.sampleIndex.load();
    }
    state_.chartReady = true;
    if (fullView) state_.chartHold = false;
    canvasWidget_->update(r.covered);

    if (r.levelSwitchedOn) {
        state_.showLevel = true;
        setChecked(IDC_SHOW_LEVEL, true);
    }
    if (r.outcome == ChartOutcome::Drawn) {
        repostLevelTextsAfterChart(state_, *this);
    } else if (r.outcome == ChartOutcome::HistoryFull) {
        control_->historyFull();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

bool MainWindow::shortcut(const QString& text, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (text.size() != 1) return false;
    int id = 0;
    switch (text.at(0).unicode()) {
        case '?':
        case '/': id = IDM_ABOUT; break;
        case 's':
        case '\r': id = IDC_START; break;
        case 'p':
        case ' ': id = IDC_PAUSE; break;
        case 't':
        case '\b':
        case 0x1B: id = IDC_STOP; break;
        case 'c': id = IDM_SCREENSHOT; break;
        case 'n': id = IDC_CONNECT_SOUND; break;
        case 'j': id = IDM_JOURNAL; break;
        case 'h': id = IDM_HEADSET; break;
        default: return false;
    }
    command(id);
    return true;
}

void MainWindow::command(int id) {
    switch (id) {
        case IDM_ABOUT: aboutCommand(); return;
        case IDM_EXIT: exitCommand(); return;
        case IDC_START: startCommand(); return;
        case IDC_PAUSE: pauseCommand(); return;
        case IDC_STOP: stopCommand(); return;
        case IDM_SCREENSHOT: screenshotCommand(); return;
        case IDM_OPEN_SCREENSHOTS: openScreenshotFolderCommand(); return;
        case IDM_JOURNAL: journalCommand(); return;
        case IDM_USER_GUIDE: openGuideWindow(this); return;
        case IDM_HEADSET: headsetCommand(); return;
        default: settingCommand(id); return;
    }
}

void MainWindow::startCommand() {
    if (algoBinding_ != AlgoBinding::Bound) {
        if (state_.idle) {
            postSetText(IDC_STATUS, std::string("The algorithm library ") + kAlgoLibraryFileName +
                                        " is missing; a session cannot start.");
        }
        return;
    }
    control_->start();
}

void MainWindow::pauseCommand() {
    if (algoBinding_ != AlgoBinding::Bound) return;
    auto* pause = qobject_cast<QAbstractButton*>(control(IDC_PAUSE));
    // The button's text, as it reads now, tells Pause from Resume.
    control_->pauseOrResume(pause != nullptr ? pause->text().left(20).toStdString() : std::string());
}

void MainWindow::stopCommand() {
    if (algoBinding_ != AlgoBinding::Bound) return;
    control_->stop();
}

// Closing the window runs the orderly shutdown (closeEvent); the window goes at once, and the event
// loop ends with the last window.
void MainWindow::exitCommand() { close(); }

void MainWindow::aboutCommand() {
    AboutDialog box(this, canvasWidget_);
    box.exec();
}

void MainWindow::screenshotCommand() {
    const QString name = makeScreenshotName();
    lastScreenshot_ = name.toStdString();
    saveScreenshot(captureWindow(this), name);
}

void MainWindow::openScreenshotFolderCommand() {
    QDir current = QDir::current();
    if (!current.exists(QLatin1String(kScreenshotFolder))) current.mkdir(QLatin1String(kScreenshotFolder));
    openFolder_(current.absoluteFilePath(QLatin1String(kScreenshotFolder)));
}

void MainWindow::journalCommand() {
    JournalWindow* journal = openJournalWindow(this);
    if (journalWriter_ != nullptr) journal->setJournalWriter(journalWriter_);
}

void MainWindow::headsetCommand() {
    if (openHeadsetWindow_) {
        openHeadsetWindow_(this);
    } else if (state_.idle) {
        postSetText(IDC_STATUS, "Bluetooth headsets cannot be chosen in this build.");
    }
}

void MainWindow::settingCommand(int id) {
    const SettingRow* row = settingOfControl(id);
    if (row == nullptr) return;
    if (id == IDC_CONNECT_SOUND) {
        // The box, the menu item and the key all flip the setting; the box follows it.
        state_.connectSoundOn = !state_.connectSoundOn;
        setChecked(IDC_CONNECT_SOUND, state_.connectSoundOn);
    } else if (!row->radios.empty()) {
        if (!isChecked(id)) return;  // a radio button that is not checked changes nothing
        setSettingValue(state_, *row, valueOfRadio(*row, id));
    } else if (id == IDC_THRESHOLD_SOUND) {
        setThresholdSound(state_, sound_, isChecked(id));
    } else if (row->code == SettingCode::Scale) {
        setSettingValue(state_, *row, isChecked(id) ? 1 : 2);
    } else {
        setSettingValue(state_, *row, isChecked(id) ? 1 : 0);
    }
    // A changed setting goes to disk at once (the writer's thread): a crash or a power cut loses none.
    saveSettingsFile();
    if (row->redrawsChart) requestChartRedraw();
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void MainWindow::closeEvent(QCloseEvent* event) {
    orderlyShutdown();
    event->accept();
}

void MainWindow::orderlyShutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    sound_.stopAll();
    sound_.setVolume(static_cast<std::uint16_t>(state_.savedVolume.load() & 0xFFFFU));
    saveSettingsFile();
    slots_[slotIndex(PictureSlot::Signal)] = QImage();
    for (int id : {IDC_START, IDC_PAUSE, IDC_STOP}) {
        auto it = controls_.find(id);
        if (it != controls_.end()) {
            delete it->second;
            controls_.erase(it);
        }
    }
    releaseThread_ = std::jthread([this] { releaseForShutdown(); });
}

// Off the UI thread: whatever waits here (a settle time cut short, the library's release, the
// reader's end, the settings on disk) never holds the window.
void MainWindow::releaseForShutdown() {
    // Whatever the session control does ends first (a search, a settle time, an alarm).
    control_->exit();
    relay_->shutdown();  // an end sound's pause is cut short; events still queued are dropped
    if (state_.algoInited) {
        if (auto uninit = state_.algoEntry.uninitFn.load()) uninit();
    }
    headset_->stopReader();
    headset_->releaseConnection();
    settingsWriter_.flush();
    released_ = true;
}

void MainWindow::shutdown() {
    orderlyShutdown();
    if (releaseThread_.joinable()) releaseThread_.join();
}

}  // namespace stillpoint
