/*
 * Names, captures and writes a picture of a window in separate steps that pass on a path and an
 * image. The path is relative, so the current directory must not change between
 * makeScreenshotName(), which makes the folder there, and saveScreenshot().
 */
#include "screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace stillpoint {

QString screenshotName(const QDateTime& localTime) {
    return QStringLiteral("%1/%2.jpg")
        .arg(QLatin1String(kScreenshotFolder), localTime.toString(QStringLiteral("yyyyMMddHHmmss")));
}

QString makeScreenshotName() {
    const QString name = screenshotName(QDateTime::currentDateTime());
    QDir current = QDir::current();
    if (!current.exists(QLatin1String(kScreenshotFolder))) current.mkdir(QLatin1String(kScreenshotFolder));
    return name;
}

QImage captureWindow(QWidget* window) {
    if (window == nullptr) return {};
    QScreen* screen = window->screen();
    const QRect frame = window->frameGeometry();
    if (screen != nullptr && window->isVisible() && !frame.isEmpty()) {
        // Window 0 is grabbed from the screen's own corner, while the frame is in desktop
        // coordinates: on a screen starting at x = 1920, 2000 becomes 80.
        const QRect onScreen = frame.translated(-screen->geometry().topLeft());
        const QPixmap shot = screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
        // On a scaled display the pixmap counts device pixels and can differ from the frame's
        // size; the widget's own rendering is used then.
        if (!shot.isNull() && shot.size() == frame.size()) return shot.toImage();
    }
    return window->grab().toImage();
}

bool saveScreenshot(const QImage& image, const QString& path) {
    if (image.isNull()) return false;
    QImageWriter writer(path, "jpeg");
    writer.setQuality(kScreenshotQuality);
    return writer.write(image.convertToFormat(QImage::Format_RGB32));
}

}  // namespace stillpoint
