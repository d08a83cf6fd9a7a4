// The card on the test display, over the real clipboard and the real capture pipeline: a right
// click opens its menu, and the action row's Copy puts the item on the clipboard without the
// history recording it again.
#include "Core/Clipboard/ClipboardMonitor.h"
#include "Features/QmlModule.h"
#include "Platform/QtPasteboard.h"
#include "Platform/X11TestSupport.h"
#include "Services/PasteService.h"
#include "Services/PasteTargetProcess.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

int xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments);
}

// The X server's pointer moved to a point of a view, and given time to be seen there.
bool moveTo(QQuickView& view, QPointF point)
{
    const QPoint global = view.mapToGlobal(point.toPoint());
    if (xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}) != 0)
        return false;
    waitUntil([] { return false; }, 150ms);
    return true;
}

// A real click of the X server at a point of a view.
bool clickAt(QQuickView& view, QPointF point, int button)
{
    return moveTo(view, point) && xdotool({QStringLiteral("click"), QString::number(button)}) == 0;
}

QString xclipOut()
{
    QByteArray output;
    const int status = runProcess(QStringLiteral("xclip"),
                                  {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                                  &output, {}, 20s);
    return status == 0 ? QString::fromUtf8(output) : QStringLiteral("<xclip failed>");
}

} // namespace

TEST(ItemCardOnDisplay, RightClickMenuAndCopyThatIsNotRecordedAgain)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test display";
    WatchedHistory history;
    QtPasteboard& board = QtPasteboard::shared();

    // Two copies by another program: the first is the card's, the second stays on top.
    ChildProcess first;
    ASSERT_TRUE(first.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                      QStringLiteral("-quiet")},
                            "the card's text"));
    ASSERT_TRUE(waitUntil([&] { return history.recorded(QStringLiteral("the card's text")); }, 10s));
    ChildProcess second;
    ASSERT_TRUE(second.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                       QStringLiteral("-quiet")},
                             "copied later"));
    ASSERT_TRUE(waitUntil([&] { return history.recorded(QStringLiteral("copied later")); }, 10s));
    ASSERT_EQ(history.store().items().size(), 2);
    const ClipboardItem shown = history.store().items().at(1);
    ASSERT_EQ(shown.text, QStringLiteral("the card's text"));

    QQuickView view;
    QmlModule::install(*view.engine());
    view.setInitialProperties({{QStringLiteral("items"), QVariantList{QVariant::fromValue(shown)}}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(PASTRELO_SOURCE_DIR)
                                       + QStringLiteral("/tests/Features/ClipboardHistory/CardStandIn.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.resize(380, 280); // room for the whole menu below the card
    view.setPosition(100, 100);
    view.show();
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem* row = findItem(view.rootObject(), QStringLiteral("row0"));
    ASSERT_NE(row, nullptr);
    auto rect = [&](const char* name) { return ViewHarness::sceneRect(findItem(row, QString::fromUtf8(name))); };

    // A right click of the X server opens the menu, with the entries in their order.
    ASSERT_TRUE(clickAt(view, rect("previewText").center(), 3));
    QObject* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = row->property("contextMenu").value<QObject*>();
        return menu && menu->property("opened").toBool();
    }));
    EXPECT_EQ(menuEntryTexts(menu), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("--"),
                                    QStringLiteral("Favorite"), QStringLiteral("Pin"), QStringLiteral("--"),
                                    QStringLiteral("Delete")}));
    view.grabWindow().save(artifactPath(QStringLiteral("card-x11-context-menu.png")));
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(waitUntil([&] { return !menu->property("opened").toBool(); }));

    // The options button opens the action row; its Copy writes the item.
    ASSERT_TRUE(moveTo(view, rect("card").center())); // the options button shows while hovered
    ASSERT_TRUE(clickAt(view, rect("optionsButton").center(), 1));
    ASSERT_TRUE(waitUntil([&] { return view.rootObject()->property("expanded").toInt() == 0; }));
    QTest::qWait(400); // the row's spring
    const qint64 before = board.changeCount();
    ASSERT_TRUE(clickAt(view, rect("copyButton").center(), 1));
    ASSERT_TRUE(waitUntil([&] { return board.changeCount() > before; }));
    EXPECT_EQ(view.rootObject()->property("expanded").toInt(), -1) << "Copy closes the row";
    EXPECT_EQ(xclipOut(), QStringLiteral("the card's text"));

    // Three polls after the copy's did-write: nothing new, nothing moved, nothing touched.
    waitUntil([] { return false; }, PasteService::settleAfterCopy + 3 * ClipboardMonitor::pollInterval);
    ASSERT_EQ(history.store().items().size(), 2);
    EXPECT_EQ(history.store().items().at(0).text, QStringLiteral("copied later"));
    EXPECT_EQ(history.store().items().at(1), shown);
    EXPECT_EQ(history.monitor().lastChangeCount(), board.changeCount());
}
