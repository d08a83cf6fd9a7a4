#pragma once

// A file manager of our own on the test session's bus: answers
// org.freedesktop.FileManager1.ShowItems and records each call, or refuses it.

#include "Platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <vector>

namespace pastrelo::test {

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Call {
        QStringList uris;
        QString startupId;
    };
    std::vector<Call> calls;
    bool refuse = false;

    // On a connection of its own, so calls travel through the bus daemon like a real one's.
    FakeFileManager()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~FakeFileManager() override
    {
        m_bus.unregisterObject(FileManager::objectPath);
        m_bus.unregisterService(FileManager::service);
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool publish()
    {
        return m_bus.isConnected() && m_bus.registerObject(FileManager::objectPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(FileManager::service);
    }

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        calls.push_back({uris, startupId});
        if (refuse)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
    }

private:
    static inline const QString connectionName = QStringLiteral("pastrelo-test-file-manager");
    QDBusConnection m_bus;
};

} // namespace pastrelo::test
