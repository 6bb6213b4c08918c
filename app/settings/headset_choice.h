// The headset chosen in the Headset window, kept in "headset.cfg" beside "eeg.cfg".
//
// The first line says how Start reaches the headset: "bluetooth AA:BB:CC:DD:EE:FF" (the address in
// capitals) for that Bluetooth headset through the system's Bluetooth service, or "serial" for the
// search of the serial ports. Later lines are "key value" pairs; "name " gives the headset's name as
// it was shown when chosen. Unknown later lines are passed over. A missing file means the serial
// search; so does a damaged one (a first line of anything else), which is reported in one line for
// the status line.
//
// Read at every Start and by the Headset window, written by the Headset window (UI thread), each
// time whole and atomically (replaceFileContents).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace stillpoint {

inline constexpr char kHeadsetChoiceFileName[] = "headset.cfg";

struct HeadsetChoice {
    enum class Way { SerialPorts, Bluetooth };
    Way way = Way::SerialPorts;
    std::string address;  // "AA:BB:CC:DD:EE:FF" for a Bluetooth headset, else empty
    std::string name;     // the name shown; may be empty

    bool operator==(const HeadsetChoice&) const = default;
};

struct HeadsetChoiceReading {
    HeadsetChoice choice;
    std::string note;  // empty, or the one-line note for a damaged file
};

inline constexpr char kDamagedHeadsetChoiceNote[] = "headset.cfg is damaged: searching the serial ports";

// True for six pairs of hexadecimal digits separated by colons (either case).
bool isBluetoothAddress(std::string_view text);

// The choice a file's contents give.
HeadsetChoiceReading parseHeadsetChoice(std::string_view contents);
// The file's text for a choice: "serial\n", or "bluetooth ADDRESS\n" and, with a name, "name NAME\n".
std::string headsetChoiceText(const HeadsetChoice& choice);

// Reads the file (at most its first 4 KiB); a missing or unreadable file gives the serial search
// without a note.
HeadsetChoiceReading loadHeadsetChoice(const std::filesystem::path& file = kHeadsetChoiceFileName);
// Writes the file atomically. False when it could not be written (an old file is left as it was).
bool saveHeadsetChoice(const HeadsetChoice& choice, const std::filesystem::path& file = kHeadsetChoiceFileName);

}  // namespace stillpoint
