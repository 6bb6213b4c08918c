#include "main_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QUrl>

#include "about_dialog.h"
#include "assessment.h"
#include "chart_painter.h"
#include "client_canvas.h"
#include "control_ids.h"
#include "data_files.h"
#include "picture_files.h"
#include "screenshot.h"
#include "settings_file.h"
#include "settings_text.h"
#include "session_commands.h"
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

// A text control shows "&&" as one ampersand and hides a single one, like the platform's labels.
QString staticText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

MainWindow::MainWindow(const WindowServices& services, QWidget* parent)
    : QMainWindow(parent),
      state_(*services.state),
      sound_(*services.sound),
      clock_(*services.clock),
      connector_(services.connector),
      headset_(services.headset) {
    if (connector_ == nullptr) {
        ownConnector_ = std::make_unique<NoHeadsetConnector>(state_, *this);
        connector_ = ownConnector_.get();
    }
    if (headset_ == nullptr) {
        ownHeadset_ = std::make_unique<NoHeadsetControl>(state_);
        headset_ = ownHeadset_.get();
    }
    eventHandler_ = std::make_unique<SessionEventHandler>(
        state_, SessionPorts{*this, *this, sound_, *headset_, clock_});
    registration_ = std::make_unique<EventHandlerRegistration>(*eventHandler_);

    setWindowTitle(QStringLiteral("Stillpoint, ver. 30.03.2024"));
    const QString icon = findDataFile(QStringLiteral("images/stillpoint.bmp"));
    if (!icon.isEmpty()) setWindowIcon(QIcon(icon));
    openFolder_ = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    canvasWidget_ = new ClientCanvas(this);
    setCentralWidget(canvasWidget_);
    createMenu();
    move(0, 50);
    resize(kOuterWidth, kOuterHeight);

    // Window creation: the signal picture, the algorithm library, the controls and the settings.
    slots_[slotIndex(PictureSlot::Signal)] = QImage(findDataFile(QString::fromLatin1(kSignalPicture0)));
    algoLoad_ = loadAlgoLibrary(state_.algoEntry, services.algoCandidates.empty()
                                                      ? algoLibraryCandidates()
                                                      : services.algoCandidates);
    if (algoLoad_.binding != AlgoBinding::NotBound) {
        createControls();
        loadSettingsFile();
        applySettingsToControls();
        enableControl(IDC_PAUSE, false);
        enableControl(IDC_STOP, false);
    }
    canvasResized();
    canvasWidget_->setFocus();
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
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("The co&nnect sound\tn"), IDC_CONNECT_SOUND);
    add(file, QStringLiteral("E&xit"), IDM_EXIT);
    QMenu* actions = menuBar()->addMenu(QStringLiteral("The &actions"));
    add(actions, QStringLiteral("&Start\ts, Enter"), IDC_START);
    add(actions, QStringLiteral("&Pause\tp, Spacebar"), IDC_PAUSE);
    add(actions, QStringLiteral("S&top\tt, Esc"), IDC_STOP);
    add(actions, QStringLiteral("S&creenshot\tc"), IDM_SCREENSHOT);
    add(actions, QStringLiteral("Open screenshot f&older\to"), IDM_OPEN_SCREENSHOTS);
    QAction* shot = menuBar()->addAction(QStringLiteral("S&creenshot"));
    connect(shot, &QAction::triggered, this, [this] { command(IDM_SCREENSHOT); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("A&bout\tb"), IDM_ABOUT);
}

