// What the Bluetooth service's error replies mean for the user, from its error names and texts.
#include <gtest/gtest.h>

#include "bluez_names.h"

namespace stillpoint::bluetooth_test {
using namespace stillpoint::bluez;

namespace {

// Feeds pairs of D-Bus error name and text to failureForError and compares the failure it returns
// with the expected one. The name alone does not settle the result: org.bluez.Error.Failed means
// OutOfRange with the text "Host is down" but Refused with "Protocol not available". An empty name
// with an empty text also comes out as Refused.
TEST(BluezErrors, EachReplyMeansWhatTheUserCanDoAboutIt) {
    const struct {
        // The row's own source line, from __LINE__ in the table, so that a failure points to the
        // row and not to the shared check in the loop.
        int line;
        const char* name;
        const char* message;
        BluetoothFailure failure;
    } cases[] = {
        {__LINE__, "org.freedesktop.DBus.Error.ServiceUnknown", "The name org.bluez was not provided",
         BluetoothFailure::ServiceAbsent},
        {__LINE__, "org.freedesktop.DBus.Error.NameHasNoOwner", "", BluetoothFailure::ServiceAbsent},
        {__LINE__, "org.freedesktop.DBus.Error.NoReply", "Did not receive a reply", BluetoothFailure::NoAnswer},
        {__LINE__, "org.freedesktop.DBus.Error.UnknownObject", "", BluetoothFailure::UnknownDevice},
        {__LINE__, "org.bluez.Error.DoesNotExist", "Does Not Exist", BluetoothFailure::UnknownDevice},
        {__LINE__, "org.bluez.Error.NotReady", "Resource Not Ready", BluetoothFailure::AdapterOff},
        {__LINE__, "org.bluez.Error.Failed", "Page Timeout", BluetoothFailure::OutOfRange},
        {__LINE__, "org.bluez.Error.Failed", "br-connection-page-timeout", BluetoothFailure::OutOfRange},
        {__LINE__, "org.bluez.Error.Failed", "Host is down", BluetoothFailure::OutOfRange},
        {__LINE__, "org.bluez.Error.Failed", "Connection timed out", BluetoothFailure::OutOfRange},
        {__LINE__, "org.bluez.Error.AuthenticationFailed", "", BluetoothFailure::NotPaired},
        {__LINE__, "org.bluez.Error.Failed", "Protocol not available", BluetoothFailure::Refused},
        {__LINE__, "org.bluez.Error.NotAvailable", "Operation currently not available", BluetoothFailure::Refused},
        {__LINE__, "org.bluez.Error.InProgress", "In Progress", BluetoothFailure::Refused},
        {__LINE__, "", "", BluetoothFailure::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        // EXPECT rather than ASSERT: one wrong row does not keep the later rows from being
        // checked.
        EXPECT_EQ(failureForError(c.name, c.message), c.failure);
    }
}

}  // namespace
}  // namespace stillpoint::bluetooth_test
