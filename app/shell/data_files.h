// Where the program finds its pictures and sounds: a path relative to the data folder ("images/play.bmp",
// backslashes accepted) is looked up in the current directory first, then beside the program.
#pragma once

#include <QString>

namespace stillpoint {

// The full path of an existing data file, or an empty string when neither place holds it.
QString findDataFile(const QString& relativePath);

}  // namespace stillpoint
