/*
 * Shows the Bluetooth devices in a list and lets the user pair one or store which way Start takes
 * to the headset. Requests go out through devices_, and its signals come back to refresh, say and
 * askPin, so the list and buttons follow the service's state. The choice goes through the file at
 * choiceFile_ and is read back for display. The rows double as data: the selected address, name
 * and paired state are taken from the cell texts. Device access is opened when the window is shown
 * and closed when it is hidden.
 */
#include "headset_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bluez_devices.h"
#include "headset_choice.h"

namespace stillpoint::bluez {
namespace {

// The order must match the header labels set in the constructor. kColumns comes last and so equals
// the number of columns, 5.
enum Column { kName, kAddress, kPaired, kConnected, kSignal, kColumns };

QString yesNo(bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

// devices_ is made a child of the window, as are the widgets, so Qt's parent ownership deletes
// them. The signals are connected only after the widgets exist, because refresh and say use them
// without null checks.
HeadsetWindow::HeadsetWindow(QWidget* parent, std::filesystem::path choiceFile)
    : QWidget(parent, Qt::Window), choiceFile_(std::move(choiceFile)), devices_(new BluezDevices(this)) {
    setWindowTitle(QStringLiteral("Headset"));
    setObjectName(QStringLiteral("headsetWindow"));
    setAccessibleName(QStringLiteral("Headset"));

    auto* caption = new QLabel(QStringLiteral("&Bluetooth devices:"), this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("deviceList"));
    list_->setAccessibleName(QStringLiteral("Bluetooth devices"));
    list_->setAccessibleDescription(
        QStringLiteral("Name, address, paired, connected and signal strength of each device"));
    list_->setColumnCount(kColumns);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Paired"),
                            QStringLiteral("Connected"), QStringLiteral("Signal")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With the list as its buddy, the caption's mnemonic (Alt+B) moves the keyboard focus to the
    // list.
    caption->setBuddy(list_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("headsetStatus"));
    status_->setAccessibleName(QStringLiteral("Headset window status"));
    status_->setWordWrap(true);
    choice_ = new QLabel(this);
    choice_->setObjectName(QStringLiteral("headsetChoice"));
    choice_->setAccessibleName(QStringLiteral("What Start uses"));

    auto button = [this](const QString& text, const QString& name, const QString& description) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAccessibleDescription(description);
        b->setAutoDefault(false);
        return b;
    };
    pair_ = button(QStringLiteral("&Pair"), QStringLiteral("pairButton"), QStringLiteral("Pair the selected device"));
    use_ = button(QStringLiteral("&Use this headset"), QStringLiteral("useButton"),
                  QStringLiteral("Start connects to the selected device through Bluetooth"));
    serial_ = button(QStringLiteral("Use &serial ports"), QStringLiteral("serialButton"),
                     QStringLiteral("Start searches the serial ports for the headset"));
    powerOn_ = button(QStringLiteral("&Turn Bluetooth on"), QStringLiteral("powerOnButton"),
                      QStringLiteral("Power the Bluetooth adapter on"));
    auto* closeButton =
        button(QStringLiteral("&Close"), QStringLiteral("closeButton"), QStringLiteral("Close this window"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {pair_, use_, serial_, powerOn_}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    // The stretch factor 1 gives the list the spare height when the window grows.
    layout->addWidget(list_, 1);
    layout->addWidget(status_);
    layout->addWidget(choice_);
    layout->addLayout(buttons);
    resize(620, 360);

    connect(pair_, &QPushButton::clicked, this, &HeadsetWindow::pairSelected);
    connect(use_, &QPushButton::clicked, this, &HeadsetWindow::useSelected);
    connect(serial_, &QPushButton::clicked, this, &HeadsetWindow::useSerialPorts);
    connect(powerOn_, &QPushButton::clicked, this, [this] {
        say(QStringLiteral("Turning Bluetooth on..."));
        devices_->powerOn();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { refresh(); });
    connect(devices_, &BluezDevices::changed, this, &HeadsetWindow::refresh);
    connect(devices_, &BluezDevices::problem, this, &HeadsetWindow::say);
    connect(devices_, &BluezDevices::pinRefused, this, &HeadsetWindow::askPin);
    // The message is set before refresh, so a state such as AdapterOff can replace it. In the
    // Ready state it stays, since it begins with the address and not with one of the prefixes
    // refresh clears.
    connect(devices_, &BluezDevices::pairFinished, this, [this](const QString& address, bool, const QString& text) {
        say(QStringLiteral("%1: %2").arg(address, text));
        refresh();
    });
    // First fill, before a signal has arrived: with no current row, Pair and Use start disabled.
    showChoice();
    refresh();
}

// Nothing to release by hand: devices_, the controls and an open PIN question are children of this
// window.
HeadsetWindow::~HeadsetWindow() = default;

void HeadsetWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    devices_->open();
}

void HeadsetWindow::hideEvent(QHideEvent* event) {
    devices_->close();
    QWidget::hideEvent(event);
}

// A plain QWidget, unlike QDialog, does not close on Esc by itself; other keys go on to the base
// class.
void HeadsetWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HeadsetWindow::say(const QString& text) { status_->setText(text); }

// Empty when no row is current; pairSelected takes that as nothing to do.
QString HeadsetWindow::selectedAddress() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? item->text(kAddress) : QString();
}

// Rebuilds the list from devices_ and then sets the status line and buttons from the service
// state. The selection is remembered by address, because clear() deletes the old items; if that
// device is gone, no row is made current here.
void HeadsetWindow::refresh() {
    const QString selected = selectedAddress();
    const QVector<BluetoothDevice>& devices = devices_->devices();
    // clear() and setCurrentItem() would otherwise emit currentItemChanged, which is connected to
    // refresh, and the rebuild would call itself.
    list_->blockSignals(true);
    list_->clear();
    for (const BluetoothDevice& d : devices) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kName, d.name);
        item->setText(kAddress, d.address);
        item->setText(kPaired, yesNo(d.paired));
        item->setText(kConnected, yesNo(d.connected));
        // A device without a signal reading gets an empty cell; a reading of -60 shows as "-60
        // dBm".
        item->setText(kSignal, d.rssi ? QStringLiteral("%1 dBm").arg(*d.rssi) : QString());
        if (d.address == selected) list_->setCurrentItem(item);
    }
    list_->blockSignals(false);

