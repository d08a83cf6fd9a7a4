// Stand-in for media storage until its real implementation lands on this branch; removed then.
#include "Core/Storage/FileStorage.h"
#include "Platform/Paths.h"

#include <QFile>

namespace pastrelo::FileStorage {

void deleteFile(const QString& path) { QFile::remove(path); }

QString imagesDirectory()
{
    const QString path = Paths::dataHome() + QStringLiteral("/Pastrelo/Media/Images");
    return Paths::ensurePrivateDir(path) ? path : QString();
}

} // namespace pastrelo::FileStorage
