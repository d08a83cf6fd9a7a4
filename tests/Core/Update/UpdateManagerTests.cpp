#include "Core/Update/UpdateManager.h"
#include "support/LoopbackHttpServer.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;
using Outcome = UpdateCheckResult::Outcome;

namespace {

QByteArray feed(const QByteArray& version)
{
    return "<rss version=\"2.0\"><channel><title>Pastrelo</title><item><title>Pastrelo " + version
        + "</title><version>" + version + "</version><link>https://pastrelo.invalid/download/" + version
        + "</link></item></channel></rss>";
}

class UpdateManagerTest : public ::testing::Test {
protected:
    UpdateManagerTest()
        : defaults(test::makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json"))
    {
        defaults.setString(UpdateManager::feedUrlKey, server.url().toString());
    }

    std::unique_ptr<UpdateManager> makeManager(const QString& version = QStringLiteral("1.1.0"))
    {
        auto manager = std::make_unique<UpdateManager>(defaults, version);
        manager->checker().setAllowInsecureLoopbackForTesting(true);
        manager->setPresenter([this](const UpdateDialogContent& content) { shown.push_back(content); });
        manager->setClock([this] { return now; });
        return manager;
    }

    bool shownCountReaches(std::size_t count)
    {
        return test::waitUntil([&] { return shown.size() >= count; }) && shown.size() == count;
    }

    test::LoopbackHttpServer server;
    UserDefaults defaults;
    std::vector<UpdateDialogContent> shown;
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
};

} // namespace

TEST(UpdateManagerDialog, ContentForEachOutcome)
{
    UpdateCheckResult result;
    result.currentVersion = QStringLiteral("1.1.0");
    result.latestVersion = QStringLiteral("1.2.0");
    result.downloadUrl = QUrl(QStringLiteral("https://pastrelo.invalid/download/1.2.0"));

    result.outcome = Outcome::updateAvailable;
    UpdateDialogContent content = UpdateManager::dialogContent(result);
    EXPECT_FALSE(content.isError);
    EXPECT_EQ(content.message, QStringLiteral("A new version of Pastrelo is available!"));
    EXPECT_TRUE(content.informativeText.contains(QStringLiteral("1.2.0")));
    EXPECT_TRUE(content.informativeText.contains(QStringLiteral("1.1.0")));
    EXPECT_EQ(content.downloadUrl, result.downloadUrl);

    result.outcome = Outcome::upToDate;
    content = UpdateManager::dialogContent(result);
    EXPECT_FALSE(content.isError);
    EXPECT_EQ(content.message, QStringLiteral("You're up to date!"));
    EXPECT_FALSE(content.downloadUrl.isValid());

    for (Outcome failure : {Outcome::noFeedConfigured, Outcome::insecureFeedAddress, Outcome::networkError,
                            Outcome::malformedFeed}) {
        result.outcome = failure;
        result.errorDescription = QStringLiteral("what went wrong");
        content = UpdateManager::dialogContent(result);
        EXPECT_TRUE(content.isError);
        EXPECT_FALSE(content.downloadUrl.isValid()) << "no download offered after a failure";
        EXPECT_FALSE(content.informativeText.isEmpty());
    }
}

TEST_F(UpdateManagerTest, CheckForUpdatesShowsEveryResult)
{
    auto manager = makeManager(QStringLiteral("1.1.0"));

    server.respond(200, feed("1.2.0"));
    manager->checkForUpdates();
    ASSERT_TRUE(shownCountReaches(1));
    EXPECT_EQ(shown[0].message, QStringLiteral("A new version of Pastrelo is available!"));
    EXPECT_EQ(shown[0].downloadUrl, QUrl(QStringLiteral("https://pastrelo.invalid/download/1.2.0")));

    server.respond(200, feed("1.1.0"));
    manager->checkForUpdates();
    ASSERT_TRUE(shownCountReaches(2));
    EXPECT_EQ(shown[1].message, QStringLiteral("You're up to date!"));

    server.respond(200, "<rss><channel><item><title>broken");
    manager->checkForUpdates();
    ASSERT_TRUE(shownCountReaches(3));
    EXPECT_TRUE(shown[2].isError);

    defaults.remove(UpdateManager::feedUrlKey);
    manager->checkForUpdates();
    ASSERT_TRUE(shownCountReaches(4));
    EXPECT_EQ(shown[3].message, QStringLiteral("Update checks are not set up."));
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(UpdateManagerTest, AutomaticSettingIsPersisted)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->automaticallyChecksForUpdates()); // on until switched off
    QSignalSpy spy(manager.get(), &UpdateManager::automaticallyChecksForUpdatesChanged);
    manager->setAutomaticallyChecksForUpdates(false);
    manager->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(spy.count(), 1);

    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.boolean(UpdateManager::automaticChecksKey), std::optional<bool>(false));
    EXPECT_FALSE(UpdateManager(reread, QStringLiteral("1.0")).automaticallyChecksForUpdates());
}

