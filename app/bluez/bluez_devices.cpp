/*
 * Mirrors the Bluetooth service's objects into a sorted device list and pairs devices through an
 * agent exported on the same bus connection. open() subscribes to the service's signals and calls
 * reload(); later signals start a short timer that leads to the next reload. A successful reload
 * replaces the list, the adapter path and the state together, then tries to start discovery.
 * Pairing may go through pair() twice, with registerAgent() in between, while the agent answers
 * PIN requests from pinFor(). Replies arrive through call watchers, so the methods return before
 * their results are known.
 */
#include "bluez_devices.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "bluez_names.h"
#include "bluez_types.h"

namespace stillpoint::bluez {
namespace {

// Qt finds the connection by this name, so opening and disconnecting must use the same one.
constexpr char kWindowConnectionName[] = "stillpoint-bluez-window";
constexpr int kReloadDelayMs = 150;  // what the service reports within this time comes as one reload
// Replaces the default D-Bus reply timeout for the Pair call, which may have to wait for a person
// to act on the headset.
constexpr int kPairTimeoutMs = 90000;

// Turns a D-Bus error into a sentence for the user. An error outside the three known cases shows
// the service's own message, or the error name when the message is empty.
QString serviceText(const QString& errorName, const QString& message) {
    switch (failureForError(errorName.toStdString(), message.toStdString())) {
        case BluetoothFailure::ServiceAbsent: return QStringLiteral("Bluetooth is not running on this computer.");
        case BluetoothFailure::AdapterOff: return QStringLiteral("Bluetooth is off.");
        case BluetoothFailure::NoAnswer: return QStringLiteral("Bluetooth did not answer in time.");
        default: return QStringLiteral("Bluetooth refused: %1").arg(message.isEmpty() ? errorName : message);
    }
}

}  // namespace

// ----- PairingAgent -----

QString PairingAgent::RequestPinCode(const QDBusObjectPath& device) { return devices_.pinFor(device.path()); }

void PairingAgent::DisplayPinCode(const QDBusObjectPath&, const QString& pin) {
    emit devices_.problem(QStringLiteral("Enter the PIN %1 on the headset.").arg(pin));
}

// The agent interface wants a number here, so the PIN text is converted: "1234" becomes 1234,
// "0000" becomes 0, and text that is not a number also gives 0.
uint PairingAgent::RequestPasskey(const QDBusObjectPath& device) { return devices_.pinFor(device.path()).toUInt(); }

void PairingAgent::DisplayPasskey(const QDBusObjectPath&, uint passkey, ushort) {
    // Passkeys have six digits, so leading zeros are filled in: 1234 is shown as 001234.
    emit devices_.problem(QStringLiteral("Enter the passkey %1 on the headset.").arg(passkey, 6, 10, QLatin1Char('0')));
}

// A headset has no display to compare a passkey on: pairing it is what the user asked for.
void PairingAgent::RequestConfirmation(const QDBusObjectPath&, uint) {}
void PairingAgent::RequestAuthorization(const QDBusObjectPath&) {}
void PairingAgent::AuthorizeService(const QDBusObjectPath&, const QString&) {}

void PairingAgent::Cancel() { emit devices_.problem(QStringLiteral("Pairing was cancelled.")); }

// ----- BluezDevices -----

BluezDevices::BluezDevices(QObject* parent)
    : QObject(parent), bus_(QString::fromLatin1(kWindowConnectionName)), agent_(new PairingAgent(*this, this)) {
    registerTypes();
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(kReloadDelayMs);
    connect(&reloadTimer_, &QTimer::timeout, this, &BluezDevices::reload);
}

BluezDevices::~BluezDevices() {
    // Comes before the disconnect, because StopDiscovery still needs the connection.
    close();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kWindowConnectionName));
}

