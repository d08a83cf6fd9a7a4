// The panel's root view on the test display, where Qt Quick draws through OpenGL (Mesa's
// software rasteriser there, as a graphics card would elsewhere): the entrance blur.
#include "App/ClipboardPanel.h"
#include "App/RootViews.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Features/QmlModule.h"
#include "Platform/NotificationCenter.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

constexpr QSize kDefaultSize{420, 560};

// A window that says a graphics card draws it, as the panel does once its scene graph runs on one.
class GraphicsCardWindow : public QQuickView {
    Q_OBJECT
    Q_PROPERTY(bool drawsOnCpu READ drawsOnCpu CONSTANT)
    Q_PROPERTY(bool rendererKnown READ rendererKnown CONSTANT)
public:
    using QQuickView::QQuickView;
    bool drawsOnCpu() const { return false; }
    bool rendererKnown() const { return true; }
};

// The entrance blur's effects are read only where a graphics card draws the panel. The panel
// finds out that Mesa's software rasteriser draws it here and never reads them; a window that
// reports a graphics card loads them and blurs each entrance through real OpenGL.
TEST(MainPanelOnOpenGL, TheEntranceBlurIsLoadedOnlyWhereAGraphicsCardDraws)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 test display";
    ClipboardStore store;
    const QVariantMap inputs{{QStringLiteral("store"), QVariant::fromValue(&store)}};
    const auto body = [](QQuickView& view) { return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("panelBody")); };

    {
        QQmlEngine engine;
        QmlModule::install(engine);
        ClipboardPanel panel(&engine, kDefaultSize);
        ASSERT_TRUE(panel.loadRoot(RootViews::mainPanel(), inputs));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(waitUntil([&] { return panel.rendererKnown(); }));
        EXPECT_TRUE(panel.drawsOnCpu());
        NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
        ViewHarness::settle(300);
        EXPECT_EQ(body(panel)->property("blurEffect").value<QObject*>(), nullptr);
    }

    QQmlEngine engine;
    QmlModule::install(engine);
    GraphicsCardWindow window(&engine, nullptr);
    window.resize(kDefaultSize);
    window.setInitialProperties(inputs);
    window.setSource(RootViews::mainPanel());
    ASSERT_NE(window.rootObject(), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* panelBody = body(window);
    ASSERT_TRUE(waitUntil([&] {
        const auto* effect = qobject_cast<QQmlComponent*>(panelBody->property("blurEffect").value<QObject*>());
        return effect && effect->isReady();
    })) << "the blur did not load";
    // Each entrance blurs the panel while it fades in, and the layer goes when it is sharp.
    bool layered = false;
    double largestRadius = 0;
    NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
    waitUntil([&] {
        layered = layered || panelBody->property("layer").value<QObject*>()->property("enabled").toBool();
        // The layer's effect is drawn in the item's place, beside it in the visual tree.
        for (const QQuickItem* item : panelBody->parentItem()->childItems()) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PanelBlur")))
                largestRadius = std::max(largestRadius, item->property("radius").toDouble());
        }
        return panelBody->property("blur").toDouble() == 0;
    });
    EXPECT_TRUE(layered);
    EXPECT_GT(largestRadius, 1.0) << "the effect does not follow the blur";
    EXPECT_FALSE(panelBody->property("layer").value<QObject*>()->property("enabled").toBool());
}

} // namespace

#include "MainPanelX11Tests.moc"
