#include "folder_opener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace stillpoint {

bool openInFileManager(const QString& folder) {
    if (folder.isEmpty()) return false;
    // An absolute path starts with '/', so xdg-open can never read it as one of its options.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{absolute});
}

}  // namespace stillpoint