// close() leaves the connection, the exported agent and the signal subscriptions in place. Opening
// again on a live connection therefore skips the setup and just reloads; repeating the setup would
// subscribe a second time.
void BluezDevices::open() {
    wantDiscovery_ = true;
    if (!bus_.isConnected()) {
        // Qt keeps a broken connection registered under its name, so the name is freed before a
        // new connection takes it.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kWindowConnectionName));
        bus_ = systemBus(QString::fromLatin1(kWindowConnectionName));
        if (!bus_.isConnected()) {
            state_ = ServiceState::Absent;
            emit changed();
            return;
        }
        // Makes the agent's slots callable at the path that registerAgent() later gives to the
        // service.
        bus_.registerObject(QString::fromLatin1(kAgentPath), agent_, QDBusConnection::ExportAllSlots);
        const QString service = QString::fromLatin1(kService);
        // The empty path in the last entry matches any object, so property changes of adapters and
        // devices alike arrive. The slot takes the raw message, which lets one slot serve signals
        // with different arguments.
        for (const auto& [path, interface, name] :
             {std::tuple{QStringLiteral("/"), QString::fromLatin1(kObjectManagerInterface),
                         QStringLiteral("InterfacesAdded")},
              std::tuple{QStringLiteral("/"), QString::fromLatin1(kObjectManagerInterface),
                         QStringLiteral("InterfacesRemoved")},
              std::tuple{QString(), QString::fromLatin1(kPropertiesInterface), QStringLiteral("PropertiesChanged")}}) {
            bus_.connect(service, path, interface, name, this, SLOT(onBusSignal(QDBusMessage)));
        }
        // The service starting or ending changes everything.
        bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                     SLOT(onBusSignal(QDBusMessage)));
    }
    // Discovery is not started here: it needs the Ready state, which is known once the reply to
    // this reload is in.
    reload();
}

// Clearing wantDiscovery_ also covers a reload still under way, whose reply would otherwise start
// discovery again after the window closed.
void BluezDevices::close() {
    wantDiscovery_ = false;
    if (discovering_ && bus_.isConnected() && !adapterPath_.isEmpty()) {
        bus_.asyncCall(bluezCall(adapterPath_, kAdapterInterface, "StopDiscovery"));
    }
    discovering_ = false;
}

void BluezDevices::onBusSignal(const QDBusMessage& message) {
    // The bus sends NameOwnerChanged for every name that comes or goes; the first argument is that
    // name, and names other than the service's are ignored.
    if (message.member() == QStringLiteral("NameOwnerChanged") &&
        (message.arguments().isEmpty() || message.arguments().first().toString() != QString::fromLatin1(kService))) {
        return;
    }
    if (message.member() == QStringLiteral("NameOwnerChanged")) {
        discovering_ = false;  // a new service knows nothing of our discovery or agent
        agentRegistered_ = false;
    }
    // A running timer is not restarted, so a steady stream of signals cannot put the reload off.
    // Signals at 0, 50 and 140 ms give one reload at 150 ms; one at 160 ms starts the next wait,
    // to 310 ms.
    if (!reloadTimer_.isActive()) {
        reloadTimer_.start();
    }
}

