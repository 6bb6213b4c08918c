/*
 * Gets a connected serial socket to a paired headset from the Bluetooth service and reports when
 * that link is lost. The caller blocks in connectSerialLink() while LinkWorker, on its own thread,
 * goes from begin() through registerProfile() and findDevice() to connectProfile(), each step
 * started by the reply to the one before. The socket arrives separately, through NewConnection()
 * and offerLink(). Both threads share a LinkAttempt, whose mutex and finished flag decide whether
 * the result or the caller's giving up came first. After the hand-over, dropped() reports a loss
 * unless release() came before it.
 */
#include "bluez_link_provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMetaObject>

#include "bluez_link_worker.h"
#include "bluez_names.h"
#include "bluez_types.h"

namespace stillpoint::bluez {
namespace {

constexpr char kLinkConnectionName[] = "stillpoint-bluez-link";

BluetoothLink failed(BluetoothFailure failure, std::string detail = {}) {
    BluetoothLink link;
    link.failure = failure;
    link.detail = std::move(detail);
    return link;
}

}  // namespace

// ----- LinkAttempt -----

bool LinkAttempt::finish(BluetoothLink link) {
    // The first result settles the attempt. A later one is discarded, and its socket is closed
    // here because no caller is left to take it.
    std::lock_guard lock(mutex);
    if (finished) {
        if (link.socket >= 0) {
            ::close(link.socket);
        }
        return false;
    }
    finished = true;
    result = std::move(link);
    finishedChanged.notify_all();
    return true;
}

// ----- SerialProfile -----

void SerialProfile::Release() { worker_.linkReleased({}); }

void SerialProfile::NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd,
                                  const QVariantMap&) {
    // Our own duplicate; the message's copy closes with it.
    const int own = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (own >= 0 && worker_.offerLink(device.path(), own)) {
        return;
    }
    if (own >= 0) {
        ::close(own);
    }
    // An error reply in place of the normal one tells the service that the link was turned down.
    sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"), QStringLiteral("No link was asked for"));
}

void SerialProfile::RequestDisconnection(const QDBusObjectPath& device) { worker_.linkReleased(device.path()); }

// ----- LinkWorker -----

LinkWorker::LinkWorker() : profile_(new SerialProfile(*this, this)) { registerTypes(); }

LinkWorker::~LinkWorker() {
    // A caller may still be blocked in connectSerialLink(); this wakes it with Stopped instead of
    // leaving it to its timeout.
    if (current_) {
        current_->finish(failed(BluetoothFailure::Stopped));
    }
    if (bus_) {
        bus_->unregisterObject(QString::fromLatin1(kProfilePath));
        bus_.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kLinkConnectionName));
    }
}

// Keeps a live connection and otherwise builds a new one. bus_ is set as the last step, so a
// non-null bus_ also means that the profile object is exported on it.
bool LinkWorker::ensureBus() {
    if (bus_ && bus_->isConnected()) {
        return true;
    }
    if (bus_) {
        // Our own reference goes first, then the name, so that the old connection can really close
        // and the name is free for the new one.
        bus_.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kLinkConnectionName));
    }
    // The service ties a registration to the connection that made it, so a new connection has to
    // register again.
    profileRegistered_ = false;
    auto bus = std::make_unique<QDBusConnection>(systemBus(QString::fromLatin1(kLinkConnectionName)));
    if (!bus->isConnected()) {
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kLinkConnectionName));
        return false;
    }
    if (!bus->registerObject(QString::fromLatin1(kProfilePath), profile_, QDBusConnection::ExportAllSlots)) {
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kLinkConnectionName));
        return false;
    }
    // A restarted service has forgotten our profile.
    auto* watcher =
        new QDBusServiceWatcher(QString::fromLatin1(kService), *bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { profileRegistered_ = false; });
    bus_ = std::move(bus);
    return true;
}

