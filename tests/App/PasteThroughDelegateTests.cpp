// The paste service wired to the application delegate: the panel that the delegate opened is
// put away and the application it remembered gets the keystroke.
#include "App/AppDelegate.h"
#include "App/ClipboardPanel.h"
#include "App/PasteWiring.h"

#include "Models/ClipboardItem.h"
#include "Services/PasteService.h"
#include "Services/PasteTargetProcess.h"
#include "support/TestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;

TEST(PasteThroughDelegate, PanelClosesAndThePreviousApplicationReceivesThePaste)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test display";
    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(frontmostWithPid(target.pid()));

    AppDelegate delegate;
    delegate.openMainWindow();
    ASSERT_TRUE(delegate.previousApp());
    EXPECT_EQ(delegate.previousApp()->processIdentifier, target.pid());
    ASSERT_TRUE(waitUntil([&] { return delegate.window() && delegate.window()->isActive(); }));

    PasteService service(PasteEnvironment::system());
    connectPasteServiceToDelegate(service);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    service.paste(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, QStringLiteral("from the panel"),
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, false,
                                std::nullopt));

    EXPECT_EQ(target.waitForLine("text:"), "text:" + QByteArray("from the panel").toHex());
    EXPECT_FALSE(delegate.window()->isVisible());
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, target.pid());
    EXPECT_TRUE(waitUntil([&] { return !service.isPasting(); }));
}