void MainWindow::createControls() {
    std::map<RadioGroup, QButtonGroup*> groups;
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
            case ControlKind::RadioButton: {
                auto* r = new QRadioButton(text, canvasWidget_);
                r->setAutoExclusive(false);
                QButtonGroup*& group = groups[def.group];
                if (group == nullptr) {
                    group = new QButtonGroup(this);
                    group->setExclusive(true);
                    radioGroups_.push_back(group);
                }
                group->addButton(r, def.id);
                w = r;
                break;
            }
            case ControlKind::CheckBox:
                w = new QCheckBox(text, canvasWidget_);
                break;
            case ControlKind::Text: {
                auto* l = new QLabel(text, canvasWidget_);
                l->setTextFormat(Qt::PlainText);
                l->setAlignment((def.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
                w = l;
                break;
            }
        }
        w->setGeometry(def.x, def.y, def.w, def.h);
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
}

void MainWindow::loadSettingsFile() {
    loadSettings(state_);
    applySettings(state_);
    settingsLoaded_ = true;
}

// Settings that were never read (a window without controls) are not written over the user's file.
void MainWindow::saveSettingsFile() {
    if (settingsLoaded_) saveSettings(state_);
}

void MainWindow::setChecked(int id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(control(id))) b->setChecked(on);
}

bool MainWindow::isChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(control(id));
    return b != nullptr && b->isChecked();
}

void MainWindow::checkRadioOf(RadioGroup group, int index) {
    const std::vector<int>& members = radioGroupMembers(group);
    if (index >= 0 && index < static_cast<int>(members.size())) setChecked(members[index], true);
}

void MainWindow::applySettingsToControls() {
    auto indexOf = [](const std::vector<int>& values, int v) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == v) return static_cast<int>(i);
        }
        return -1;
    };
    const ProgramState& s = state_;
    checkRadioOf(RadioGroup::Threshold, indexOf({40, 50, 55, 60, 70, 80, 90, 100}, s.threshold));
    checkRadioOf(RadioGroup::SoundCondition, s.soundWhenBelow == 0 ? 0 : 1);
    checkRadioOf(RadioGroup::SoundKind, s.soundIsNoise == 0 ? 0 : 1);
    setChecked(IDC_WINDOW_100S, s.window100s);
    setChecked(IDC_CONNECT_SOUND, s.connectSoundOn);
    setChecked(IDC_SHOW_SINKING, s.showSinking);
    setChecked(IDC_CHART_BIN_AVERAGE, s.chartBinAverage);
    const int bandBoxes[] = {IDC_SHOW_DELTA, IDC_SHOW_THETA, IDC_SHOW_ALPHA1, IDC_SHOW_ALPHA2,
                             IDC_SHOW_BETA1, IDC_SHOW_BETA2, IDC_SHOW_GAMMA1, IDC_SHOW_GAMMA2};
    for (std::size_t b = 0; b < kBandCount; ++b) setChecked(bandBoxes[b], s.showBand[b]);
    setChecked(IDC_TIMER_ON, s.timerOn);
    checkRadioOf(RadioGroup::Timer,
                 indexOf({60, 120, 180, 300, 600, 900, 1200, 1800, 3600}, s.timerSeconds));
    checkRadioOf(RadioGroup::StopWindow, indexOf({20, 30, 60, 120}, s.stopWindowSeconds));
    checkRadioOf(RadioGroup::StopLevel, indexOf({45, 50, 55, 60, 65, 70, 75, 80}, s.stopLevel));
    setChecked(IDC_STOP_RULE_ON, s.stopRuleOn);
    setChecked(IDC_SHOW_DISTRACTION, s.showDistraction);
    setChecked(IDC_SHOW_LEVEL, s.showLevel);
    setChecked(IDC_SKIP_FIRST_30, s.skipFirst30);
    setChecked(IDC_SCALE_200, s.levelScale == 1);
    setChecked(IDC_THRESHOLD_SOUND, s.thresholdSoundOn);
    setChecked(IDC_PEAK_SOUND, s.peakSoundOn);
    checkRadioOf(RadioGroup::Averaging, s.averaging1s ? 0 : 1);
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
    place(IDC_STATUS, 10, h - 38, 400, 20);
    place(IDC_ADVICE, 10, h - 66, 1350, 20);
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
        label->setText(staticText(text));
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
        endSessionAtFullHistory();
    }
}