// Ends the attempt with a failure if it is still the current one; late replies for a replaced or
// cancelled attempt do nothing. The pointer is taken by value because begin() passes current_
// itself: through a reference, the reset below would empty it before finish() is called.
void LinkWorker::fail(std::shared_ptr<LinkAttempt> attempt, BluetoothFailure failure, const QString& detail) {
    if (!isCurrent(attempt)) {
        return;
    }
    current_.reset();
    attempt->finish(failed(failure, detail.toStdString()));
}

// Starts an attempt on the worker's thread. Each D-Bus call gets the whole timeoutMs, so three
// calls given 10 s could together take longer, but the caller stops waiting after 10 s and
// cancel() then keeps the chain from going on.
void LinkWorker::begin(std::shared_ptr<LinkAttempt> attempt, int timeoutMs) {
    if (current_) {
        current_->finish(failed(BluetoothFailure::Stopped));  // one attempt at a time: the newer wins
    }
    current_ = std::move(attempt);
    currentDevicePath_.clear();
    linked_ = false;
    if (!ensureBus()) {
        fail(current_, BluetoothFailure::ServiceAbsent, QStringLiteral("no system bus"));
        return;
    }
    // The registration outlasts an attempt, so later attempts on the same connection go straight
    // to the device search.
    if (profileRegistered_) {
        findDevice(current_, timeoutMs);
    } else {
        registerProfile(current_, timeoutMs);
    }
}

void LinkWorker::cancel(const std::shared_ptr<LinkAttempt>& attempt) {
    if (isCurrent(attempt)) {
        current_.reset();  // a link that still arrives for it is refused
    }
}

// Registers as the client side of the serial port profile. With AutoConnect off the service does
// not connect by itself; connectProfile() asks for that.
void LinkWorker::registerProfile(const std::shared_ptr<LinkAttempt>& attempt, int timeoutMs) {
    QDBusMessage call = bluezCall(QString::fromLatin1(kManagerPath), kProfileManagerInterface, "RegisterProfile");
    const QVariantMap options{
        {QStringLiteral("Name"), QStringLiteral("Stillpoint headset")},
        {QStringLiteral("Role"), QStringLiteral("client")},
        {QStringLiteral("AutoConnect"), false},
    };
    call << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kProfilePath)))
         << QString::fromLatin1(kSerialPortUuid) << options;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt, timeoutMs](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError() && reply.error().name() != QStringLiteral("org.bluez.Error.AlreadyExists")) {
            fail(attempt, failureForError(reply.error().name().toStdString(), reply.error().message().toStdString()),
                 reply.error().name());
            return;
        }
        // Set even when the attempt is no longer current, because the registration stands and the
        // next begin() can use it. AlreadyExists gets here too.
        profileRegistered_ = true;
        if (isCurrent(attempt)) {
            findDevice(attempt, timeoutMs);
        }
    });
}

