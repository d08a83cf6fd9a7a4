#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "Platform/FileManager.h"

namespace pastrelo {

// The Advanced pane: where the history database lives, and showing that folder in the file
// manager. No settings of its own.
class AdvancedSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    struct Services {
        std::function<QString()> applicationSupport; // the per-user data folder
        std::function<void(const QString& path, FileManager::Done done)> selectInFileManager;
        static Services system();
    };

    explicit AdvancedSettingsModel(QObject* parent = nullptr);
    AdvancedSettingsModel(Services services, QObject* parent = nullptr);

    // The database's folder below the data folder: this product's when it exists, else the
    // earlier product's when that exists, else this product's all the same.
    static QString databaseFolder(const QString& applicationSupport);

    // "Show in File Manager": the folder, selected in the file manager. When nothing could show
    // it, the user is told in a window: a click that does nothing reads as a broken button.
    Q_INVOKABLE void revealInFinder();

private:
    Services m_services;
};

} // namespace pastrelo
