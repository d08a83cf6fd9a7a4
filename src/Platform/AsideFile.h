#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace pastrelo::AsideFile {

// Where a damaged file is kept for the user instead of being overwritten or deleted:
// "<path>.corrupt-<UTC date and time>", e.g. "Pastrelo.sqlite.corrupt-20250614T093012Z", with
// "-2", "-3", ... added until neither that name nor that name followed by any of the suffixes
// is taken (a file moved aside with its companions keeps them together).
QString freePath(const QString& path, const QDateTime& now, const QStringList& companionSuffixes = {});

} // namespace pastrelo::AsideFile
