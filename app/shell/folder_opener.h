// Showing a folder in the user's file manager.
#pragma once

#include <QString>

namespace stillpoint {

// Starts `xdg-open` with the folder, made absolute, as its one argument (no shell, so no character of
// the name can change what runs or what is opened) and does not wait for it. False when xdg-open could
// not be started.
bool openInFileManager(const QString& folder);

}  // namespace stillpoint
