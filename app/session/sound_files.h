// The sound files, relative to the program's data folder.
#pragma once

namespace stillpoint {

inline constexpr char kToneSound[] = "sounds/ton.wav";
inline constexpr char kNoiseSound[] = "sounds/noise.wav";
inline constexpr char kConnectSound[] = "sounds/connect.wav";
inline constexpr char kPeakSound[] = "sounds/xylophone.wav";
inline constexpr char kTimerEndSound[] = "sounds/bells.wav";
inline constexpr char kStopRuleEndSound[] = "sounds/stopsession.wav";
inline constexpr char kSignalLostSound[] = "sounds/signallost.wav";

inline constexpr unsigned kFullVolume = 0xFFFF;

}  // namespace stillpoint
