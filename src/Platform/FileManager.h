#pragma once

#include <QString>

#include <functional>

namespace pastrelo::FileManager {

// How a request to show an item ended.
enum class Outcome {
    shownByFileManager, // a file manager on the session bus took the request
    openedFolder,       // none answered; the folder was handed to the desktop's folder handler
    failed,             // neither worked
};
using Done = std::function<void(Outcome)>;

// Shows an item selected in its folder, in the desktop's file manager: the freedesktop
// org.freedesktop.FileManager1.ShowItems call on the session bus. When no file manager answers
// there (no bus, no such service, an error reply), the folder is opened with the desktop's
// handler for folders (QDesktopServices::openUrl): the item itself when it is a folder, else
// the folder holding it. Never through a shell. Returns at once; `done`, when given, runs on
// the main thread once the outcome is known (it may run before this returns).
void selectFile(const QString& path, Done done = {});

// The bus names of the interface.
inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
inline const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

} // namespace pastrelo::FileManager
