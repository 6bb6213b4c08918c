// Where the program finds its pictures and sounds: a path relative to the data folder ("images/play.bmp",
// backslashes accepted) is looked up in the current directory first, then beside the program (the
// build tree copies them there), then in the installed data folder relative to the program
// (../share/stillpoint), so an installed tree works wherever it is unpacked.
#pragma once

#include <QString>
#include <QStringList>

namespace stillpoint {

// The folders searched, in order, for a program in `programDir` (empty: only the current directory).
QStringList dataFileFolders(const QString& programDir);

// The full path of an existing data file in the first of `folders` that holds it, or an empty string
// when none does or the path is absolute.
QString findDataFile(const QString& relativePath, const QStringList& folders);

// The same in the folders of the running program.
QString findDataFile(const QString& relativePath);

}  // namespace stillpoint
