// The Headset window (menu "The actions", "Headset...", key "h"): the Bluetooth devices the system
// knows and, while the window is open, those discovery finds nearby; pairing; and the choice of how
// Start reaches the headset, kept in headset.cfg ("Use this headset" or "Use serial ports").
//
// Every request to the Bluetooth service is asynchronous (bluez_devices.h): the window never waits.
// Errors are shown on its own status line. Keyboard: the list takes the arrows, every button has a
// mnemonic, Esc closes the window; every control has an accessible name.
#pragma once

#include <filesystem>

#include <QWidget>

class QInputDialog;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace stillpoint::bluez {

class BluezDevices;

class HeadsetWindow final : public QWidget {
    Q_OBJECT

public:
    // `choiceFile`: where the choice is kept (headset.cfg of the current folder).
    explicit HeadsetWindow(QWidget* parent, std::filesystem::path choiceFile = "headset.cfg");
    ~HeadsetWindow() override;

    BluezDevices& devices() { return *devices_; }
    // The PIN question open after "0000" was refused, if any.
    QInputDialog* pinQuestion() const { return pinQuestion_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showChoice();
    QString selectedAddress() const;
    void pairSelected();
    void useSelected();
    void useSerialPorts();
    void askPin(const QString& address);
    void say(const QString& text);

    std::filesystem::path choiceFile_;
    BluezDevices* devices_;
    QTreeWidget* list_;
    QLabel* status_;
    QLabel* choice_;
    QPushButton* pair_;
    QPushButton* use_;
    QPushButton* serial_;
    QPushButton* powerOn_;
    QInputDialog* pinQuestion_ = nullptr;
};

// Shows the main window's Headset window, making it the first time.
HeadsetWindow* openHeadsetWindow(QWidget* parent);

}  // namespace stillpoint::bluez
