// The pictures the session code shows, relative to the program's data folder.
#pragma once

namespace stillpoint {

inline constexpr char kPlayPicture[] = "images/play.bmp";
inline constexpr char kPausePicture[] = "images/pause.bmp";
inline constexpr char kStopPicture[] = "images/stop.bmp";
inline constexpr char kNoSignalStatusPicture[] = "images/no_signal.bmp";
inline constexpr char kBlankStatusPicture[] = "images/white19x21.bmp";

// Connection quality pictures, by signal level 0 and 2-5 (level 1 keeps the current picture).
inline constexpr char kSignalPicture0[] = "images/connect_nosignal0.bmp";
inline constexpr char kSignalPicture2[] = "images/connect_nosignal1.bmp";
inline constexpr char kSignalPicture3[] = "images/connect_2dots3.bmp";
inline constexpr char kSignalPicture4[] = "images/connect_3dots4.bmp";
inline constexpr char kSignalPicture5[] = "images/connect_ok5.bmp";

inline constexpr char kCleanContactsPicture[] = "images/clean_the_contacts.bmp";
inline constexpr char kCheckBatteryPicture[] = "images/check_the_battery.bmp";

}  // namespace stillpoint