// Reads all adapters and devices in one call and checks them from the general to the particular:
// an adapter exists, it is on, the device is known, it is paired. The first check that fails names
// the failure.
void LinkWorker::findDevice(const std::shared_ptr<LinkAttempt>& attempt, int timeoutMs) {
    const QDBusMessage call = bluezCall(QStringLiteral("/"), kObjectManagerInterface, "GetManagedObjects");
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt, timeoutMs](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<ManagedObjects> reply = *w;
        if (reply.isError()) {
            fail(attempt, failureForError(reply.error().name().toStdString(), reply.error().message().toStdString()),
                 reply.error().name());
            return;
        }
        const ManagedObjects objects = reply.value();
        const QString adapterInterface = QString::fromLatin1(kAdapterInterface);
        const QString deviceInterface = QString::fromLatin1(kDeviceInterface);
        const QString address = QString::fromStdString(attempt->address);
        QMap<QString, bool> adapterPowered;
        QString devicePath;
        QVariantMap device;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (it->contains(adapterInterface)) {
                adapterPowered[it.key().path()] = it->value(adapterInterface).value(QStringLiteral("Powered")).toBool();
            }
            if (it->contains(deviceInterface)) {
                const QVariantMap props = it->value(deviceInterface);
                const QString deviceAddress = props.value(QStringLiteral("Address")).toString();
                // Remembered for each device seen, not just the one wanted, so release() can turn
                // an address into a path without asking the service.
                devicePaths_[deviceAddress.toUpper()] = it.key().path();
                if (deviceAddress.compare(address, Qt::CaseInsensitive) == 0) {
                    devicePath = it.key().path();
                    device = props;
                }
            }
        }
        if (adapterPowered.isEmpty()) {
            fail(attempt, BluetoothFailure::NoAdapter);
            return;
        }
        // The power of the device's own adapter counts. An unknown device has an empty adapter
        // path, and then one powered adapter is enough. With hci0 off and hci1 on, a device on
        // hci0 gives AdapterOff, while an unknown address gets past this check and gives
        // UnknownDevice.
        const QString adapter = device.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path();
        const bool powered =
            adapterPowered.contains(adapter)
                ? adapterPowered.value(adapter)
                : std::any_of(adapterPowered.cbegin(), adapterPowered.cend(), [](bool on) { return on; });
        if (!powered) {
            fail(attempt, BluetoothFailure::AdapterOff);
        } else if (devicePath.isEmpty()) {
            fail(attempt, BluetoothFailure::UnknownDevice);
        } else if (!device.value(QStringLiteral("Paired")).toBool()) {
            fail(attempt, BluetoothFailure::NotPaired);
        } else if (isCurrent(attempt)) {
            connectProfile(attempt, devicePath, timeoutMs);
        }
    });
}

void LinkWorker::connectProfile(const std::shared_ptr<LinkAttempt>& attempt, const QString& devicePath, int timeoutMs) {
    // Set before the call, because NewConnection can arrive ahead of the reply and offerLink()
    // compares its device with this path.
    currentDevicePath_ = devicePath;
    QDBusMessage call = bluezCall(devicePath, kDeviceInterface, "ConnectProfile");
    call << QString::fromLatin1(kSerialPortUuid);
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        // If the link was handed over before an error reply comes, the attempt is no longer
        // current and fail() leaves the result alone.
        if (reply.isError()) {
            fail(attempt, failureForError(reply.error().name().toStdString(), reply.error().message().toStdString()),
                 reply.error().name());
        }
        // Success: the link came, or comes, through NewConnection.
    });
}

// Hands a new socket to the waiting attempt. It is turned down when no attempt waits, when this
// attempt already has its link, when it comes from another device, or when the descriptor is not a
// socket.
bool LinkWorker::offerLink(const QString& devicePath, int fd) {
    struct stat st {};
    if (!current_ || linked_ || devicePath != currentDevicePath_ || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return false;
    }
    BluetoothLink link;
    link.socket = fd;
    // Takes the attempt out of current_, so a late error reply or cancel() no longer finds it
    // there.
    const std::shared_ptr<LinkAttempt> attempt = std::exchange(current_, nullptr);
    linked_ = true;
    // finish() closes the socket itself when the caller has given up meanwhile.
    if (!attempt->finish(std::move(link))) {
        return false;
    }
    // A device still noted as linked is no longer watched once a new one takes its place.
    if (!linkedDevicePath_.isEmpty()) {
        bus_->disconnect(QString::fromLatin1(kService), linkedDevicePath_, QString::fromLatin1(kPropertiesInterface),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(onDeviceProperties(QString, QVariantMap, QStringList)));
    }
    linkedDevicePath_ = devicePath;
    // Property changes of the device are the way to learn that the radio link is gone; see
    // onDeviceProperties().
    bus_->connect(QString::fromLatin1(kService), devicePath, QString::fromLatin1(kPropertiesInterface),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onDeviceProperties(QString, QVariantMap, QStringList)));
    return true;
}

// An empty path, as Release() passes it, stands for whichever link is up. A path other than the
// linked device's is ignored.
void LinkWorker::linkReleased(const QString& devicePath) {
    // The service asks us to let the link go (or forgets our profile): the session ends on radio loss.
    if (devicePath.isEmpty() || devicePath == linkedDevicePath_) {
        dropped();
    }
}

