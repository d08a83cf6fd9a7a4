// The panel's own window: when a loss of the focus counts.
#include "App/ClipboardPanel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

// The offscreen platform hands the focus to whichever window asks for it.
bool focus(QWindow& window)
{
    window.requestActivate();
    return QTest::qWaitFor([&] { return window.isActive(); }, 1000);
}

TEST(ClipboardPanel, OnlyALastingLossOfTheFocusResigns)
{
    QQmlEngine engine;
    ClipboardPanel panel(&engine, {200, 100});
    QWindow other;
    other.show();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(focus(panel));
    ASSERT_TRUE(panel.isActive());
    QSignalSpy resigned(&panel, &ClipboardPanel::resignedKey);

    // The focus-out of a quick hide and show, trailing the show: nothing.
    ASSERT_TRUE(focus(other));
    ASSERT_TRUE(focus(panel));
    QTest::qWait(int(ClipboardPanel::resignSettling.count()) * 2);
    EXPECT_EQ(resigned.count(), 0);

    // Hidden meanwhile: nothing to resign either.
    ASSERT_TRUE(focus(other));
    panel.hide();
    QTest::qWait(int(ClipboardPanel::resignSettling.count()) * 2);
    EXPECT_EQ(resigned.count(), 0);

    // Shown and left without the focus: once, after the settling time.
    panel.show();
    ASSERT_TRUE(focus(panel));
    ASSERT_TRUE(focus(other));
    EXPECT_EQ(resigned.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resigned.count() == 1; }, 1000));
    QTest::qWait(int(ClipboardPanel::focusGrace.count()));
    EXPECT_EQ(resigned.count(), 1) << "once";
}

} // namespace
