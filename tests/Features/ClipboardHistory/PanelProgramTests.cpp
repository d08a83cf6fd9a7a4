// The real program's panel on the test display: opened by its hot key on the history tab,
// switched by a click, reopened on the same tab, dragged by its tab band, in light and dark,
// and read by assistive technology over AT-SPI (python3-pyatspi, as a screen reader would).
#include "App/AccessibilityBus.h"
#include "App/ProgramTest.h"
#include "Features/ClipboardHistory/PanelTab.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

constexpr QSize kPanelSize{420, 560};
constexpr int kFirstButtonX = (kPanelSize.width() - 298) / 2; // the centred strip
constexpr int kButtonsY = 12 + 3;

// A tab button's rectangle on the screen, for a panel at frame.
QRect buttonOnScreen(const QRect& frame, PanelTab tab)
{
    return {frame.x() + kFirstButtonX + 43 * static_cast<int>(tab), frame.y() + kButtonsY, 40, 30};
}

QColor screenPixel(QPoint point)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

// The tab strip's buttons only: the shown tab's own controls are its view's business.
QJsonArray tabStripButtons(qint64 pid)
{
    QJsonArray tabs;
    for (const QJsonValue& button : accessibleButtons(pid)) {
        if (button.toObject().value(QStringLiteral("name")).toString().endsWith(QStringLiteral(" tab")))
            tabs.append(button);
    }
    return tabs;
}

QJsonArray expectedButtons(PanelTab selected)
{
    QJsonArray buttons;
    for (const PanelTab tab : allPanelTabs)
        buttons.append(QJsonObject{{QStringLiteral("name"), accessibilityLabel(tab)},
                                   {QStringLiteral("description"), accessibilityHint(tab, tab == selected)},
                                   {QStringLiteral("selected"), tab == selected}});
    return buttons;
}

class PanelProgramTest : public ProgramTest {
protected:
    QString selectedTab() const { return panelOf(program.state()).value(QStringLiteral("selectedTab")).toString(); }
    QRect frame() const { return rectOf(panelOf(program.state()).value(QStringLiteral("frame"))); }
    void pressHotKey() { xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}); }
};

