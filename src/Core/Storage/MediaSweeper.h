#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

struct sqlite3;

namespace pastrelo::MediaSweeper {

// Media files that no row of the history names: a program stopped between writing an image
// (or a file copy) and committing its row leaves one behind. Removes, from the two media
// folders, the entries named the way FileStorage names them ("<UUID>.png", "<UUID>.gif",
// "<UUID>_<name>") whose name no row's image or file path ends in and that were last changed
// before `before` and are no file copy in flight (FileStorage::isCopyInFlight: a copy still being
// written, or one whose item is not in the history yet); links are removed, never followed. Nothing at all is removed when the rows
// cannot be read. Returns how many entries went (and logs one line when any did).
// Entries named in `known` (the file names the history loaded in memory refers to) are kept
// without asking the rows; the rows are read only when some entry is not known.
int removeUnreferenced(sqlite3* db, const QString& imagesFolder, const QString& filesFolder, const QDateTime& before,
                       const QSet<QString>& known = {});

// The same for the program's own database and media folders, with `before` = now.
int removeUnreferenced(sqlite3* db, const QSet<QString>& known = {});

// The name a stored image or file path is known by, in the rows and in `known`: its last
// component, so that a moved data folder keeps its names.
QString mediaName(const QString& path);

} // namespace pastrelo::MediaSweeper
