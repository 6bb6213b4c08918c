#include "data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace stillpoint {

QString findDataFile(const QString& relativePath) {
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || QDir::isAbsolutePath(relative)) return {};

    const QFileInfo inCurrent(QDir::current().filePath(relative));
    if (inCurrent.isFile()) return inCurrent.absoluteFilePath();

    if (QCoreApplication::instance() != nullptr) {
        const QFileInfo besideProgram(QDir(QCoreApplication::applicationDirPath()).filePath(relative));
        if (besideProgram.isFile()) return besideProgram.absoluteFilePath();
    }
    return {};
}

}  // namespace stillpoint