// Asks for the service's whole object tree and rebuilds everything from the reply. Until that
// arrives the previous list and state stay visible.
void BluezDevices::reload() {
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(bluezCall(QStringLiteral("/"), kObjectManagerInterface, "GetManagedObjects")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<ManagedObjects> reply = *w;
        // The old list is dropped on failure. An absent service is told through the state alone;
        // other errors leave the state Unknown and also send a text.
        if (reply.isError()) {
            devices_.clear();
            adapterPath_.clear();
            state_ = failureForError(reply.error().name().toStdString(), reply.error().message().toStdString()) ==
                             BluetoothFailure::ServiceAbsent
                         ? ServiceState::Absent
                         : ServiceState::Unknown;
            if (state_ != ServiceState::Absent) {
                emit problem(serviceText(reply.error().name(), reply.error().message()));
            }
            emit changed();
            return;
        }
        const ManagedObjects objects = reply.value();
        QVector<BluetoothDevice> found;
        QString adapter;
        bool powered = false;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            const auto adapterProps = it->constFind(QString::fromLatin1(kAdapterInterface));
            // The first adapter is taken as a fallback and a powered one replaces it. With hci0
            // off and hci1 on, hci1 is chosen; with hci0 on and hci1 off, hci0 stays. If several
            // are on, the last one visited wins.
            if (adapterProps != it->cend() &&
                (adapter.isEmpty() || adapterProps->value(QStringLiteral("Powered")).toBool())) {
                adapter = it.key().path();
                powered = adapterProps->value(QStringLiteral("Powered")).toBool();
            }
            const auto props = it->constFind(QString::fromLatin1(kDeviceInterface));
            if (props == it->cend()) {
                continue;
            }
            BluetoothDevice d;
            d.path = it.key().path();
            // Upper case is the form that pair() and the keys of pins_ rely on.
            d.address = props->value(QStringLiteral("Address")).toString().toUpper();
            d.name = props->value(QStringLiteral("Alias")).toString();
            if (d.name.isEmpty()) d.name = props->value(QStringLiteral("Name")).toString();
            if (d.name.isEmpty()) d.name = d.address;
            d.paired = props->value(QStringLiteral("Paired")).toBool();
            d.connected = props->value(QStringLiteral("Connected")).toBool();
            // Without the property the value stays empty, since 0 would read as a real and very
            // strong signal.
            if (props->contains(QStringLiteral("RSSI"))) d.rssi = props->value(QStringLiteral("RSSI")).toInt();
            found.push_back(d);
        }
        // Paired devices come first, then names without regard to case: a paired "zeta" stands
        // before an unpaired "Alpha".
        std::sort(found.begin(), found.end(), [](const BluetoothDevice& a, const BluetoothDevice& b) {
            return a.paired != b.paired ? a.paired : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        devices_ = found;
        adapterPath_ = adapter;
        state_ = adapter.isEmpty() ? ServiceState::NoAdapter : powered ? ServiceState::Ready : ServiceState::AdapterOff;
        // Discovery does not survive the loss of a ready adapter. Clearing the flag lets
        // startDiscovery() ask again when a later reload finds the adapter ready.
        if (state_ != ServiceState::Ready) {
            discovering_ = false;
        }
        // Runs before changed(), so listeners already see the new value of discovering().
        startDiscovery();
        emit changed();
    });
}

void BluezDevices::startDiscovery() {
    if (!wantDiscovery_ || discovering_ || state_ != ServiceState::Ready) {
        return;
    }
    // Set before the reply, so a reload in the meantime does not send a second request and close()
    // knows there is something to stop. An InProgress error keeps it set because discovery is
    // already running; other errors clear it, and a later reload tries again.
    discovering_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(bluezCall(adapterPath_, kAdapterInterface, "StartDiscovery")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError() && reply.error().name() != QStringLiteral("org.bluez.Error.InProgress")) {
            discovering_ = false;
            emit problem(QStringLiteral("Searching for headsets failed: %1").arg(reply.error().message()));
            emit changed();
        }
    });
}

// Gives an empty string for a path that is not in the current list.
QString BluezDevices::addressOf(const QString& devicePath) const {
    for (const BluetoothDevice& d : devices_) {
        if (d.path == devicePath) return d.address;
    }
    return {};
}

void BluezDevices::setPin(const QString& address, const QString& pin) { pins_[address.toUpper()] = pin; }

QString BluezDevices::pinFor(const QString& devicePath) const {
    const QString address = addressOf(devicePath);
    const auto given = pins_.constFind(address);
    if (given != pins_.cend()) {
        return *given;
    }
    // Notes that the default PIN was used, which pair() needs to tell a refused default from a
    // refused PIN of the user's. The method is const for its callers, hence the cast.
    const_cast<BluezDevices*>(this)->triedPin_[address] = true;
    return QStringLiteral("0000");
}

