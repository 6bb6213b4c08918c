/*
 * Passes each call straight to the HL_ functions and returns their results untranslated, so
 * callers such as the packet reader compare the codes with 1 themselves.
 */
#include "hedlink.h"
#include "headset_link.h"

namespace stillpoint {

int HedlinkHeadsetLink::newConnectionId() { return HL_GetNewConnectionId(); }

// The source is fixed to HL_SOURCE_SERIAL; a caller can vary only port name and baud rate.
int HedlinkHeadsetLink::connectSerial(int connectionId, const std::string& portName, int baudRate) {
    return HL_Connect(connectionId, portName.c_str(), baudRate, HL_SOURCE_SERIAL);
}

int HedlinkHeadsetLink::readPackets(int connectionId, int count) { return HL_ReadPackets(connectionId, count); }

int HedlinkHeadsetLink::valueStatus(int connectionId, int dataType) {
    return HL_GetValueStatus(connectionId, dataType);
}

float HedlinkHeadsetLink::value(int connectionId, int dataType) { return HL_GetValue(connectionId, dataType); }

void HedlinkHeadsetLink::disconnect(int connectionId) { HL_Disconnect(connectionId); }

void HedlinkHeadsetLink::freeConnection(int connectionId) { HL_FreeConnection(connectionId); }

}  // namespace stillpoint
