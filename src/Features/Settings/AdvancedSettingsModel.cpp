#include "AdvancedSettingsModel.h"

#include "Core/Database/DatabaseManager.h"
#include "Platform/FileManager.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace pastrelo {

AdvancedSettingsModel::Services AdvancedSettingsModel::Services::system()
{
    return Services{
        &Paths::dataHome,
        [](const QString& path) { FileManager::selectFile(path); },
    };
}

AdvancedSettingsModel::AdvancedSettingsModel(QObject* parent)
    : AdvancedSettingsModel(Services::system(), parent)
{
}

AdvancedSettingsModel::AdvancedSettingsModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QString AdvancedSettingsModel::databaseFolder(const QString& applicationSupport)
{
    const QDir base(applicationSupport);
    const QString current = base.filePath(DatabaseManager::folderName);
    const QString legacy = base.filePath(DatabaseManager::legacyFolderName);
    if (QFileInfo(current).isDir())
        return current;
    if (QFileInfo(legacy).isDir())
        return legacy;
    return current;
}

void AdvancedSettingsModel::revealInFinder()
{
    if (!m_services.applicationSupport || !m_services.selectInFileManager)
        return;
    // Nothing is reported when the file manager cannot show it.
    m_services.selectInFileManager(databaseFolder(m_services.applicationSupport()));
}

} // namespace pastrelo