void MainWindow::endSessionAtFullHistory() {
    silenceForFullHistory(state_, sound_, *this);
    if (state_.algoRunning) {
        if (auto stop = state_.algoEntry.stopFn.load()) stop();
    }
    if (state_.algoInited) {
        if (auto uninit = state_.algoEntry.uninitFn.load()) uninit();
    }
    clock_.sleepMs(900);
    headset_->stopReader();
    headset_->releaseConnection();
    showPicture(PictureSlot::Status, kStopPicture);
    showThresholdIndicator(false);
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
        default: settingCommand(id); return;
    }
}

void MainWindow::startCommand() {
    if (!state_.idle) return;
    if (algoLoad_.binding != AlgoBinding::Bound) {
        postSetText(IDC_STATUS, std::string("The algorithm library ") + kAlgoLibraryFileName +
                                    " is missing; a session cannot start.");
        return;
    }
    // A reader already runs (a second Start before the first second arrived): two readers must never
    // read one connection, so this Start is ignored.
    if (connector_->readerRunning()) return;
    if (!prepareStart(state_, *this, *this)) return;
    if (!connector_->connectHeadset()) return;

    QByteArray dataPath = QDir::currentPath().toLocal8Bit();
    if (dataPath.size() > 1023) dataPath.truncate(1023);
    state_.algoTypes = QMX_SIG_ATTENTION | QMX_SIG_MEDITATION | QMX_SIG_BANDPOWER;
    const AlgoEntryPoints& e = state_.algoEntry;
    if (!state_.algoInited) {
        if (auto reg = e.registerCallbackFn.load()) reg(&sessionEventCallback, registration_->userData());
        if (auto init = e.initFn.load()) {
            const int rc = init(state_.algoTypes, dataPath.constData());
            if (rc != QMX_RET_OK) {
                postSetText(IDC_STATUS, QStringLiteral("QmxCalc inited failure [%1]").arg(rc).toStdString());
            }
        }
    }
    if (state_.algoRunning) return;
    auto start = e.startFn.load();
    if (start == nullptr || start(0) != QMX_RET_OK) return;
    showPicture(PictureSlot::Status, kPlayPicture);
}

void MainWindow::pauseCommand() {
    silenceBeforePause(state_, sound_);
    if (state_.idle) return;
    auto* pause = qobject_cast<QAbstractButton*>(control(IDC_PAUSE));
    const QString text = pause != nullptr ? pause->text().left(20) : QString();
    const AlgoEntryPoints& e = state_.algoEntry;
    if (text == QLatin1String("Resume")) {
        markResumed(state_, clock_);
        showPicture(PictureSlot::Status, kPlayPicture);
        if (auto start = e.startFn.load()) start(0);
        return;
    }
    if (auto pauseFn = e.pauseFn.load()) pauseFn();
    silenceAfterPause(state_, sound_);
}

void MainWindow::stopCommand() {
    if (state_.idle) return;
    clearHeadsetPicture();
    clearLevelForStop(*this);
    const AlgoEntryPoints& e = state_.algoEntry;
    if (auto stop = e.stopFn.load()) stop();
    if (state_.algoInited) {
        if (auto uninit = e.uninitFn.load()) uninit();
    }
    silenceForStop(state_, sound_);
    clock_.sleepMs(900);
    headset_->stopReader();
    headset_->releaseConnection();
    showPicture(PictureSlot::Status, kStopPicture);
    clearHeadsetPicture();
    postSessionAssessment(state_, *this);
    // Full-view redraw; every drawing runs on this thread, so none can be in progress here.
    requestFullChartRedraw();
}

void MainWindow::exitCommand() {
    if (state_.algoInited) {
        if (auto uninit = state_.algoEntry.uninitFn.load()) uninit();
    }
    headset_->stopReader();
    headset_->releaseConnection();
    close();
}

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