    const ServiceState state = devices_->state();
    switch (state) {
        case ServiceState::Absent: say(QStringLiteral("Bluetooth is not running on this computer.")); break;
        case ServiceState::NoAdapter: say(QStringLiteral("No Bluetooth adapter found.")); break;
        case ServiceState::AdapterOff: say(QStringLiteral("Bluetooth is off.")); break;
        case ServiceState::Ready:
            // Only texts that refresh itself writes are replaced here, recognised by how they
            // begin. "Bluetooth is off." gives way to the searching text or to a blank line, while
            // "Pairing with ..." or the result of a save stays. A new state message needs its
            // prefix added here, or it would remain after the service becomes ready.
            if (status_->text().isEmpty() || status_->text().startsWith(QStringLiteral("Bluetooth is")) ||
                status_->text().startsWith(QStringLiteral("No Bluetooth")) ||
                status_->text().startsWith(QStringLiteral("Searching"))) {
                say(devices_->discovering() ? QStringLiteral("Searching for nearby devices...") : QString());
            }
            break;
        case ServiceState::Unknown: break;
    }
    const QTreeWidgetItem* current = list_->currentItem();
    // Compares the cell with the same yesNo text that filled it, so both places must keep using
    // that function.
    const bool paired = current != nullptr && current->text(kPaired) == yesNo(true);
    pair_->setEnabled(current != nullptr && !paired && state == ServiceState::Ready);
    // Needs neither pairing nor a ready adapter, since using a headset only stores the choice.
    use_->setEnabled(current != nullptr);
    powerOn_->setVisible(state == ServiceState::AdapterOff);
}

// Loads the file again each time, so the line tells what is stored even after a failed save. A
// choice with a name shows as "name (address)", one without a name as the address alone.
void HeadsetWindow::showChoice() {
    const HeadsetChoice choice = loadHeadsetChoice(choiceFile_).choice;
    if (choice.way == HeadsetChoice::Way::Bluetooth) {
        const QString name = QString::fromStdString(choice.name);
        const QString address = QString::fromStdString(choice.address);
        choice_->setText(QStringLiteral("Start uses: headset %1")
                             .arg(name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address)));
    } else {
        choice_->setText(QStringLiteral("Start uses: the serial ports"));
    }
}

