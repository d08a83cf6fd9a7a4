#include "AdvancedSettingsModel.h"

#include "Core/Database/DatabaseManager.h"
#include "Platform/Paths.h"
#include "Platform/UserNotice.h"

#include <QDir>
#include <QFileInfo>

namespace pastrelo {

AdvancedSettingsModel::Services AdvancedSettingsModel::Services::system()
{
    return Services{
        &Paths::dataHome,
        [](const QString& path, FileManager::Done done) { FileManager::selectFile(path, std::move(done)); },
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
    const QString folder = databaseFolder(m_services.applicationSupport());
    m_services.selectInFileManager(folder, [folder](FileManager::Outcome outcome) {
        if (outcome != FileManager::Outcome::failed)
            return;
        UserNotice::show(QStringLiteral("No file manager could be started"),
                         QStringLiteral("Pastrelo keeps its history in %1. No file manager answered and no program "
                                        "is set to open folders (the xdg-utils package provides xdg-open).")
                             .arg(folder));
    });
}

} // namespace pastrelo
