// Names of the Bluetooth service's D-Bus interface that the program uses, and what its errors mean
// for the user. No toolkit here: the error mapping is tested on its own.
#pragma once

#include <string>

#include "bluetooth_link_provider.h"

namespace stillpoint::bluez {

inline constexpr char kService[] = "org.bluez";
inline constexpr char kManagerPath[] = "/org/bluez";
inline constexpr char kAdapterInterface[] = "org.bluez.Adapter1";
inline constexpr char kDeviceInterface[] = "org.bluez.Device1";
inline constexpr char kProfileManagerInterface[] = "org.bluez.ProfileManager1";
inline constexpr char kAgentManagerInterface[] = "org.bluez.AgentManager1";
inline constexpr char kObjectManagerInterface[] = "org.freedesktop.DBus.ObjectManager";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// The Serial Port Profile.
inline constexpr char kSerialPortUuid[] = "00001101-0000-1000-8000-00805f9b34fb";
// Where our client profile and our pairing agent are registered.
inline constexpr char kProfilePath[] = "/org/stillpoint/headset/serial";
inline constexpr char kAgentPath[] = "/org/stillpoint/headset/agent";

// What an error reply to Device1.ConnectProfile (or to a call before it) means for the user.
BluetoothFailure failureForError(const std::string& errorName, const std::string& message);

}  // namespace stillpoint::bluez
