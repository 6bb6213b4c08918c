#include "bluez_types.h"

#include <mutex>

#include "bluez_names.h"

namespace stillpoint::bluez {

void registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
    });
}

QDBusConnection systemBus(const QString& connectionName) {
    // Read at every connect: the message library would keep the first address it saw for the process.
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(address), connectionName);
    }
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
}

QDBusMessage bluezCall(const QString& path, const char* interface, const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), path, QString::fromLatin1(interface),
                                          QString::fromLatin1(method));
}

}  // namespace stillpoint::bluez
