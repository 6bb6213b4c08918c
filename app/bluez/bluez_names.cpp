/*
 * Turns a D-Bus error into the BluetoothFailure shown to the user, first by exact error name and
 * then by phrases in the message text. Names are tested first because they are precise; the text
 * decides only for names not matched before it. Whatever matches nothing counts as Refused, so a
 * caller gets a result for every input, empty strings included.
 */
#include "bluez_names.h"

#include <algorithm>
#include <cctype>

namespace stillpoint::bluez {
namespace {

// Case-blind search: both strings are taken by value and lowered as copies. The lambda takes
// unsigned char because tolower is undefined for negative char values, which non-ASCII bytes can
// give.
bool contains(std::string text, std::string part) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    return lower(std::move(text)).find(lower(std::move(part))) != std::string::npos;
}

}  // namespace

BluetoothFailure failureForError(const std::string& errorName, const std::string& message) {
    if (errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
        errorName == "org.freedesktop.DBus.Error.Disconnected" || errorName == "org.freedesktop.DBus.Error.NoServer" ||
        errorName == "org.freedesktop.DBus.Error.FileNotFound" ||
        errorName == "org.freedesktop.DBus.Error.SpawnServiceNotFound") {
        return BluetoothFailure::ServiceAbsent;
    }
    if (errorName == "org.freedesktop.DBus.Error.NoReply" || errorName == "org.freedesktop.DBus.Error.Timeout" ||
        errorName == "org.freedesktop.DBus.Error.TimedOut") {
        return BluetoothFailure::NoAnswer;
    }
    if (errorName == "org.freedesktop.DBus.Error.UnknownObject" || errorName == "org.bluez.Error.DoesNotExist") {
        return BluetoothFailure::UnknownDevice;
    }
    if (errorName == "org.bluez.Error.NotReady") {
        return BluetoothFailure::AdapterOff;
    }
    if (errorName == "org.bluez.Error.AuthenticationFailed" || errorName == "org.bluez.Error.AuthenticationRejected" ||
        errorName == "org.bluez.Error.AuthenticationCanceled") {
        return BluetoothFailure::NotPaired;
    }
    // The radio call found nobody: switched off or out of range.
    for (const char* lost : {"page timeout", "page-timeout", "host is down", "no route to host", "timed out",
                             "connection timeout", "br-connection-canceled"}) {
        // The error name plays no part here: "Host is down" under org.bluez.Error.Failed is
        // lowered, matches "host is down" and gives OutOfRange.
        if (contains(message, lost)) {
            return BluetoothFailure::OutOfRange;
        }
    }
    // Failed is a generic name, so the message must also say "not powered" before the adapter is
    // blamed.
    if (errorName == "org.bluez.Error.Failed" && contains(message, "not powered")) {
        return BluetoothFailure::AdapterOff;
    }
    return BluetoothFailure::Refused;
}

}  // namespace stillpoint::bluez