// Only starts the pairing; the outcome comes later through pairFinished, or through pinRefused,
// which leads to askPin.
void HeadsetWindow::pairSelected() {
    const QString address = selectedAddress();
    if (address.isEmpty()) return;
    say(QStringLiteral("Pairing with %1...").arg(address));
    devices_->pair(address);
}

void HeadsetWindow::askPin(const QString& address) {
    say(QStringLiteral("The headset %1 refused the PIN 0000.").arg(address));
    // At most one question exists: a previous one, answered or not, is deleted first, and deleting
    // null is harmless on the first call.
    delete pinQuestion_;
    pinQuestion_ = new QInputDialog(this);
    pinQuestion_->setObjectName(QStringLiteral("pinQuestion"));
    pinQuestion_->setWindowTitle(QStringLiteral("Headset PIN"));
    pinQuestion_->setLabelText(QStringLiteral("PIN of the headset %1:").arg(address));
    pinQuestion_->setAccessibleName(QStringLiteral("Headset PIN"));
    pinQuestion_->setInputMode(QInputDialog::TextInput);
    // The address is captured by value, so the PIN goes to the device that refused, even if
    // another row has been selected meanwhile. An empty answer starts nothing.
    connect(pinQuestion_, &QInputDialog::textValueSelected, this, [this, address](const QString& pin) {
        if (pin.isEmpty()) return;
        // The PIN must be stored before pair() is called, so that the new attempt can use it.
        devices_->setPin(address, pin);
        say(QStringLiteral("Pairing with %1...").arg(address));
        devices_->pair(address);
    });
    // open() returns at once, unlike exec(), and the answer arrives through the signal connected
    // above.
    pinQuestion_->open();
}

// Takes address and name from the current row and stores them. The choice line is reloaded whether
// or not the save worked.
void HeadsetWindow::useSelected() {
    const QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr) return;
    const HeadsetChoice choice{HeadsetChoice::Way::Bluetooth, item->text(kAddress).toStdString(),
                               item->text(kName).toStdString()};
    if (saveHeadsetChoice(choice, choiceFile_)) {
        say(QStringLiteral("Start now connects to %1.").arg(item->text(kName)));
    } else {
        say(QStringLiteral("The choice could not be saved in headset.cfg."));
    }
    showChoice();
}

void HeadsetWindow::useSerialPorts() {
    // A default-constructed HeadsetChoice stands for the serial ports; no selected row is needed.
    if (saveHeadsetChoice({}, choiceFile_)) {
        say(QStringLiteral("Start now searches the serial ports."));
    } else {
        say(QStringLiteral("The choice could not be saved in headset.cfg."));
    }
    showChoice();
}

// Looks for an existing window by type among the direct children of parent, the empty name
// matching any object name. Closing only hides the window, so a later call finds it and shows it
// again. Without a parent there is nothing to search, and each call makes a new window.
HeadsetWindow* openHeadsetWindow(QWidget* parent) {
    HeadsetWindow* window =
        parent != nullptr ? parent->findChild<HeadsetWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (window == nullptr) {
        window = new HeadsetWindow(parent);
    }
    window->show();
    // show() alone does not bring forward a window that is already visible behind others, so it is
    // also raised and activated.
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace stillpoint::bluez
