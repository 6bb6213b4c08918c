// Fuzzes the headset choice reader: any contents give a choice (or the serial search with the note),
// and the text written for that choice reads back to the same choice without a note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "headset_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stillpoint;
    const HeadsetChoiceReading reading =
        parseHeadsetChoice(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reading.note.empty() && reading.choice != HeadsetChoice{}) {
        std::abort();
    }
    if (reading.choice.way == HeadsetChoice::Way::Bluetooth && !isBluetoothAddress(reading.choice.address)) {
        std::abort();
    }
    const HeadsetChoiceReading again = parseHeadsetChoice(headsetChoiceText(reading.choice));
    if (!again.note.empty() || again.choice != reading.choice) {
        std::abort();
    }
    return 0;
}
