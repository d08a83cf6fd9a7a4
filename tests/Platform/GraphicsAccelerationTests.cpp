// Which renderer Qt Quick should use on a display: the rule over the display's facts, and the
// facts as read from the test display (Xvfb: no direct rendering, so OpenGL would be software).
#include "Platform/GraphicsAcceleration.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pastrelo;
using GraphicsAcceleration::DisplayFacts;

TEST(GraphicsAcceleration, SoftwareRendererOnlyWithoutAGraphicsCardBehindTheDisplay)
{
    struct Case {
        const char* what;
        DisplayFacts facts;
        bool software;
    };
    DisplayFacts card;
    card.onX11 = true;
    card.directRendering = true;
    card.renderNode = true;
    const auto with = [&card](auto change) {
        DisplayFacts facts = card;
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {"DRI and a render node", card, false},
        {"DRI but no render node to open", with([](DisplayFacts& f) { f.renderNode = false; }), true},
        {"a render node but a server without DRI", with([](DisplayFacts& f) { f.directRendering = false; }), true},
        {"the vendor's own GLX without DRI",
         with([](DisplayFacts& f) { f.directRendering = f.renderNode = false; f.vendorGlx = true; }), false},
        {"Mesa told to draw in software", with([](DisplayFacts& f) { f.softwareRequested = true; }), true},
        {"the user's backend, even without a card",
         with([](DisplayFacts& f) { f.directRendering = f.renderNode = false; f.backendChosenByUser = true; }), false},
        {"not on X11", with([](DisplayFacts& f) { f.onX11 = f.directRendering = f.renderNode = false; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphicsAcceleration::prefersSoftwareRenderer(c.facts), c.software) << c.what;
}

TEST(GraphicsAcceleration, RenderNodesAreTheRenderEntriesOfTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"card0", "renderD128", "renderD129", "by-path"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(GraphicsAcceleration::usableRenderNodes(folder.path()),
              (QStringList{QStringLiteral("renderD128"), QStringLiteral("renderD129")}));
    EXPECT_TRUE(GraphicsAcceleration::usableRenderNodes(folder.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(GraphicsAcceleration, TheTestDisplayHasNoDirectRendering)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 test display";
    const DisplayFacts facts = GraphicsAcceleration::readDisplayFacts();
    EXPECT_TRUE(facts.onX11);
    EXPECT_FALSE(facts.directRendering);
    EXPECT_FALSE(facts.vendorGlx);
    EXPECT_TRUE(GraphicsAcceleration::prefersSoftwareRenderer(facts));
}
