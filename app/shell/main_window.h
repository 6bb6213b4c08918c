// The main window: controls, menu, keyboard shortcuts, the canvas with the three picture slots,
// the threshold indicator and the chart, and the requests of other threads.
//
// Threads: the window lives on the UI thread. Its UiRequests and Display methods may be called from
// any thread; they never wait and are carried out on the UI thread in the order they were made
// (UiThreadQueue). Every widget is touched on the UI thread only.
//
// The canvas keeps what the painters drew (pictures, indicator, legend, chart) like the pixels of a
// window: a repaint shows the last drawing, and a resize draws the pictures and an ordinary chart
// redraw afresh.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QMainWindow>

#include "algo_library.h"
#include "control_ids.h"
#include "control_table.h"
#include "event_relay.h"
#include "program_state.h"
#include "session_control.h"
#include "session_ports.h"
#include "settings_writer.h"
#include "ui_thread_queue.h"

class QAbstractButton;
class QKeyEvent;

namespace stillpoint {

namespace journal {
class Writer;
}

class ClientCanvas;

// What the window is made with (Program builds it). Everything outlives the window.
struct WindowServices {
    ProgramState* state = nullptr;
    SoundOutput* sound = nullptr;
    // What binding the algorithm library came to: without its data stream entry the window has no
    // controls; not found, Start says so.
    AlgoBinding algoBinding = AlgoBinding::NotFound;
    // Writes the settings file off the UI thread.
    SettingsWriter* settingsWriter = nullptr;
    // The program's journal writer: the journal window shows when it cannot write and offers a new
    // journal then; null: neither.
    journal::Writer* journalWriter = nullptr;
    // Opens the Headset window over the given main window; none: the command says it is not available.
    std::function<void(QWidget*)> openHeadsetWindow;
};

// The session the window's commands go to and its orderly shutdown releases (Program builds it after
// the window, which is where its requests go). Everything outlives the window.
struct WindowSession {
    SessionControl* control = nullptr;
    EventRelay* relay = nullptr;
    HeadsetControl* headset = nullptr;
};

class MainWindow final : public QMainWindow, public UiRequests, public Display {
    Q_OBJECT
public:
    static constexpr int kOuterWidth = 1366;
    static constexpr int kOuterHeight = 633;

    explicit MainWindow(const WindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;
    // Gives the window its session, once, before the event loop runs.
    void attachSession(const WindowSession& session);

    // Places the outer window (frame included) at (0, 50), 1366 x 633, once the platform knows
    // the frame; call after show().
    void applyOuterGeometry();

    // UiRequests
    void postSetText(int controlId, std::string utf8Text) override;
    void postEnableControl(int controlId, bool enable) override;
    void postClickStop() override;

    // Display
    void showPicture(PictureSlot slot, std::string relativePath) override;
    void clearHeadsetPicture() override;
    void showThresholdIndicator(bool reached) override;
    void requestChartRedraw() override;
    void requestFullChartRedraw() override;

    // Runs a command as a click, menu item or shortcut does (UI thread). Start, Pause and Stop go to
    // the session control, which carries them out on its own thread.
    void command(int id);
    // A typed character as the main window receives it; true when it was a shortcut.
    bool shortcut(const QString& text, Qt::KeyboardModifiers modifiers);

    // For the program and its tests.
    QWidget* control(int id) const;
    // A control's place in client coordinates (radio buttons sit in a panel of their group).
    QRect controlRect(int id) const;
    bool hasControls() const { return !controls_.empty(); }
    AlgoBinding algoBinding() const { return algoBinding_; }
    QWidget* clientArea() const;
    const QImage& canvasImage() const { return canvas_; }
    const std::string& lastScreenshot() const { return lastScreenshot_; }
    // Carries out every request queued so far (UI thread).
    void processRequests() { queue_.drain(); }
    // The orderly shutdown that every way of ending the program takes (Exit, the close box and the
    // termination signals reach it by closing the window; a lost display may call it directly):
    // stops the sound, restores the volume, hands the settings to their writer and destroys the push
    // buttons, all at once; then, off the UI thread, cuts short whatever the session control does,
    // records the end of a running session, releases the algorithm library, stops the packet reader,
    // releases the connection and writes the settings. Returns at once (UI thread); runs once.
    void orderlyShutdown();
    // Waits until the orderly shutdown has finished, starting it first when it has not begun (the
    // program after its event loop, the destructor).
    void shutdown();
    // True once the orderly shutdown has finished.
    bool shutdownFinished() const { return released_.load(); }
    // Replaces the folder opener (tests): receives the folder's absolute path.
    void setFolderOpener(std::function<void(const QString&)> opener) { openFolder_ = std::move(opener); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class ClientCanvas;

    void loadSettingsFile();
    void saveSettingsFile();
    void createMenu();
    std::map<RadioGroup, QWidget*> createRadioPanels();
    void createControls();
    void applySettingsToControls();
    void layoutControls();
    void placeStatusLine();
    void canvasResized();
    void setChecked(int id, bool on);
    bool isChecked(int id) const;

    // Carried out on the UI thread.
    void setText(int id, const QString& text);
    void enableControl(int id, bool enable);
    void drawPicture(PictureSlot slot, const QString& relativePath);
    void eraseHeadsetArea();
    void drawIndicator(bool reached);
    void drawChart(bool fullView);
    void drawSlots();

    // Commands.
    void startCommand();
    void pauseCommand();
    void stopCommand();
    void exitCommand();
    void aboutCommand();
    void screenshotCommand();
    void openScreenshotFolderCommand();
    void journalCommand();
    void headsetCommand();
    void settingCommand(int id);

    void releaseForShutdown();

    ProgramState& state_;
    SoundOutput& sound_;
    SettingsWriter& settingsWriter_;
    const AlgoBinding algoBinding_;
    SessionControl* control_ = nullptr;
    EventRelay* relay_ = nullptr;
    HeadsetControl* headset_ = nullptr;

    UiThreadQueue queue_{this};
    ClientCanvas* canvasWidget_ = nullptr;
    QImage canvas_;
    std::array<QImage, 3> slots_;  // Signal, Status, Headset
    std::map<int, QWidget*> controls_;
    bool settingsLoaded_ = false;
    bool shutDown_ = false;  // the orderly shutdown has begun
    std::atomic<bool> released_{false};
    std::jthread releaseThread_;
    std::string lastScreenshot_;
    std::function<void(const QString&)> openFolder_;
    journal::Writer* journalWriter_ = nullptr;
    std::function<void(QWidget*)> openHeadsetWindow_;
};

}  // namespace stillpoint
