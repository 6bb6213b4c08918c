// The headset picture: which kind of link the headset is connected through.
#pragma once

#include "serial_port_lookup.h"

namespace stillpoint {

inline constexpr int kHeadsetKindBluetooth = 1;  // a Bluetooth serial (RFCOMM) link
inline constexpr int kHeadsetKindOther = 2;      // any other serial device

inline constexpr char kBluetoothHeadsetPicture[] = "images/nmd.bmp";
inline constexpr char kOtherHeadsetPicture[] = "images/mmd.bmp";

inline int headsetKindOf(const SerialPortEntry& port) {
    return port.bluetooth ? kHeadsetKindBluetooth : kHeadsetKindOther;
}

inline const char* headsetPictureOf(int headsetKind) {
    return headsetKind == kHeadsetKindBluetooth ? kBluetoothHeadsetPicture : kOtherHeadsetPicture;
}

}  // namespace stillpoint
