// A click on an emoji of the emoji picker tab, on the test display: the glyph is pasted into
// another process's window, another client reads it off the clipboard, and the history,
// watched by the real capture pipeline, gains nothing.
#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/QmlModule.h"
#include "Platform/FontPreferences.h"
#include "Platform/Permissions.h"
#include "Platform/QtPasteboard.h"
#include "Services/PasteService.h"
#include "Services/PasteTargetProcess.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

// The emoji tab's view over the given model, at the panel's content size (not yet shown).
std::unique_ptr<QQuickView> makeEmojiView(CharacterPickerModel& picker)
{
    auto view = std::make_unique<QQuickView>();
    QmlModule::install(*view->engine());
    view->setInitialProperties({{QStringLiteral("picker"), QVariant::fromValue<QObject*>(&picker)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Pastrelo/Features/Emoji/EmojiPickerView.qml")));
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->resize(420, 500);
    return view;
}

// The centre of a cell's button in the window; (-1, -1) when the grid has not made it.
QPointF cellCentre(QQuickView& view, int index)
{
    const QQuickItem* button = findItem(view.rootObject(), QStringLiteral("characterCell_") + QString::number(index));
    if (!button)
        return {-1, -1};
    return button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
}

QByteArray clipboardAsOtherClientsSeeIt()
{
    QByteArray output;
    const int status = runProcess(QStringLiteral("xclip"),
                                  {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                   QStringLiteral("-t"), QStringLiteral("UTF8_STRING")},
                                  &output, {}, 20s);
    return status == 0 ? output : QByteArray("<xclip failed>");
}

} // namespace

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
    std::unique_ptr<QQuickView> view = makeEmojiView(picker);
    ASSERT_TRUE(view);
    OpenPanel panel(view.get());
    service.environment() = panel.environment();
    ASSERT_TRUE(panel.open(target));

    // The Hearts pill; its eleventh emoji is the heart on fire, joiner and all.
    const QQuickItem* hearts = findItem(view->rootObject(), QStringLiteral("categoryPill_2"));
    ASSERT_TRUE(hearts);
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      hearts->mapToScene(QPointF(hearts->width() / 2, hearts->height() / 2)).toPoint());
    ASSERT_EQ(picker.selectedCategoryIndex(), 2);
    const QString onFire = QStringLiteral("\u2764\uFE0F\u200D\U0001F525");
    ASSERT_TRUE(waitUntil([&] { return cellCentre(*view, 10).x() >= 0; }));
    ASSERT_EQ(picker.cells()->index(10, 0).data(CharacterCellListModel::GlyphRole).toString(), onFire);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, cellCentre(*view, 10).toPoint());

    EXPECT_EQ(picker.copiedGlyph(), onFire);
    EXPECT_EQ(target.waitForLine("text:"), "text:" + onFire.toUtf8().toHex());
    EXPECT_FALSE(view->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !service.isPasting(); }));
    // Three polls after the paste's did-write.
    waitUntil([] { return false; }, 3 * ClipboardMonitor::pollInterval);
    EXPECT_TRUE(history.store().items().isEmpty());
    EXPECT_EQ(history.monitor().lastChangeCount(), QtPasteboard::shared().changeCount());
    // The glyph stays on the clipboard for other programs, and the badge has gone.
    EXPECT_EQ(clipboardAsOtherClientsSeeIt(), onFire.toUtf8());
    EXPECT_TRUE(waitUntil([&] { return !picker.isBadgeShown(); }));
}
