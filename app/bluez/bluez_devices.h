// The Bluetooth devices the system's Bluetooth service knows, kept up to date for the Headset window,
// with discovery, pairing through an agent of our own, and powering the adapter on.
//
// Threads: lives on the UI thread; every D-Bus call is asynchronous, so the window never waits for
// the service. What the service reports (devices appearing, vanishing, changing) reloads the list
// once per short interval.
//
// Pairing: our agent answers the device's PIN request with "0000" (what headsets of this kind use);
// when that is refused, pinRefused() asks the window for the user's PIN, and the next pair() of that
// device answers with it.
#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

namespace stillpoint::bluez {

struct BluetoothDevice {
    QString path;
    QString address;  // "AA:BB:CC:DD:EE:FF"
    QString name;     // the alias the service shows, or the address when it has none
    bool paired = false;
    bool connected = false;
    std::optional<int> rssi;  // signal strength in dBm, while discovery hears it
};

enum class ServiceState { Unknown, Absent, NoAdapter, AdapterOff, Ready };

class BluezDevices;

// org.bluez.Agent1 at kAgentPath, registered while the window pairs.
class PairingAgent final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")

public:
    PairingAgent(BluezDevices& devices, QObject* parent) : QObject(parent), devices_(devices) {}

public slots:
    void Release() {}
    QString RequestPinCode(const QDBusObjectPath& device);
    void DisplayPinCode(const QDBusObjectPath& device, const QString& pin);
    uint RequestPasskey(const QDBusObjectPath& device);
    void DisplayPasskey(const QDBusObjectPath& device, uint passkey, ushort entered);
    void RequestConfirmation(const QDBusObjectPath& device, uint passkey);
    void RequestAuthorization(const QDBusObjectPath& device);
    void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
    void Cancel();

private:
    BluezDevices& devices_;
};

class BluezDevices final : public QObject {
    Q_OBJECT

public:
    explicit BluezDevices(QObject* parent = nullptr);
    ~BluezDevices() override;

    // Connects to the service, loads the devices and starts discovery. Again after close(): anew.
    void open();
    // Stops discovery (if we started it).
    void close();

    const QVector<BluetoothDevice>& devices() const { return devices_; }
    ServiceState state() const { return state_; }
    bool discovering() const { return discovering_; }

    // Pairs the device (asynchronously): pairFinished() tells how it went.
    void pair(const QString& address);
    // The PIN our agent answers with for the device from now on (the user's, after "0000" was refused).
    void setPin(const QString& address, const QString& pin);
    QString pinFor(const QString& devicePath) const;
    // Asks the service to power the adapter on; errors come as problem().
    void powerOn();

signals:
    void changed();
    // A short text for the window's status line (an error, or what the agent was told).
    void problem(const QString& text);
    void pairFinished(const QString& address, bool paired, const QString& text);
    // "0000" was refused: the window asks the user for the PIN of `address`.
    void pinRefused(const QString& address);

private slots:
    void onBusSignal(const QDBusMessage& message);

private:
    void reload();
    void startDiscovery();
    void registerAgent(const QString& address);
    QString addressOf(const QString& devicePath) const;

    QDBusConnection bus_;
    PairingAgent* agent_;
    bool agentRegistered_ = false;
    QTimer reloadTimer_;
    QVector<BluetoothDevice> devices_;
    QString adapterPath_;
    ServiceState state_ = ServiceState::Unknown;
    bool discovering_ = false;      // we started discovery and have not stopped it
    bool wantDiscovery_ = false;    // the window is open
    QMap<QString, QString> pins_;   // address -> PIN the user gave
    QMap<QString, bool> triedPin_;  // address -> "0000" was answered in the current pairing
};

}  // namespace stillpoint::bluez
