// The D-Bus types of the Bluetooth service's object tree, registered with QtDBus once.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace stillpoint::bluez {

// interface name -> its properties
using InterfaceMap = QMap<QString, QVariantMap>;
// object path -> its interfaces (ObjectManager.GetManagedObjects, a{oa{sa{sv}}})
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

void registerTypes();

// A new connection named `connectionName` to the system bus: the one DBUS_SYSTEM_BUS_ADDRESS names
// when it is set, else the system's own.
QDBusConnection systemBus(const QString& connectionName);

// A call of `method` of `interface` on the Bluetooth service's object at `path`.
QDBusMessage bluezCall(const QString& path, const char* interface, const char* method);

}  // namespace stillpoint::bluez

Q_DECLARE_METATYPE(stillpoint::bluez::InterfaceMap)
Q_DECLARE_METATYPE(stillpoint::bluez::ManagedObjects)