void LinkWorker::onDeviceProperties(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // The contains() test is needed because a missing key would also read as false, and then a
    // change of some other property would look like a disconnect.
    if (interface == QString::fromLatin1(kDeviceInterface) && changed.contains(QStringLiteral("Connected")) &&
        !changed.value(QStringLiteral("Connected")).toBool()) {
        dropped();
    }
}

void LinkWorker::dropped() {
    if (linkedDevicePath_.isEmpty()) {
        return;  // released by us already, or never handed out
    }
    // Cleared before the handler runs, so a second report of the same loss, such as
    // RequestDisconnection followed by Connected turning false, ends at the check above.
    linkedDevicePath_.clear();
    if (linkDropped_) {
        linkDropped_();
    }
}

void LinkWorker::release(const std::string& address) {
    // The path comes from the last device search. For an address not seen there it is empty, and
    // no call is made.
    const QString path = devicePaths_.value(QString::fromStdString(address).toUpper());
    if (path == linkedDevicePath_) {
        linkedDevicePath_.clear();  // what the service says of this link from now on is our own doing
    }
    if (path.isEmpty() || !bus_ || !bus_->isConnected()) {
        return;
    }
    QDBusMessage call = bluezCall(path, kDeviceInterface, "DisconnectProfile");
    call << QString::fromLatin1(kSerialPortUuid);
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    // The outcome is not looked at; the watcher just deletes itself.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

// ----- BluezLinkProvider -----

BluezLinkProvider::BluezLinkProvider() {
    thread_.setObjectName(QStringLiteral("sp-bluez"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    worker_ = new LinkWorker();
    worker_->moveToThread(&thread_);
    thread_.start();
}

BluezLinkProvider::~BluezLinkProvider() {
    // The worker is deleted on its own thread, where its timers, watchers and D-Bus objects live.
    // This has to come before quit(): with the event loop stopped, the blocking call would wait
    // forever.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// Blocks the calling thread until a result, the time limit or a stop request. It must not be
// called on the worker's thread, which has to be free to run begin().
BluetoothLink BluezLinkProvider::connectSerialLink(const std::string& address, std::chrono::milliseconds within,
                                                   std::stop_token stop) {
    // Shared ownership keeps the attempt alive for replies that come after this call has returned.
    auto attempt = std::make_shared<LinkAttempt>();
    attempt->address = address;
    const int timeoutMs = static_cast<int>(within.count());
    LinkWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, attempt, timeoutMs] { worker->begin(attempt, timeoutMs); });

    std::unique_lock lock(attempt->mutex);
    // The condition is tested before waiting, so a result that is already there is not missed. The
    // return value is the condition itself: a result that arrives together with the timeout or
    // stop is still delivered.
    if (attempt->finishedChanged.wait_for(lock, stop, within, [&] { return attempt->finished; })) {
        return std::move(attempt->result);
    }
    // The lock is still held here, so finish() cannot slip in between the failed wait and this
    // mark.
    attempt->finished = true;  // what still comes for it is refused and closed
    lock.unlock();
    QMetaObject::invokeMethod(worker, [worker, attempt] { worker->cancel(attempt); });
    return failed(stop.stop_requested() ? BluetoothFailure::Stopped : BluetoothFailure::NoAnswer);
}

// Waits until the worker's thread has changed the handler. As dropped() runs on that same thread,
// the old handler is neither running nor called again once this returns. Calling it from inside
// the handler would block forever.
void BluezLinkProvider::setLinkDropped(std::function<void()> handler) {
    LinkWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, handler = std::move(handler)]() mutable { worker->setLinkDropped(std::move(handler)); },
        Qt::BlockingQueuedConnection);
}

// Returns at once. The worker takes requests in the order they were posted, so a release followed
// by a connect from the same thread is handled in that order.
void BluezLinkProvider::releaseSerialLink(const std::string& address) {
    LinkWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, address] { worker->release(address); });
}

}  // namespace stillpoint::bluez
