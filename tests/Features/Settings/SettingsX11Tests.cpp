// The settings panes on the test display with the real services behind them: the program's
// own password dialog over PAM for a protected privacy change, the file manager reached over
// the session bus, and the accessibility permission as this X server grants it.
#include "Core/Permissions/PermissionManager.h"
#include "Core/Security/PrivacyManager.h"
#include "Platform/DialogPasswordPrompt.h"
#include "Platform/FakeFileManager.h"
#include "Platform/PamAuthenticator.h"
#include "Platform/PamTestSupport.h"
#include "Platform/PasswordDialog.h"
#include "Platform/Paths.h"
#include "SettingsViewFixture.h"
#include "support/UrlRecorder.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace pastrelo;
using test::findItem;
using test::saveScreenshot;

namespace {

// Drives the settings view in a real window on the X11 display. Each test clicks through to its
// pane and then reads three things: the items on screen, the stored settings, and what the outside
// service was asked for. The authenticator sits in a shared PrivacyManager that outlives a test,
// so it has to be taken out again in TearDown.
class SettingsX11Test : public test::SettingsViewTest {
protected:
    void SetUp() override
    {
        // A skip returns before the base SetUp has run and the test body is left out, but
        // GoogleTest still calls TearDown.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the X11 test display";
        SettingsViewTest::SetUp();
        view->requestActivate();
    }
    void TearDown() override
    {
        SettingsViewTest::TearDown();
        PrivacyManager::shared().setAuthenticator(nullptr);
    }
    bool isOn(const QString& toggle) const { return item(toggle)->property("checked").toBool(); }

    test::UrlRecorder files{QStringLiteral("file")};
};

// Polls because the dialog comes up some time after the click. Returns the dialog seen in the last
// round, or null if none was open, so callers assert on the result before using it.
PasswordDialog* waitForDialog(DialogPasswordPrompt& prompt)
{
    PasswordDialog* dialog = nullptr;
    test::waitUntil([&] {
        const auto open = prompt.openDialogs();
        dialog = open.empty() ? nullptr : open.front();
        // The short 50 ms wait keeps a round brief, so the limit of waitUntil still decides when
        // to give up.
        return dialog && dialog->isVisible() && QTest::qWaitForWindowExposed(dialog, 50);
    });
    return dialog;
}

// Searches all descendants for an exact label match; a label with a mnemonic ampersand would not
// match. Null when there is no such button.
QPushButton* button(PasswordDialog* dialog, const QString& text)
{
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

TEST_F(SettingsX11Test, AProtectedPrivacyChangeAsksForThePasswordAndCancelKeepsTheSetting)
{
    test::PamServiceFolder rules;
    rules.writePasswordCheck();
    PamConfig config;
    config.confDir = rules.path();
    auto owned = std::make_unique<DialogPasswordPrompt>();
    // Kept before the prompt is moved into the authenticator, because the test needs it to reach
    // the open dialogs. It is usable only while that authenticator is installed.
    DialogPasswordPrompt* prompt = owned.get();
    PrivacyManager::shared().setAuthenticator(std::make_unique<PamAuthenticator>(std::move(owned), config));

    click(QStringLiteral("sidebar.Privacy"));
    ASSERT_TRUE(stored().requireAuthForSensitiveContent);
    click(QStringLiteral("sensitiveDetectionSwitch"));
    PasswordDialog* dialog = waitForDialog(*prompt);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->reasonText().contains(QStringLiteral("disable sensitive content detection")))
        << qPrintable(dialog->reasonText());
    EXPECT_TRUE(isOn(QStringLiteral("sensitiveDetectionSwitch"))) << "the stored value until the answer";
    // The row is locked while the question is open; its unlocking is used below as the sign that
    // the answer has been handled.
    EXPECT_FALSE(item(QStringLiteral("sensitiveDetection"))->isEnabled());
    // Grabs the whole screen, since the dialog is a window of its own and would be missing from a
    // picture of the settings view.
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("settings-privacy-password.png"));

    QPushButton* cancel = button(dialog, QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Wait for this first: the switch is on before and after a cancel, so checking it at once
    // would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("sensitiveDetection"))->isEnabled(); }));
    EXPECT_TRUE(isOn(QStringLiteral("sensitiveDetectionSwitch")));
    EXPECT_TRUE(stored().sensitiveContentDetection);
    EXPECT_TRUE(item(QStringLiteral("whenDetected"))->isVisible());

    // The right password applies the change.
    click(QStringLiteral("sensitiveDetectionSwitch"));
    // The second click opens a new question, so the dialog is looked up again instead of using the
    // pointer from the cancelled one.
    dialog = waitForDialog(*prompt);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(test::knownPassword);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    // The longer limit leaves room for the real PAM check.
    ASSERT_TRUE(test::waitUntil([&] { return !stored().sensitiveContentDetection; }, std::chrono::seconds(15)));
    // The switch follows the stored value and may lag behind it, so it gets its own wait.
    EXPECT_TRUE(test::waitUntil([&] { return !isOn(QStringLiteral("sensitiveDetectionSwitch")); }));
    EXPECT_FALSE(item(QStringLiteral("whenDetected"))->isVisible());
}

TEST_F(SettingsX11Test, ShowInFileManagerAsksTheFileManagerForTheDataFolder)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // With another owner of the service name, the request would go there and not to the fake.
    if (!bus || bus->isServiceRegistered(FileManager::service).value())
        GTEST_SKIP() << "needs the test session's bus, without a file manager of its own";
    test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.publish());

    click(QStringLiteral("sidebar.Advanced"));
    click(QStringLiteral("revealInFinderButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !fileManager.calls.empty(); }));
    EXPECT_EQ(fileManager.calls.front().uris,
              QStringList{QUrl::fromLocalFile(Paths::dataHome() + QStringLiteral("/Pastrelo")).toString(QUrl::FullyEncoded)});
    // Something that must not happen cannot be waited for, so a late attempt to open the folder as
    // a file URL gets 100 ms to show up.
    QTest::qWait(100);
    EXPECT_TRUE(files.opened.isEmpty());
}

TEST_F(SettingsX11Test, AccessibilityReadsAsAuthorizedWhereTheServerHasXTest)
{
    click(QStringLiteral("sidebar.Accessibility"));
    EXPECT_TRUE(PermissionManager::shared().isAccessibilityGranted());
    EXPECT_TRUE(item(QStringLiteral("authorizedLabel"))->isVisible());
    // The label and the button exclude each other, so both are checked.
    EXPECT_FALSE(item(QStringLiteral("grantPermissionButton"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("accessibilityPermission"))->property("subtitle").toString(),
              QStringLiteral("Key presses can be sent to other applications (XTEST). Assistive single-action insertion is active."));
    saveScreenshot(rendered(), QStringLiteral("settings-accessibility.png"));
}

} // namespace
