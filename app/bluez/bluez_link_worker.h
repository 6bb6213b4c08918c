// The thread side of BluezLinkProvider (bluez_link_provider.h): the system bus connection, our
// Profile1 object and the one link attempt in progress. Lives on the provider's thread; every member
// runs there.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "bluetooth_link_provider.h"

namespace stillpoint::bluez {

// One connectSerialLink call, shared by the waiting caller and the worker. The first finish() wins;
// later ones (a late link, a reply after the caller gave up) close what they bring.
struct LinkAttempt {
    std::string address;
    std::mutex mutex;
    std::condition_variable_any finishedChanged;
    bool finished = false;
    BluetoothLink result;

    // True when this result is the attempt's; false (and the socket closed) when it had finished.
    bool finish(BluetoothLink link);
};

class LinkWorker;

// org.bluez.Profile1 at kProfilePath: what the service calls on our client profile.
class SerialProfile final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Profile1")

public:
    SerialProfile(LinkWorker& worker, QObject* parent) : QObject(parent), worker_(worker) {}

public slots:
    void Release();
    void NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd, const QVariantMap& properties);
    void RequestDisconnection(const QDBusObjectPath& device);

private:
    LinkWorker& worker_;
};

class LinkWorker final : public QObject {
    Q_OBJECT

public:
    LinkWorker();
    ~LinkWorker() override;

    void begin(std::shared_ptr<LinkAttempt> attempt, int timeoutMs);
    void cancel(const std::shared_ptr<LinkAttempt>& attempt);
    void release(const std::string& address);
    void setLinkDropped(std::function<void()> handler) { linkDropped_ = std::move(handler); }

    // From SerialProfile: true when the link is taken (the socket now belongs to the attempt).
    bool offerLink(const QString& devicePath, int fd);
    void linkReleased(const QString& devicePath);

private slots:
    void onDeviceProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void dropped();
    bool ensureBus();
    void registerProfile(const std::shared_ptr<LinkAttempt>& attempt, int timeoutMs);
    void findDevice(const std::shared_ptr<LinkAttempt>& attempt, int timeoutMs);
    void connectProfile(const std::shared_ptr<LinkAttempt>& attempt, const QString& devicePath, int timeoutMs);
    bool isCurrent(const std::shared_ptr<LinkAttempt>& attempt) const { return attempt && attempt == current_; }
    void fail(std::shared_ptr<LinkAttempt> attempt, BluetoothFailure failure, const QString& detail = {});

    std::unique_ptr<QDBusConnection> bus_;
    SerialProfile* profile_;  // a child: it moves to the worker's thread with it
    bool profileRegistered_ = false;
    std::shared_ptr<LinkAttempt> current_;
    QString currentDevicePath_;           // the device the current attempt asked
    bool linked_ = false;                 // the current attempt got its link
    QMap<QString, QString> devicePaths_;  // address -> object path, as last seen
    QString linkedDevicePath_;            // the device whose link we handed out and still hold
    std::function<void()> linkDropped_;
};

}  // namespace stillpoint::bluez
