// Exports of one session of the journal.
//
// CSV: the counted seconds, a header row and one row per second, comma-separated, decimals with a
// dot whatever the locale, line ends "\n". Columns:
//   second,sample_index,level100,level200,distraction,sinking,poor_signal,
//   delta_power,...,gamma2_power,delta_ratio,...,gamma2_ratio
// A second without usable band power has empty level, distraction and sinking fields.
//
// EDF+: the raw EEG, written with EDFlib. One signal "EEG" at 512 Hz in microvolts, one-second data
// records. Raw units: the headset's signed 16-bit sample is taken as an ADC count of a 1.8 V
// reference over 4096 counts after an amplifier gain of 2000, that is 1.8 / 4096 / 2000 V =
// 0.2197265625 uV per count. The digital range -32768 ... 32767 thus maps to the physical range
// -7200 ... 7199.78 uV. The start date and time are the session's local start. Annotations: "Session
// start" at 0 s, one per pause, resumption, signal loss and return at the sample where it happened,
// and "Session end (<how it ended>)" after the last sample. A last second that is not complete is
// filled with zeros (the end annotation marks the real end).
#pragma once

#include <filesystem>
#include <string>

#include "journal_store.h"

namespace stillpoint::journal {

inline constexpr double kMicrovoltsPerCount = 1.8 / 4096.0 / 2000.0 * 1e6;  // 0.2197265625
inline constexpr int kEdfDigitalMin = -32768;
inline constexpr int kEdfDigitalMax = 32767;
inline constexpr double kEdfPhysicalMin = kEdfDigitalMin * kMicrovoltsPerCount;  // -7200 uV
inline constexpr double kEdfPhysicalMax = kEdfDigitalMax * kMicrovoltsPerCount;  // 7199.78 uV

// The CSV header row (without the line end).
std::string csvHeader();

// Whether an export may replace a file that stands at its path.
enum class Replace { No, Yes };

// Both exports write a temporary file beside `out` (mode 0600: it holds EEG data), check every
// write, sync it to the disk and only then rename it to `out`, so a failure, a full disk or a
// file-size limit leaves `out` exactly as it was. `out` may be a new file, or an existing regular
// file when `replace` says so (TargetExists otherwise); a symbolic link stands for the file it
// names. The journal, its -wal, -shm and lock files, folders, devices and other special files are
// never a target (BadTarget). On failure the answer is false and `error` says why in one line.

// Writes the CSV of session `id` to `out`.
bool exportCsv(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error,
               Replace replace = Replace::No);

// Writes the EDF+ of session `id` to `out`, and reads the file back before it takes the name, so a
// write EDFlib did not notice failing is caught. A session without raw samples cannot be exported
// (NothingToExport).
bool exportEdf(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error,
               Replace replace = Replace::No);

// Formats a value for the CSV: shortest round-trip form with a dot, whatever the locale.
std::string csvNumber(double value);

}  // namespace stillpoint::journal