TEST_F(PanelProgramTest, TabsSurviveReopeningAndTheBandDragsThePanel)
{
    const AccessibilityBus accessibility;
    program.setEnvironmentVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    moveMouse({200, 150});
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelShownAndActive)) << program.standardError().toStdString();
    // The start-up opening goes away, then the hot key brings it back.
    ASSERT_TRUE(program.putAwayWithHotKey()) << program.standardError().toStdString();
    pressHotKey();
    ASSERT_TRUE(program.waitForState(panelShownAndActive));
    EXPECT_EQ(selectedTab(), QStringLiteral("clipboard"));
    QRect panel = frame();
    ASSERT_EQ(panel.size(), kPanelSize);
    QTest::qWait(800); // the entrance

    // No compositing manager here: an opaque, square panel with the selected chip on the history tab.
    EXPECT_FALSE(saveScreenArtifact(panel, QStringLiteral("panel-light.png")).isEmpty());
    const QColor corner = screenPixel(panel.topLeft() + QPoint(1, 1));
    EXPECT_GT(corner.lightness(), 200) << "a light, opaque corner";
    // The opaque white chip (within a level or two while the entrance ends on a busy machine).
    const QPoint chipPoint = buttonOnScreen(panel, PanelTab::clipboard).topLeft() + QPoint(5, 15);
    EXPECT_TRUE(waitUntil([&] { return qGray(screenPixel(chipPoint).rgb()) >= 253; }, std::chrono::seconds(2)))
        << qPrintable(screenPixel(chipPoint).name());
    if (accessibility.isRunning()) {
        EXPECT_TRUE(waitUntil([&] { return tabStripButtons(program.pid()) == expectedButtons(PanelTab::clipboard); }))
            << QJsonDocument(accessibleButtons(program.pid())).toJson().toStdString();
        // Controls not shown are not read out: the search's clear button without text, the
        // batch bar outside selection mode.
        QStringList names;
        for (const QJsonValue& button : accessibleButtons(program.pid()))
            names.append(button.toObject().value(QStringLiteral("name")).toString());
        EXPECT_TRUE(names.contains(QStringLiteral("Clear all clipboard history"))) << qPrintable(names.join(u'|'));
        EXPECT_FALSE(names.contains(QStringLiteral("Clear search text"))) << qPrintable(names.join(u'|'));
        EXPECT_FALSE(names.contains(QStringLiteral("Select all items"))) << qPrintable(names.join(u'|'));
    }

    clickAt(buttonOnScreen(panel, PanelTab::emoji).center());
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) {
        return panelOf(s).value(QStringLiteral("selectedTab")).toString() == QStringLiteral("emoji");
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    pressHotKey();
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    moveMouse({300, 200});
    pressHotKey();
    ASSERT_TRUE(program.waitForState(panelShownAndActive));
    EXPECT_EQ(selectedTab(), QStringLiteral("emoji"));
    if (accessibility.isRunning()) {
        // The tab strip's buttons, then the picker's: its first pill selected, then its cells.
        const auto tabButtons = [](QJsonArray buttons) {
            while (buttons.size() > qsizetype(std::size(allPanelTabs)))
                buttons.removeLast();
            return buttons;
        };
        QJsonArray buttons;
        EXPECT_TRUE(waitUntil([&] {
            buttons = accessibleButtons(program.pid());
            return tabButtons(buttons) == expectedButtons(PanelTab::emoji);
        })) << QJsonDocument(buttons).toJson().toStdString();
        const QJsonObject smileys{{QStringLiteral("name"), QStringLiteral("Smileys emoji category")},
                                  {QStringLiteral("description"), QString()},
                                  {QStringLiteral("selected"), true}};
        const QJsonObject grinning{{QStringLiteral("name"), QStringLiteral("Grinning Face emoji, \U0001F600")},
                                   {QStringLiteral("description"), QStringLiteral("Double-tap to copy emoji")},
                                   {QStringLiteral("selected"), false}};
        EXPECT_TRUE(buttons.contains(smileys)) << QJsonDocument(buttons).toJson().toStdString();
        EXPECT_TRUE(buttons.contains(grinning));
        // The search field's clear button is hidden while there is nothing to clear.
        EXPECT_FALSE(std::any_of(buttons.begin(), buttons.end(), [](const QJsonValue& button) {
            return button[QStringLiteral("name")].toString() == QStringLiteral("Clear search");
        }));
    }
    panel = frame();
    QTest::qWait(800);

    // The band's free area (its left padding, and the gap between two buttons) drags the window.
    const QPoint padding = panel.topLeft() + QPoint(25, 30);
    dragMouse(padding, padding + QPoint(60, 40));
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return rectOf(panelOf(s).value(QStringLiteral("frame"))).topLeft() == panel.topLeft() + QPoint(60, 40);
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    panel = frame();
    const QPoint gap = buttonOnScreen(panel, PanelTab::gif).topLeft() + QPoint(-2, 15);
    dragMouse(gap, gap + QPoint(-30, 20));
    EXPECT_TRUE(program.waitForState([&](const QJsonObject& s) {
        return rectOf(panelOf(s).value(QStringLiteral("frame"))).topLeft() == panel.topLeft() + QPoint(-30, 20);
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    panel = frame();

    // A press on a button never drags, and released elsewhere it does not select either.
    const QPoint onButton = buttonOnScreen(panel, PanelTab::gif).center();
    dragMouse(onButton, onButton + QPoint(50, 60));
    QTest::qWait(300);
    EXPECT_EQ(frame(), panel);
    EXPECT_EQ(selectedTab(), QStringLiteral("emoji"));
    EXPECT_TRUE(panelVisible(program.state()));

    // Saving the dark theme switches the open panel at once.
    moveMouse(panel.topLeft() + QPoint(200, 400));
    EXPECT_EQ(program.request("setTheme Dark"), QByteArray("ok"));
    QTest::qWait(300);
    EXPECT_FALSE(saveScreenArtifact(panel, QStringLiteral("panel-dark.png")).isEmpty());
    EXPECT_LT(screenPixel(panel.topLeft() + QPoint(1, 1)).lightness(), 60) << "a dark, opaque corner";
    const QColor chip = screenPixel(buttonOnScreen(panel, PanelTab::emoji).topLeft() + QPoint(5, 15));
    EXPECT_GT(chip.lightness(), 70);
    EXPECT_LT(chip.lightness(), 110);

    EXPECT_EQ(program.terminate(), 0);
}

} // namespace
