/*
 * Resolves a relative data path by trying an ordered list of folders and taking the first that
 * holds the file. The one-argument lookup builds that list from the running program and passes it
 * to the general one.
 */
#include "data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace stillpoint {

QStringList dataFileFolders(const QString& programDir) {
    QStringList folders{QDir::currentPath()};
    if (programDir.isEmpty()) return folders;
    folders << QDir::cleanPath(programDir)
            << QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(STILLPOINT_DATADIR_FROM_BINDIR)));
    return folders;
}

QString findDataFile(const QString& relativePath, const QStringList& folders) {
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Checked after the backslashes are converted, so "\images" has become "/images" and is
    // refused as absolute.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative)) return {};

    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(relative));
        // isFile() passes over a folder of the same name.
        if (candidate.isFile()) return candidate.absoluteFilePath();
    }
    return {};
}

QString findDataFile(const QString& relativePath) {
    // Without an application object Qt cannot tell the program's folder, so only the current
    // directory is searched.
    const QString programDir =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    return findDataFile(relativePath, dataFileFolders(programDir));
}

}  // namespace stillpoint