TEST_F(UpdateManagerTest, StartUpHonoursTheSettingAndTheInterval)
{
    server.respond(200, feed("1.2.0"));
    {
        // Switched off: nothing is asked.
        defaults.setBoolean(UpdateManager::automaticChecksKey, false);
        auto manager = makeManager();
        manager->startAutomaticChecks();
        EXPECT_FALSE(manager->checker().isChecking());
        // Switching it on while running checks at once.
        manager->setAutomaticallyChecksForUpdates(true);
        EXPECT_TRUE(manager->checker().isChecking());
        ASSERT_TRUE(shownCountReaches(1));
        EXPECT_EQ(defaults.number(UpdateManager::lastCheckKey), std::optional<double>(now.toSecsSinceEpoch()));
    }
    EXPECT_EQ(server.requestCount(), 1);

    // Checked an hour ago: not again at the next start.
    now = now.addSecs(3600);
    {
        auto manager = makeManager();
        manager->startAutomaticChecks();
        EXPECT_FALSE(manager->checker().isChecking());
    }

    // A day later it checks; being up to date is no reason to interrupt the user.
    now = now.addSecs(UpdateManager::checkIntervalSeconds);
    server.respond(200, feed("1.1.0"));
    {
        auto manager = makeManager();
        QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
        manager->startAutomaticChecks();
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).value<UpdateCheckResult>().outcome, Outcome::upToDate);
        EXPECT_FALSE(finished.at(0).at(1).toBool());
    }
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(server.requestCount(), 2);

    // A failed automatic check is logged, not shown.
    now = now.addSecs(UpdateManager::checkIntervalSeconds);
    server.respond(500, "oops");
    {
        ScopedLogCapture log;
        auto manager = makeManager();
        QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
        manager->startAutomaticChecks();
        ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
        ASSERT_EQ(log.logged().size(), 1);
        EXPECT_TRUE(log.logged().at(0).startsWith(QStringLiteral("[UpdateManager] Automatic update check failed: ")));
    }
    EXPECT_EQ(shown.size(), 1u);

    // No feed configured: no automatic check at all.
    now = now.addSecs(UpdateManager::checkIntervalSeconds);
    defaults.remove(UpdateManager::feedUrlKey);
    auto manager = makeManager();
    manager->startAutomaticChecks();
    EXPECT_FALSE(manager->checker().isChecking());
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(UpdateManagerTest, AskingDuringAnAutomaticCheckShowsItsResult)
{
    server.respond(200, feed("1.1.0"));
    auto manager = makeManager();
    manager->startAutomaticChecks();
    ASSERT_TRUE(manager->checker().isChecking());
    manager->checkForUpdates();
    ASSERT_TRUE(shownCountReaches(1));
    EXPECT_EQ(shown[0].message, QStringLiteral("You're up to date!"));
    EXPECT_EQ(server.requestCount(), 1);
}
