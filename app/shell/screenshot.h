// Screenshots of the program's window: a name from the local date and time, the folder made when
// missing, the whole outer window captured and written as a JPEG of quality 85.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

class QWidget;

namespace stillpoint {

inline constexpr const char* kScreenshotFolder = "screenshots";
inline constexpr int kScreenshotQuality = 85;

// "screenshots/" + YYYYMMDDhhmmss + ".jpg" for the given local time.
QString screenshotName(const QDateTime& localTime);

// The name for the current local time; creates the folder "screenshots" in the current directory
// when it does not exist (a failure to create it is silent).
QString makeScreenshotName();

// The window with its frame and title bar where the platform shows them (a capture of the screen
// area of the outer window), else the window's own contents with its menu bar.
QImage captureWindow(QWidget* window);

// Writes the image as a JPEG of quality 85, replacing a file of that name. False on failure.
bool saveScreenshot(const QImage& image, const QString& path);

}  // namespace stillpoint
