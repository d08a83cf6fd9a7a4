#include "PamTestSupport.h"

#include "Platform/DialogPasswordPrompt.h"
#include "Platform/PamAuthenticator.h"
#include "Platform/PasswordDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using Status = AuthenticationResult::Status;

namespace {

PasswordDialog* waitForDialog(DialogPasswordPrompt& prompt)
{
    PasswordDialog* dialog = nullptr;
    waitUntil([&] {
        const auto open = prompt.openDialogs();
        dialog = open.empty() ? nullptr : open.front();
        return dialog && dialog->isVisible() && QTest::qWaitForWindowExposed(dialog, 50);
    });
    return dialog;
}

// keyClicks only knows ASCII; other characters arrive as key events carrying their text, as
// from a keyboard layout that has them.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct DialogFixture {
    PamServiceFolder folder;
    DialogPasswordPrompt* prompt = nullptr;
    std::unique_ptr<PamAuthenticator> authenticator;
    int calls = 0;
    AuthenticationResult result;

    DialogFixture()
    {
        folder.writePasswordCheck();
        auto owned = std::make_unique<DialogPasswordPrompt>();
        prompt = owned.get();
        PamConfig config;
        config.confDir = folder.path();
        authenticator = std::make_unique<PamAuthenticator>(std::move(owned), config);
    }
    void start()
    {
        authenticator->evaluate(QStringLiteral("paste sensitive clipboard content"), [this](const AuthenticationResult& r) {
            ++calls;
            result = r;
        });
    }
    bool waitForResult() { return waitUntil([&] { return calls == 1; }, std::chrono::seconds(15)); }
};

} // namespace

TEST(PasswordDialog, TypedPasswordAndReturnAuthenticate)
{
    DialogFixture f;
    f.start();
    PasswordDialog* dialog = waitForDialog(*f.prompt);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->reasonText().contains(QStringLiteral("paste sensitive clipboard content")));
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->isModal());

    typeText(dialog->field(), knownPassword);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(f.waitForResult());
    EXPECT_EQ(f.result.status, Status::success);
    EXPECT_TRUE(f.prompt->openDialogs().empty());
}

TEST(PasswordDialog, AWrongPasswordSaysSoAndLetsTheUserTryAgain)
{
    DialogFixture f;
    f.start();
    PasswordDialog* first = waitForDialog(*f.prompt);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->noticeText().isEmpty());
    typeText(first->field(), QStringLiteral("correct h\u00f6rse 8")); // a typo
    QTest::keyClick(first->field(), Qt::Key_Return);

    // Asked again, with a word about the refused one (the answered dialog has left the list).
    PasswordDialog* second = waitForDialog(*f.prompt);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(f.calls, 0);
    EXPECT_EQ(second->noticeText(), QStringLiteral("Incorrect password. Try again."));
    EXPECT_TRUE(second->field()->hasFocus());
    typeText(second->field(), knownPassword);
    QTest::keyClick(second->field(), Qt::Key_Return);
    ASSERT_TRUE(f.waitForResult());
    EXPECT_EQ(f.result.status, Status::success);
    EXPECT_TRUE(f.prompt->openDialogs().empty());
}

TEST(PasswordDialog, ThreeWrongPasswordsRefuseAndCancelCancels)
{
    {
        DialogFixture f;
        f.start();
        const QStringList tries = {QStringLiteral("not it"), QStringLiteral("\u043d\u0435 \u0442\u043e\u0442"),
                                   QStringLiteral("\u9519\u8bef")};
        for (const QString& typed : tries) {
            PasswordDialog* dialog = waitForDialog(*f.prompt);
            ASSERT_NE(dialog, nullptr);
            typeText(dialog->field(), typed);
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        }
        ASSERT_TRUE(f.waitForResult());
        EXPECT_EQ(f.result.status, Status::failure);
        EXPECT_TRUE(f.prompt->openDialogs().empty());
    }
    {
        DialogFixture f;
        f.start();
        PasswordDialog* dialog = waitForDialog(*f.prompt);
        ASSERT_NE(dialog, nullptr);
        typeText(dialog->field(), knownPassword); // typed, then thought better of it
        QPushButton* cancel = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        }
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(f.waitForResult());
        EXPECT_EQ(f.result.status, Status::cancelled);
        EXPECT_TRUE(dialog->field()->text().isEmpty());
    }
}

TEST(SecretText, TakingTextOverwritesTheSharedCharacters)
{
    QString typed = QStringLiteral("s3cr") + QStringLiteral("et");
    const QString sharer = typed; // what a line edit keeps of its own text
    const QChar* characters = sharer.constData();
    SecretText secret = SecretText::takeFrom(typed);
    EXPECT_EQ(QByteArray(secret.data(), secret.size()), QByteArray("s3cret"));
    EXPECT_TRUE(typed.isEmpty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(characters[i], QChar(0));
}
