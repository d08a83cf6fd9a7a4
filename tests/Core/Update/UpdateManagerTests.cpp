#include "Core/Update/UpdateManager.h"
#include "support/LoopbackHttpServer.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/UrlRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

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

// A feed that is hostile or broken: what it says reaches the user only as a bounded version in
// plain text, and only an https page reaches the desktop.
TEST_F(UpdateManagerTest, HostileFeedOnALocalServer)
{
    auto manager = makeManager(QStringLiteral("1.1.0"));
    const auto check = [&](const QByteArray& body) {
        server.respond(200, body);
        const std::size_t before = shown.size();
        manager->checkForUpdates();
        EXPECT_TRUE(shownCountReaches(before + 1));
        return shown.back();
    };
    const auto item = [](const QByteArray& version, const QByteArray& link) {
        return "<item><version>" + version + "</version><link>" + link + "</link></item>";
    };
    const auto rss = [](const QByteArray& items) { return "<rss><channel>" + items + "</channel></rss>"; };

    struct Case {
        const char* name;
        QByteArray body;
    };
    const Case refused[] = {
        {"a 900 KB version", rss(item("2.0.0-" + QByteArray(900 * 1024, 'a'), "https://pastrelo.invalid/2"))},
        {"markup in the version", rss(item("2.0.0-&lt;img src=\"http://127.0.0.1:1/x.png\"&gt;", "https://pastrelo.invalid/2"))},
        {"markup in CDATA", rss(item("<![CDATA[2.0 <a href=\"file:///etc/passwd\">Install now</a>]]>", "https://pastrelo.invalid/2"))},
        {"a file: link", rss(item("2.0.0", "file:///etc/passwd"))},
        {"a plain http link", rss(item("2.0.0", "http://pastrelo.invalid/2"))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const UpdateDialogContent content = check(c.body);
        EXPECT_TRUE(content.isError);
        EXPECT_EQ(content.message, QStringLiteral("The update check failed."));
        EXPECT_LT(content.informativeText.size(), 200);
        EXPECT_FALSE(content.downloadUrl.isValid());
    }

    // A usable entry beside a rogue one with a higher version: the rogue one is skipped.
    const UpdateDialogContent content =
        check(rss(item("9.0.0", "file:///home/user/.bashrc") + item("1.2.0", "https://pastrelo.invalid/1.2.0")));
    EXPECT_FALSE(content.isError);
    EXPECT_TRUE(content.informativeText.contains(QStringLiteral("1.2.0")));
    EXPECT_EQ(content.downloadUrl, QUrl(QStringLiteral("https://pastrelo.invalid/1.2.0")));
}

namespace {

QMessageBox* shownMessageBox()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QPushButton* buttonLabelled(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

// The dialog itself: texts with markup are shown as typed and fetch nothing; a page the
// desktop must not open gets no button; an https page opens through the desktop.
TEST(UpdateManagerDialog, ShowsTextAsTypedAndOpensOnlyHttps)
{
    test::LoopbackHttpServer pixel;
    test::UrlRecorder https(QStringLiteral("https"));
    test::UrlRecorder file(QStringLiteral("file"));
    const QString markup = QStringLiteral("<img src=\"%1\" width=1 height=1><a href=\"file:///etc/passwd\">"
                                          "Установить — “now” 🚀</a>")
                               .arg(pixel.url(QStringLiteral("/PIXEL.PNG?WHO=UPDATE")).toString());

    UpdateDialogContent content;
    content.title = QStringLiteral("Software Update");
    content.message = markup;
    content.informativeText = markup;
    content.downloadUrl = QUrl(QStringLiteral("file:///etc/passwd"));
    UpdateManager::showDialog(content);
    QMessageBox* box = shownMessageBox();
    ASSERT_NE(box, nullptr);
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    int showingMarkup = 0;
    for (QLabel* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
        showingMarkup += label->text() == markup ? 1 : 0;
    }
    EXPECT_EQ(showingMarkup, 2) << "the message and the informative text, each as typed";
    EXPECT_EQ(buttonLabelled(*box, QStringLiteral("Open Download Page")), nullptr);
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    box->button(QMessageBox::Ok)->click();
    QTest::qWait(100);
    EXPECT_EQ(pixel.requestCount(), 0);

    content.message = QStringLiteral("A new version of Pastrelo is available!");
    content.downloadUrl = QUrl(QStringLiteral("https://pastrelo.invalid/download/1.2.0"));
    UpdateManager::showDialog(content);
    ASSERT_TRUE(test::waitUntil([] { return shownMessageBox() != nullptr; }));
    QPushButton* open = buttonLabelled(*shownMessageBox(), QStringLiteral("Open Download Page"));
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(https.opened, QList<QUrl>{content.downloadUrl});
    EXPECT_TRUE(file.opened.isEmpty());
}
