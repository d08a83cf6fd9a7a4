// A click on an emoji of the picker, on the test display: the glyph is pasted into another
// process's window and the history, watched by the real capture pipeline, gains nothing.
#include "PickerGridStandIn.h"

#include "Platform/FontPreferences.h"
#include "Platform/Permissions.h"
#include "Platform/QtPasteboard.h"
#include "Services/PasteService.h"
#include "Services/PasteTargetProcess.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;

TEST(PickerPaste, ClickedEmojiIsPastedIntoTheApplicationInFrontAndNotRecorded)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test display";
    ASSERT_TRUE(Permissions::isAccessibilityTrusted()) << "the test display has XTEST";
    FontPreferences::install();

    WatchedHistory history;

    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    PasteService service(PasteEnvironment::system());
    CharacterPickerModel picker(CharacterPickerModel::Kind::Emoji, {&QtPasteboard::shared(), &service, nullptr});
    std::unique_ptr<QQuickView> view = makePickerGrid(picker);
    ASSERT_TRUE(view);
    OpenPanel panel(view.get());
    service.environment() = panel.environment();
    ASSERT_TRUE(panel.open(target));

    picker.selectCategory(2); // Hearts: the eleventh is the heart on fire, joiner and all
    const QString onFire = QStringLiteral("\u2764\uFE0F\u200D\U0001F525");
    ASSERT_EQ(picker.cells()->index(10, 0).data(CharacterCellListModel::GlyphRole).toString(), onFire);
    const QPointF cell = cellCentre(*view, 10);
    ASSERT_GE(cell.x(), 0);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, cell.toPoint());

    EXPECT_EQ(picker.copiedGlyph(), onFire);
    EXPECT_EQ(target.waitForLine("text:"), "text:" + onFire.toUtf8().toHex());
    EXPECT_FALSE(view->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !service.isPasting(); }));
    // Three polls after the paste's did-write.
    waitUntil([] { return false; }, 3 * ClipboardMonitor::pollInterval);
    EXPECT_TRUE(history.store().items().isEmpty());
    EXPECT_EQ(history.monitor().lastChangeCount(), QtPasteboard::shared().changeCount());
    // The glyph is what the clipboard holds, and the badge has gone.
    EXPECT_EQ(QtPasteboard::shared().string(), onFire);
    EXPECT_TRUE(waitUntil([&] { return !picker.isBadgeShown(); }));
}
