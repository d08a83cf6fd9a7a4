// The Accessibility, Advanced and About panes' view models: the permission row and its
// requests, the database folder shown in the file manager, the version, the update controls and
// the links.
#include "Core/Permissions/PermissionManager.h"
#include "Core/System/AppEnvironment.h"
#include "Core/Update/UpdateManager.h"
#include "Features/Settings/AboutSettingsModel.h"
#include "Features/Settings/AccessibilitySettingsModel.h"
#include "Features/Settings/AdvancedSettingsModel.h"
#include "Platform/UserDefaults.h"
#include "SettingsPaneFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace pastrelo;
using test::storedRecord;

namespace {

// The platform's answers, as the test sets them, and what was asked of it.
struct FakePermissions {
    // Read at the moment of each question, so a test can change the answer after the manager has
    // been built.
    bool trusted = false;
    int requests = 0;
    int panesOpened = 0;

    // The functions hold a pointer to this object, so the fake has to outlive the manager that
    // gets them; the tests declare it first. They fill the backend by position, so their order
    // must stay that of its members.
    PermissionManager::Backend backend()
    {
        return {
            [this] { return trusted; },
            [this] {
                // Asking does not grant anything: the answer is whatever trusted holds. With
                // trusted false a request therefore counts as refused, which is what leads on to
                // opening the settings pane.
                ++requests;
                return trusted;
            },
            [] { return false; },
            [] {},
            [this] {
                // The attempt is counted even though the answer says that no pane could be opened.
                ++panesOpened;
                return false;
            },
            [] { return false; },
            [] { return false; },
        };
    }
};

using AccessibilityPaneTest = test::SettingsPaneFixture;

TEST_F(AccessibilityPaneTest, AutoInsertIsStoredOnEveryWriteAndAsksOnlyWhenTurnedOnWithoutThePermission)
{
    struct Case {
        bool trusted;
        bool stored;
        bool turnOn;
        // Expected number of requests, and of opened panes as well, since in these cases each
        // request is made without trust.
        int requests;
    };
    // Turning the switch on without trust asks, even when it was stored as on already (last case).
    // Turning it on with trust, or turning it off, does not ask.
    for (const Case c : {Case{false, false, true, 1}, Case{true, false, true, 0}, Case{false, true, false, 0},
                         Case{false, true, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "trusted " << c.trusted << ", stored " << c.stored << ", on " << c.turnOn);
        AppSettings start = storedRecord();
        start.assistiveAutoInsert = c.stored;
        store(start);
        // Taken after the starting record is stored, so a later difference can come only from the
        // model's own write.
        const QByteArray before = storedBytes();
        FakePermissions fake;
        fake.trusted = c.trusted;
        PermissionManager permissions(fake.backend());
        AccessibilitySettingsModel model(permissions);
        model.setAssistiveAutoInsert(c.turnOn);
        // The last case sets the value that is already stored. The bytes must change there too, so
        // a shortcut that skips equal values would fail here.
        EXPECT_NE(storedBytes(), before) << "saved without comparing";
        AppSettings expected = start;
        // One field changes; comparing the whole record shows that the write left the others as
        // they were.
        expected.assistiveAutoInsert = c.turnOn;
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(fake.requests, c.requests);
        EXPECT_EQ(fake.panesOpened, c.requests) << "a request without trust sends the user to grant it";
    }
}

TEST_F(AccessibilityPaneTest, ThePermissionRowIsReadAfreshWhenThePaneAppears)
{
    FakePermissions fake;
    PermissionManager permissions(fake.backend());
    AccessibilitySettingsModel model(permissions);
    // Watches the first model alone. The models made later share its permission manager, and a
    // change they bring about has to reach this one through it.
    QSignalSpy rowChanges(&model, &AccessibilitySettingsModel::accessibilityGrantedChanged);
    EXPECT_FALSE(model.isAccessibilityGranted());
    EXPECT_EQ(model.permissionSubtitle(),
              QStringLiteral("Required to enable assistive single-action insertion for users with physical or motor difficulty."));

    model.grantPermission();
    EXPECT_EQ(fake.requests, 1);
    EXPECT_EQ(fake.panesOpened, 1);
    // The request was refused, so the row stays as it was although the user has been sent to the
    // settings pane.
    EXPECT_FALSE(model.isAccessibilityGranted());

    // Granted elsewhere: shown once the pane appears again (a new pane is built each time).
    fake.trusted = true;
    // Building a model does not ask the platform: this temporary one still shows the manager's old
    // state, although trusted is already true.
    EXPECT_FALSE(AccessibilitySettingsModel(permissions).isAccessibilityGranted()) << "not re-read on its own";
    AccessibilitySettingsModel reopened(permissions);
    // appeared() is what makes the manager read the permission again.
    reopened.appeared();
    EXPECT_TRUE(reopened.isAccessibilityGranted());
    EXPECT_EQ(reopened.permissionSubtitle(),
              QStringLiteral("Key presses can be sent to other applications (XTEST). Assistive single-action insertion is active."));
    // The single change came from the other model's appeared(). It also shows that the refused
    // request before it signalled nothing.
    EXPECT_EQ(rowChanges.count(), 1) << "an open pane follows the published state";
    EXPECT_TRUE(model.isAccessibilityGranted());

    // After close() the model must ignore both calls. trusted is set to false so that a re-read
    // would show: the manager would then lose the true it still holds, and the count of requests
    // would go from 1 to 2.
    reopened.close();
    fake.trusted = false;
    reopened.appeared();
    reopened.grantPermission();
    EXPECT_TRUE(permissions.isAccessibilityGranted()) << "a closed pane asks nothing";
    EXPECT_EQ(fake.requests, 1);
}

// ---- Advanced pane ----------------------------------------------------------------------------

TEST(AdvancedPane, RevealsThisProductsFolderOrTheEarlierOnesWhenOnlyThatExists)
{
    struct Case {
        const char* name;
        bool current;
        bool legacy;
        const char* shown;
    };
    // The earlier product's folder is chosen in one case, when it exists and this product's does
    // not. With neither there, the path of this product's folder is still passed on, although
    // nothing exists at it.
    const Case cases[] = {
        {"neither", false, false, "Pastrelo"},
        {"only the earlier product's", false, true, "Jotwheel"},
        {"only this one", true, false, "Pastrelo"},
        {"both", true, true, "Pastrelo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that directories made for one case cannot decide the
        // next.
        const QString support = test::makeTempDir(QStringLiteral("support"));
        if (c.current)
            QDir(support).mkdir(QStringLiteral("Pastrelo"));
        if (c.legacy)
            QDir(support).mkdir(QStringLiteral("Jotwheel"));
        QStringList selected;
        // The first function stands in for the place of the support folder, the second for the
        // file manager. The second records the path and leaves the callback uncalled, since the
        // outcome does not matter here.
        AdvancedSettingsModel model({[&] { return support; },
                                     [&](const QString& path, const FileManager::Done&) { selected.append(path); }});
        model.revealInFinder();
        // Compares the whole list, so a second reveal would fail as well as a wrong path.
        EXPECT_EQ(selected, QStringList{support + QLatin1Char('/') + QLatin1String(c.shown)});
    }
}

TEST(AdvancedPane, TheUserIsToldOnceWhenNothingCanShowTheFolder)
{
    using Outcome = FileManager::Outcome;
    // Opening the folder by its handler counts as success just as a file manager does; the failed
    // outcome alone leads to a notice.
    const struct {
        const char* name;
        Outcome outcome;
        int notices;
    } cases[] = {
        {"a file manager showed it", Outcome::shownByFileManager, 0},
        {"the folder handler opened it", Outcome::openedFolder, 0},
        {"nothing could", Outcome::failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString support = test::makeTempDir(QStringLiteral("support"));
        test::ScopedNoticeCapture capture;
        AdvancedSettingsModel model(
            {[&] { return support; }, [&](const QString&, const FileManager::Done& done) { done(c.outcome); }});
        model.revealInFinder();
        // Must stop the case on a wrong count, because front() below needs an entry.
        ASSERT_EQ(capture.count(), c.notices);
        if (c.notices) {
            EXPECT_TRUE(capture.notices().front().message.contains(support + QStringLiteral("/Pastrelo")));
        }
    }
}

// ---- About pane -------------------------------------------------------------------------------

class AboutPaneTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so defaults has to stay declared
    // before updates, which is built from it.
    AboutPaneTest()
        : defaults(test::makeTempDir(QStringLiteral("about")) + QStringLiteral("/defaults.json"))
        , updates(defaults, QStringLiteral("2.3.1"))
    {
        // Dialogs are collected here instead of being shown, so a test can read their text without
        // a window.
        updates.setPresenter([this](const UpdateDialogContent& content) { dialogs.push_back(content); });
    }

    // The opener records each address and reports success, so no browser starts. The receipt is a
    // path that may be absent altogether; without an argument there is none.
    AboutSettingsModel::Services services(std::optional<QString> receipt = std::nullopt)
    {
        return {[this](const QUrl& url) {
                    opened.append(url);
                    return true;
                },
                [receipt] { return receipt; }};
    }

    // A store of its own in a temporary file, separate from the shared standard one, so the update
    // switch starts unset in each test.
    UserDefaults defaults;
    UpdateManager updates;
    std::vector<UpdateDialogContent> dialogs;
    QList<QUrl> opened;
};

TEST_F(AboutPaneTest, ShowsTheBuildsVersionAndNumber)
{
    EXPECT_EQ(AboutSettingsModel(updates, AppEnvironment(QStringLiteral("2.3.1"), QStringLiteral("417")), services())
                  .versionText(),
              QStringLiteral("Version 2.3.1 (Build 417)"));
    // Without a version and a build number the text falls back to 1.0 and 1.
    EXPECT_EQ(AboutSettingsModel(updates, AppEnvironment(QString(), QString()), services()).versionText(),
              QStringLiteral("Version 1.0 (Build 1)"));
    EXPECT_EQ(AboutSettingsModel::appName(), QStringLiteral("Pastrelo"));
    EXPECT_EQ(AboutSettingsModel::followSubtitle(),
              QStringLiteral("Follow %1 on X for news and updates.").arg(AboutSettingsModel::xHandle()));
    EXPECT_TRUE(AboutSettingsModel::xHandle().startsWith(QLatin1Char('@')));
}

TEST_F(AboutPaneTest, UpdateControlsAreTheUpdateManagers)
{
    AboutSettingsModel model(updates, AppEnvironment(QStringLiteral("2.3.1"), QStringLiteral("1")), services());
    QSignalSpy switchChanges(&model, &AboutSettingsModel::automaticallyChecksForUpdatesChanged);
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    // The setter passes the value to the update manager, which stores it; the two checks below
    // look at both places.
    model.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updates.automaticallyChecksForUpdates());
    EXPECT_EQ(defaults.boolean(UpdateManager::automaticChecksKey), false);
    updates.setAutomaticallyChecksForUpdates(true); // changed elsewhere: the switch follows
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    // One change from the model's own setter, true to false, and one from the manager, false to
    // true.
    EXPECT_EQ(switchChanges.count(), 2);

    // No feed is configured here: the user-initiated check says so in its dialog.
    model.checkForUpdates();
    // The dialog may come after the call has returned, hence the wait. The ASSERT keeps front()
    // from reading an empty list.
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs.front().message, QStringLiteral("Update checks are not set up."));
}

TEST_F(AboutPaneTest, AStoreReceiptDecidesBetweenRatingAndSharing)
{
    const QString folder = test::makeTempDir(QStringLiteral("receipt"));
    const QString receipt = folder + QStringLiteral("/receipt");
    const AppEnvironment environment(QStringLiteral("2.3.1"), QStringLiteral("1"));
    // Three steps: no receipt path, a path with no file at it, then the same path with a file. The
    // last alone counts as a store install.
    EXPECT_FALSE(AboutSettingsModel(updates, environment, services()).isAppStoreInstall());
    EXPECT_FALSE(AboutSettingsModel(updates, environment, services(receipt)).isAppStoreInstall()) << "no file there";
    QFile file(receipt);
    // Opening for writing creates the file, and nothing is written to it: an empty receipt is
    // enough, since its existence decides and not its content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(AboutSettingsModel(updates, environment, services(receipt)).isAppStoreInstall());
    // With the real services the test machine has no receipt, so the answer is no.
    EXPECT_FALSE(AboutSettingsModel(updates, environment, AboutSettingsModel::Services::system()).isAppStoreInstall());
}

TEST_F(AboutPaneTest, LinksOpenTheirAddresses)
{
    AboutSettingsModel model(updates, AppEnvironment(QStringLiteral("2.3.1"), QStringLiteral("1")), services());
    model.openWebsite();
    model.followOnX();
    model.rateApp();
    model.shareOnReddit();
    model.shareOnFacebook();
    // The opener appends in the order of the calls, so the positions below follow the five calls
    // above. The ASSERT makes sure that they exist.
    ASSERT_EQ(opened.size(), 5);
    const QString home = AboutSettingsModel::homePage();
    EXPECT_EQ(opened.at(0), QUrl(home));
    EXPECT_EQ(opened.at(1), QUrl(AboutSettingsModel::xProfile()));
    // Compared in encoded form, as the bytes that are handed on; a comparison of decoded text
    // would hide differences in the escaping.
    EXPECT_EQ(opened.at(2).toEncoded(),
              "macappstore://apps.apple.com/app/id" + AboutSettingsModel::appStoreId().toUtf8() + "?action=write-review");

    // The home page goes in verbatim; the title and text are encoded, spaces as %20, with the
    // punctuation a query allows left as it is.
    const QByteArray reddit = opened.at(3).toEncoded();
    EXPECT_TRUE(reddit.startsWith("https://www.reddit.com/submit?url=" + home.toUtf8() + "&title="));
    // The search text runs on to "&text=", so it also proves that the title ends there and that
    // the next field follows it.
    EXPECT_TRUE(reddit.contains("&title=I%20found%20an%20amazing%20clipboard%20manager%20for%20Linux%20called%20Pastrelo&text="))
        << reddit.constData();
    EXPECT_TRUE(reddit.contains("my%20workflow.%20It%20is%20incredibly%20fast,%20easy"));
    EXPECT_TRUE(reddit.endsWith("your%20productivity!"));
    // The checks above cover pieces of the encoded address. Decoding the fields shows that title
    // and text come back whole, with nothing lost or escaped twice.
    const QUrlQuery query(opened.at(3));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), AboutSettingsModel::shareTitle);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), AboutSettingsModel::shareText);

    const QByteArray facebook = opened.at(4).toEncoded();
    EXPECT_TRUE(facebook.startsWith("https://www.facebook.com/sharer/sharer.php?u=" + home.toUtf8() + "&quote=I%20have%20been"))
        << facebook.constData();
    // The same share text as for Reddit, carried here in the field quote.
    EXPECT_EQ(QUrlQuery(opened.at(4)).queryItemValue(QStringLiteral("quote"), QUrl::FullyDecoded),
              AboutSettingsModel::shareText);
}

} // namespace
