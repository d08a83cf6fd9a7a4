#pragma once

#include <QString>

namespace pastrelo::Paths {

// Per-user folders of the XDG base-directory specification. Never a shared temporary folder.
QString dataHome();     // $XDG_DATA_HOME or ~/.local/share
QString configHome();   // $XDG_CONFIG_HOME or ~/.config
QString cacheHome();    // $XDG_CACHE_HOME or ~/.cache
QString runtimeDir();   // $XDG_RUNTIME_DIR, or a private folder under the cache home when unset

// Creates the missing folders of a path, each with mode 0700 as the XDG base-directory rules ask
// (whatever the umask lets through otherwise); folders that exist are left as they are. False
// when one cannot be made.
bool makeFolders(const QString& path);

// Creates the folder (and missing parents, as makeFolders) and sets it to mode 0700. False when it cannot be made,
// and for a shared folder (sticky bit, like /tmp), which is left as it is.
bool ensurePrivateDir(const QString& path);

// Sets a file to mode 0600.
bool makePrivateFile(const QString& path);

} // namespace pastrelo::Paths
