// Showing an item in the file manager over the test session's bus: a file manager of our own
// receives the ShowItems call; with none there, or a refusal, the folder is opened instead.
#include "FakeFileManager.h"
#include "Platform/FileManager.h"
#include "support/TestSupport.h"
#include "support/UrlRecorder.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace pastrelo;
using Outcome = FileManager::Outcome;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's bus";
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus->isServiceRegistered(FileManager::service).value()
            || bus->activatableServiceNames().value().contains(FileManager::service))
            GTEST_SKIP() << "a real file manager answers on this bus";
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    std::optional<Outcome> select(const QString& path)
    {
        std::optional<Outcome> outcome;
        FileManager::selectFile(path, [&](Outcome o) { outcome = o; });
        test::waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    // A name with a space and a letter outside ASCII, as data folders can have.
    QString folder = test::makeTempDir(QStringLiteral("fm")) + QStringLiteral("/My Data/P\u00e4strelo");
    test::UrlRecorder files{QStringLiteral("file")};
};

TEST_F(FileManagerTest, AFileManagerOnTheBusShowsTheItem)
{
    test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.publish());
    EXPECT_EQ(select(folder), Outcome::shownByFileManager);
    ASSERT_EQ(fileManager.calls.size(), 1U);
    const QStringList uris = fileManager.calls.front().uris;
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris.front()), QUrl::fromLocalFile(folder));
    EXPECT_TRUE(uris.front().startsWith(QStringLiteral("file:///"))) << qPrintable(uris.front());
    EXPECT_TRUE(uris.front().contains(QStringLiteral("/My%20Data/P%C3%A4strelo"))) << qPrintable(uris.front());
    EXPECT_TRUE(fileManager.calls.front().startupId.isEmpty());
    EXPECT_TRUE(files.opened.isEmpty()) << "no second window";
}

TEST_F(FileManagerTest, WithoutAnAnswerTheFolderIsOpened)
{
    // Nobody owns the name on this bus.
    EXPECT_EQ(select(folder), Outcome::openedFolder);
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // A file: the folder that holds it.
    const QString file = folder + QStringLiteral("/Pastrelo.sqlite");
    QFile(file).open(QIODevice::WriteOnly);
    files.opened.clear();
    EXPECT_EQ(select(file), Outcome::openedFolder);
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // A file manager that refuses.
    test::FakeFileManager fileManager;
    fileManager.refuse = true;
    ASSERT_TRUE(fileManager.publish());
    files.opened.clear();
    EXPECT_EQ(select(folder), Outcome::openedFolder);
    EXPECT_EQ(fileManager.calls.size(), 1U);
    EXPECT_EQ(files.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

} // namespace