// Registers the agent and then calls pair() again, which now gets past its agent check.
// AlreadyExists counts as registered. Other errors end the request with pairFinished(), so the
// caller still hears of it.
void BluezDevices::registerAgent(const QString& address) {
    QDBusMessage call = bluezCall(QString::fromLatin1(kManagerPath), kAgentManagerInterface, "RegisterAgent");
    call << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kAgentPath))) << QStringLiteral("KeyboardDisplay");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, address](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError() && reply.error().name() != QStringLiteral("org.bluez.Error.AlreadyExists")) {
            emit pairFinished(address, false, serviceText(reply.error().name(), reply.error().message()));
            return;
        }
        agentRegistered_ = true;
        pair(address);
    });
}

void BluezDevices::pair(const QString& address) {
    // Looked up anew on each call, since the list may have been replaced while the agent was being
    // registered.
    const auto device = std::find_if(devices_.cbegin(), devices_.cend(),
                                     [&](const BluetoothDevice& d) { return d.address == address.toUpper(); });
    if (device == devices_.cend() || !bus_.isConnected()) {
        emit pairFinished(address, false, QStringLiteral("The device is no longer there."));
        return;
    }
    if (!agentRegistered_) {
        registerAgent(address);
        return;
    }
    // Forgets the mark of an earlier attempt, so a refusal is judged by what was answered in this
    // one.
    triedPin_.remove(device->address);
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(bluezCall(device->path, kDeviceInterface, "Pair"), kPairTimeoutMs), this);
    // Copied because a reload can replace devices_, and with it the entry that device points to,
    // before the reply comes.
    const QString deviceAddress = device->address;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, deviceAddress](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        // AlreadyExists means the device is paired already, which is the result asked for. The
        // reload brings the new paired flag into the list.
        if (!reply.isError() || reply.error().name() == QStringLiteral("org.bluez.Error.AlreadyExists")) {
            emit pairFinished(deviceAddress, true, QStringLiteral("Paired."));
            reload();
            return;
        }
        const QString name = reply.error().name();
        const bool refusedPin = name == QStringLiteral("org.bluez.Error.AuthenticationFailed") ||
                                name == QStringLiteral("org.bluez.Error.AuthenticationRejected");
        // The default PIN was refused and the user has given none, so the window is asked for one
        // instead of being told of a failure. setPin() followed by pair() then goes on with the
        // user's PIN.
        if (refusedPin && triedPin_.value(deviceAddress) && !pins_.contains(deviceAddress)) {
            emit pinRefused(deviceAddress);
            return;
        }
        pins_.remove(deviceAddress);  // a refused PIN of the user's is asked for again next time
        // The first name is the service's own timeout; NoReply is what the bus library reports
        // when kPairTimeoutMs runs out.
        const bool timedOut = name == QStringLiteral("org.bluez.Error.AuthenticationTimeout") ||
                              name == QStringLiteral("org.freedesktop.DBus.Error.NoReply");
        emit pairFinished(deviceAddress, false,
                          timedOut     ? QStringLiteral("Pairing timed out. Turn the headset on and try again.")
                          : refusedPin ? QStringLiteral("The headset refused the PIN.")
                                       : serviceText(name, reply.error().message()));
    });
}

void BluezDevices::powerOn() {
    if (adapterPath_.isEmpty() || !bus_.isConnected()) {
        return;
    }
    QDBusMessage call = bluezCall(adapterPath_, kPropertiesInterface, "Set");
    // Properties.Set expects a variant as its value. Without the QDBusVariant wrapper a plain
    // boolean would be sent and the call's signature would not match.
    call << QString::fromLatin1(kAdapterInterface) << QStringLiteral("Powered")
         << QVariant::fromValue(QDBusVariant(true));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            emit problem(QStringLiteral("Bluetooth could not be turned on here: %1").arg(reply.error().message()));
        }
        // Done after success and failure alike, so the state shown is what the service reports and
        // not what was asked for.
        reload();
    });
}

}  // namespace stillpoint::bluez
