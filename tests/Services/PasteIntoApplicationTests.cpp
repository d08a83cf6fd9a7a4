// The real paste path on the test display: our clipboard, the window manager's activation and
// XTest's Ctrl+V, into a window of another process.
#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/Paths.h"
#include "Platform/QtPasteboard.h"
#include "Models/ClipboardItem.h"
#include "Platform/Permissions.h"
#include "Platform/Workspace.h"
#include "Services/PasteService.h"
#include "PasteTargetProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// Text items pass a text and no image path, image items the reverse. Both times are the same
// moment, and the remaining optional fields stay empty.
ClipboardItem makeItem(ClipboardType type, std::optional<QString> text, std::optional<QString> imagePath)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), type, now, now, std::move(text), std::move(imagePath), std::nullopt,
                         std::nullopt, std::nullopt, false, false, false, std::nullopt);
}

// Without an X11 display the tests are skipped, since there is no window to paste into. On X11 a
// missing XTEST is a failure instead, because the keystroke could not be sent.
class PasteIntoApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test display";
        ASSERT_TRUE(Permissions::isAccessibilityTrusted()) << "the test display has XTEST";
    }
};

} // namespace

TEST_F(PasteIntoApplication, TextArrivesInAQtLineEditOfAnotherProcess)
{
    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    OpenPanel panel;
    ASSERT_TRUE(panel.open(target));
    PasteService service(panel.environment());

    // Characters outside ASCII show that the text survives the trip between processes. The target
    // reports it as hexadecimal UTF-8, so the comparison does not depend on how its output is
    // encoded.
    const QString text = QStringLiteral("Grüße from the history ✓");
    service.paste(makeItem(ClipboardType::text, text, std::nullopt));

    EXPECT_EQ(target.waitForLine("text:"), "text:" + text.toUtf8().toHex());
    // The decoy is another window that could take the keystroke; 200 ms of silence shows that it
    // went to the target alone.
    EXPECT_TRUE(panel.decoy->waitForLine("text:", std::chrono::milliseconds(200)).isEmpty());
    EXPECT_FALSE(panel.window().isVisible());
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, target.pid());
    // The text can arrive before the service has finished, so the end of the paste is waited for
    // separately.
    EXPECT_TRUE(waitUntil([&] { return !service.isPasting(); }));
}

TEST_F(PasteIntoApplication, ImageArrivesInAnImageAcceptingWindowOfAnotherProcess)
{
    // Unequal sides and three different colour channels, so swapped dimensions or a wrong channel
    // order would change the reported 23x11 and #129ae4.
    QImage picture(23, 11, QImage::Format_RGB32);
    picture.fill(QColor(0x12, 0x9a, 0xe4));
    // The item carries only a path, so the picture has to be stored before the paste can load it.
    const std::optional<QString> path = FileStorage::saveImage(picture);
    ASSERT_TRUE(path);

    PasteTarget target(QStringLiteral("image"));
    ASSERT_TRUE(target.started());
    OpenPanel panel;
    ASSERT_TRUE(panel.open(target));
    PasteService service(panel.environment());

    service.paste(makeItem(ClipboardType::image, std::nullopt, path));

    EXPECT_EQ(target.waitForLine("image:"), QByteArray("image:23x11:#129ae4"));
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, target.pid());
    EXPECT_TRUE(waitUntil([&] { return !service.isPasting(); }));
}

TEST_F(PasteIntoApplication, MixedItemsArriveOneAfterTheOther)
{
    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    OpenPanel panel;
    ASSERT_TRUE(panel.open(target));
    PasteService service(panel.environment());

    // A text and a file: two keystrokes; the line edit takes the text and then the file's name.
    const QString folder = makeTempDir();
    const QString file = folder + QStringLiteral("/notes.txt");
    // The file is empty, but it has to exist for the item to point at something real.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    QDateTime now = QDateTime::currentDateTimeUtc();
    const ClipboardItem fileItem(QUuid::createUuid(), ClipboardType::file, now, now, QStringLiteral("notes.txt"),
                                 std::nullopt, file, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    service.paste({makeItem(ClipboardType::text, QStringLiteral("see "), std::nullopt), fileItem}, QStringLiteral("\n"));

    // The separator is a newline, yet the expected text has none: the items were pasted one by one
    // and not joined. Waiting for the full hexadecimal text also passes over an earlier report
    // that holds only "see ".
    EXPECT_FALSE(target.waitForLine("text:" + QByteArray("see notes.txt").toHex()).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !service.isPasting(); }));
}

TEST_F(PasteIntoApplication, MonitorDoesNotRecordTheProgramsOwnPaste)
{
    // Made before the paste, so the monitor is already watching when the clipboard changes.
    WatchedHistory history;

    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    OpenPanel panel;
    ASSERT_TRUE(panel.open(target));
    PasteService service(panel.environment());

    const QString text = QStringLiteral("pasted back from the history");
    service.paste(makeItem(ClipboardType::text, text, std::nullopt));
    EXPECT_FALSE(target.waitForLine("text:").isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !service.isPasting(); }));
    // Three ticks after the did-write.
    waitUntil([] { return false; }, 3 * ClipboardMonitor::pollInterval);
    EXPECT_FALSE(history.recorded(text));
    // The equal counts show that the monitor has seen the change and passed over it, rather than
    // not having polled yet.
    EXPECT_EQ(history.monitor().lastChangeCount(), QtPasteboard::shared().changeCount());

    // The same monitor does record a write of ours made without the bracket.
    ASSERT_TRUE(QtPasteboard::shared().setString(QStringLiteral("written without the bracket")));
    // The counterpart to the check above: it proves that this monitor does record, so the missing
    // entry was due to the bracket around the paste.
    EXPECT_TRUE(waitUntil([&] { return history.recorded(QStringLiteral("written without the bracket")); }));
}

// The editor the panel was opened for is closed before the click: the window manager gives the
// focus to another program's window, which must not receive the keystroke (a terminal would
// run a text that ends in a newline). The item is on the clipboard for the user to paste.
TEST_F(PasteIntoApplication, APasteWhoseTargetClosedSendsNoKeystrokeAnywhere)
{
    // Held by pointer so that the target can be ended in the middle of the test.
    auto target = std::make_unique<PasteTarget>(QStringLiteral("text"));
    ASSERT_TRUE(target->started());
    OpenPanel panel;
    ASSERT_TRUE(panel.open(*target));
    PasteService service(panel.environment());
    // The panel has already taken this window as its target, so the paste below starts with a
    // target that no longer exists.
    target.reset();

    const QString text = QStringLiteral("rm -rf ~/Проекты\n");
    service.paste(makeItem(ClipboardType::text, text, std::nullopt));
    // The service must leave its pasting state even though no keystroke is sent.
    EXPECT_TRUE(waitUntil([&] { return !service.isPasting(); }));
    // A longer wait than in the text test, since a stray keystroke could follow only after the
    // window manager has moved the focus.
    EXPECT_TRUE(panel.decoy->waitForLine("text:", std::chrono::milliseconds(800)).isEmpty());
    // The text is there in full, with its final newline, so the user can still paste it by hand.
    EXPECT_EQ(QtPasteboard::shared().string(), std::optional<QString>(text));
}