void MainWindow::settingCommand(int id) {
    ProgramState& s = state_;
    auto radio = [this, id](RadioGroup group, auto apply) {
        const std::vector<int>& members = radioGroupMembers(group);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i] == id) {
                if (isChecked(id)) apply(static_cast<int>(i));
                return true;
            }
        }
        return false;
    };
    if (radio(RadioGroup::Threshold, [&](int i) {
            static const int v[] = {40, 50, 55, 60, 70, 80, 90, 100};
            s.threshold = v[i];
        }))
        return;
    if (radio(RadioGroup::SoundCondition, [&](int i) { s.soundWhenBelow = i; })) return;
    if (radio(RadioGroup::SoundKind, [&](int i) { s.soundIsNoise = i; })) return;
    if (radio(RadioGroup::Averaging, [&](int i) { s.averaging1s = i == 0; })) return;
    if (radio(RadioGroup::Timer, [&](int i) {
            static const int v[] = {60, 120, 180, 300, 600, 900, 1200, 1800, 3600};
            s.timerSeconds = v[i];
        }))
        return;
    if (radio(RadioGroup::StopLevel, [&](int i) {
            static const int v[] = {45, 50, 55, 60, 65, 70, 75, 80};
            s.stopLevel = v[i];
        }))
        return;
    if (radio(RadioGroup::StopWindow, [&](int i) {
            static const int v[] = {20, 30, 60, 120};
            s.stopWindowSeconds = v[i];
        }))
        return;

    const bool on = isChecked(id);
    switch (id) {
        case IDC_CONNECT_SOUND:
            // The box, the menu item and the key all flip the setting; the box follows it.
            s.connectSoundOn = !s.connectSoundOn;
            setChecked(IDC_CONNECT_SOUND, s.connectSoundOn);
            return;
        case IDC_WINDOW_100S: s.window100s = on; break;
        case IDC_SHOW_DELTA: s.showBand[idx(Band::Delta)] = on; break;
        case IDC_SHOW_THETA: s.showBand[idx(Band::Theta)] = on; break;
        case IDC_SHOW_ALPHA1: s.showBand[idx(Band::Alpha1)] = on; break;
        case IDC_SHOW_ALPHA2: s.showBand[idx(Band::Alpha2)] = on; break;
        case IDC_SHOW_BETA1: s.showBand[idx(Band::Beta1)] = on; break;
        case IDC_SHOW_BETA2: s.showBand[idx(Band::Beta2)] = on; break;
        case IDC_SHOW_GAMMA1: s.showBand[idx(Band::Gamma1)] = on; break;
        case IDC_SHOW_GAMMA2: s.showBand[idx(Band::Gamma2)] = on; break;
        case IDC_SHOW_SINKING: s.showSinking = on; break;
        case IDC_CHART_BIN_AVERAGE: s.chartBinAverage = on; break;
        case IDC_SHOW_DISTRACTION: s.showDistraction = on; break;
        case IDC_SHOW_LEVEL: s.showLevel = on; break;
        case IDC_SCALE_200: s.levelScale = on ? 1 : 2; break;
        case IDC_TIMER_ON: s.timerOn = on; return;
        case IDC_STOP_RULE_ON: s.stopRuleOn = on; return;
        case IDC_SKIP_FIRST_30: s.skipFirst30 = on; return;
        case IDC_PEAK_SOUND: s.peakSoundOn = on; return;
        case IDC_THRESHOLD_SOUND: setThresholdSound(s, sound_, on); return;
        default: return;
    }
    requestChartRedraw();  // the settings above change what the chart shows
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void MainWindow::closeEvent(QCloseEvent* event) {
    shutdown();
    event->accept();
}

void MainWindow::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    sound_.stopAll();
    sound_.setVolume(static_cast<std::uint16_t>(state_.savedVolume.load() & 0xFFFFU));
    saveSettingsFile();
    slots_[slotIndex(PictureSlot::Signal)] = QImage();
    if (state_.algoInited) {
        if (auto uninit = state_.algoEntry.uninitFn.load()) uninit();
    }
    headset_->stopReader();
    headset_->releaseConnection();
    for (int id : {IDC_START, IDC_PAUSE, IDC_STOP}) {
        auto it = controls_.find(id);
        if (it != controls_.end()) {
            delete it->second;
            controls_.erase(it);
        }
    }
}

}  // namespace stillpoint
