// The onboarding window's content rendered offscreen on its model: every page laid out and
// kept as a picture, and the dots, the forward buttons and the close button driving the model.
#include "OnboardingTestSupport.h"
#include "support/ViewTestSupport.h"

#include "App/HostWindow.h"
#include "App/RootViews.h"
#include "Features/Onboarding/OnboardingStyle.h"
#include "Features/QmlModule.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

class OnboardingViewTest : public OnboardingFixture {
protected:
    void show(bool reduceMotion = false)
    {
        model = makeModel({}, reduceMotion);
        QmlModule::install(engine);
        view = std::make_unique<HostWindow>(&engine, QSize(740, 640));
        ASSERT_TRUE(view->loadRoot(RootViews::onboarding(), {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}}));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The model's delays run at once; the view's animations take their own time.
    QImage settle()
    {
        scheduler.advanceBy(3s);
        QTest::qWait(1400);
        return view->grabWindow();
    }

    QQuickItem* find(const QString& name) const { return findItem(view->rootObject(), name); }

    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    QQmlEngine engine;
    std::unique_ptr<OnboardingViewModel> model;
    std::unique_ptr<HostWindow> view;
};

// The page colour, white at 0.98.
bool isPage(QRgb pixel)
{
    return qAbs(qRed(pixel) - 250) <= 1 && qAbs(qGreen(pixel) - 250) <= 1 && qAbs(qBlue(pixel) - 250) <= 1;
}

TEST_F(OnboardingViewTest, EveryPageIsDrawnOnTheLightPageAndTheButtonsWalkThem)
{
    platform.accessibility = true; // one permission on: the Continue button in its dark look
    show();
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(model->currentPage(), page);
        const QImage shot = settle();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(artifactPath(QStringLiteral("onboarding-view-page-%1.png").arg(page))));
        EXPECT_TRUE(isPage(shot.pixel(40, 320)));
        EXPECT_TRUE(model->slide(page)->hasAnimated());
        // Something dark is drawn in the middle of the page: the slide itself, not a blank.
        int dark = 0;
        for (int y = 100; y < 560; y += 4)
            for (int x = 150; x < 590; x += 4)
                dark += qGray(shot.pixel(x, y)) < 80;
        EXPECT_GT(dark, 50);
        if (page < 4) {
            click(find(QStringLiteral("forwardButton%1").arg(page)));
            scheduler.advanceBy(200ms);
        }
    }
    EXPECT_FALSE(model->isCompleted());
    click(find(QStringLiteral("forwardButton4")));
    scheduler.advanceBy(200ms);
    EXPECT_TRUE(model->isCompleted());
}

TEST_F(OnboardingViewTest, DotsJumpToAnyPageAndTheCloseButtonCompletesAtOnce)
{
    show();
    QQuickItem* dot4 = find(QStringLiteral("pageDot4"));
    click(dot4);
    EXPECT_EQ(model->currentPage(), 4);
    EXPECT_TRUE(model->finalSlide()->hasAnimated());
    EXPECT_FALSE(model->permissionsSlide()->hasAnimated());
    click(find(QStringLiteral("pageDot1")));
    EXPECT_EQ(model->currentPage(), 1);

    int handovers = 0;
    model->onComplete = [&] { ++handovers; };
    click(find(QStringLiteral("closeButton")));
    EXPECT_EQ(handovers, 1);
}

TEST_F(OnboardingViewTest, ThePermissionsPageShowsGrantOrEnabledAsTheSystemSays)
{
    show(/*reduceMotion=*/true);
    model->setCurrentPage(3);
    QImage shot = settle();
    EXPECT_TRUE(shot.save(artifactPath(QStringLiteral("onboarding-view-permissions-none.png"))));
    QQuickItem* skip = find(QStringLiteral("skipLink"));
    ASSERT_NE(skip, nullptr);
    EXPECT_TRUE(skip->isVisible());
    // What a missing permission depends on here, said only while one is missing.
    QQuickItem* hints = find(QStringLiteral("permissionHints"));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->isVisible());

    // Granted outside while the page shows: the next reading turns both rows to "Enabled".
    platform.accessibility = true;
    platform.screenRecording = true;
    scheduler.advanceBy(400ms);
    EXPECT_EQ(activations, 1);
    shot = settle();
    EXPECT_TRUE(shot.save(artifactPath(QStringLiteral("onboarding-view-permissions-all.png"))));
    EXPECT_FALSE(skip->isVisible());
    EXPECT_FALSE(hints->isVisible());
    EXPECT_EQ(model->permissionsSlide()->continueTitle(), QStringLiteral("Next"));

    // A Grant click asks the system (here: the row's button while it still shows).
    platform.accessibility = false;
    scheduler.advanceBy(400ms);
    QTest::qWait(800);
    click(find(QStringLiteral("grantButton0")));
    EXPECT_EQ(platform.prompts, 1);
}

TEST_F(OnboardingViewTest, TheShortcutPagesTeachThisDesktopsKeysAndTheirTextsFit)
{
    show(/*reduceMotion=*/true);
    const auto text = [&](const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    };
    // The whole of a named text is drawn inside the item that frames it.
    const auto fitsIn = [&](const QString& name, QQuickItem* frame) {
        QQuickItem* label = find(name);
        if (!label || !frame)
            return false;
        const QRectF drawn = label->mapRectToItem(frame, QRectF(0, 0, label->property("implicitWidth").toReal(),
                                                                label->height()));
        return !label->property("truncated").toBool() && drawn.left() >= 0 && drawn.right() <= frame->width();
    };

    model->setCurrentPage(2);
    EXPECT_TRUE(settle().save(artifactPath(QStringLiteral("onboarding-view-shortcut-page.png"))));
    EXPECT_EQ(text(QStringLiteral("shortcutSubtitle")),
              QStringLiteral("Press Ctrl+Alt+V to open Pastrelo\nfrom anywhere, anytime."));
    const QStringList caps{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("V")};
    for (int i = 0; i < caps.size(); ++i) {
        SCOPED_TRACE(i);
        const QString cap = QStringLiteral("keyCap%1").arg(i);
        EXPECT_EQ(text(cap + QStringLiteral("Legend")), caps[i]);
        EXPECT_TRUE(fitsIn(cap + QStringLiteral("Legend"), find(cap)));
    }

    model->setCurrentPage(4);
    EXPECT_TRUE(settle().save(artifactPath(QStringLiteral("onboarding-view-final-page.png"))));
    const QStringList shortcuts{QStringLiteral("Ctrl+Alt+V"), QStringLiteral("Ctrl+Alt+C"),
                                QStringLiteral("Ctrl+Alt+Super+C")};
    for (int i = 0; i < shortcuts.size(); ++i) {
        SCOPED_TRACE(i);
        const QString row = QStringLiteral("shortcutRow%1").arg(i);
        EXPECT_EQ(text(row + QStringLiteral("Keys")), shortcuts[i]);
        EXPECT_TRUE(fitsIn(row + QStringLiteral("Text"), find(row)));
        EXPECT_TRUE(fitsIn(row + QStringLiteral("Keys"), find(row)));
    }
}

TEST(OnboardingStyle, EverySymbolTheSlidesNameIsDrawnByTheIconFont)
{
    ASSERT_TRUE(QFontDatabase::families().contains(OnboardingStyle::symbolFamily()));
    const QFontMetrics icons{QFont(OnboardingStyle::symbolFamily())};
    for (const QString& name : OnboardingStyle::symbolNames()) {
        const QString glyph = OnboardingStyle::symbol(name);
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(icons.inFont(glyph.at(0))) << name.toStdString();
    }
    // Every name the views use is in the table ("T" is drawn as a letter).
    const QRegularExpression named(QStringLiteral("\\b(?:name|icon|iconName): \"([a-z][a-z.]*)\""));
    QDirIterator files(QStringLiteral(PASTRELO_SOURCE_DIR) + QStringLiteral("/src/Features/Onboarding/qml"), {QStringLiteral("*.qml")});
    int uses = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(source); match.hasNext();) {
            const QString name = match.next().captured(1);
            EXPECT_FALSE(OnboardingStyle::symbol(name).isEmpty()) << name.toStdString() << " in " << file.fileName().toStdString();
            ++uses;
        }
    }
    EXPECT_GT(uses, 10);
}

} // namespace

namespace {

// The second page's callouts break only where their texts do, and nothing is cut.
TEST_F(OnboardingViewTest, TheSecondPagesCalloutsBreakOnlyWhereTheirTextsDo)
{
    show(/*reduceMotion=*/true);
    model->setCurrentPage(1);
    EXPECT_TRUE(settle().save(artifactPath(QStringLiteral("onboarding-view-second-page.png"))));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QQuickItem* description = findItem(find(QStringLiteral("callout%1").arg(i)), QStringLiteral("calloutDescription"));
        ASSERT_NE(description, nullptr);
        const QString text = description->property("text").toString();
        EXPECT_EQ(description->property("lineCount").toInt(), text.count(QLatin1Char('\n')) + 1) << text.toStdString();
        EXPECT_FALSE(description->property("truncated").toBool());
    }
    EXPECT_EQ(findItem(find(QStringLiteral("callout1")), QStringLiteral("calloutDescription"))->property("text").toString(),
              QStringLiteral("Keep screenshots, visuals,\nand images."));
}

// The second page is the tallest: its Next button's focus ring keeps clear of the page dots.
// Layout is in logical pixels, the same at a desktop scale of 2.
TEST_F(OnboardingViewTest, TheSecondPagesFocusRingStandsClearOfThePageDots)
{
    show(/*reduceMotion=*/true);
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    model->setCurrentPage(1);
    settle();
    QQuickItem* ring = nullptr;
    for (int i = 0; i < 4 && !ring; ++i) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        for (QQuickItem* up = view->activeFocusItem(); up; up = up->parentItem()) {
            if (up->objectName() == QLatin1String("forwardButton1"))
                ring = findItem(view->activeFocusItem(), QStringLiteral("focusRing"));
        }
    }
    ASSERT_NE(ring, nullptr) << "Tab never reached the Next button";
    ASSERT_TRUE(ring->isVisible());
    const QRectF ringRect = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    QQuickItem* dot = find(QStringLiteral("pageDot1"));
    ASSERT_NE(dot, nullptr);
    const QRectF dotRect = dot->mapRectToScene(QRectF(0, 0, dot->width(), dot->height()));
    EXPECT_GE(dotRect.top() - ringRect.bottom(), 8) << "ring bottom " << ringRect.bottom() << ", dots top " << dotRect.top();
    // Nor does the heading run into the top edge.
    EXPECT_GE(find(QStringLiteral("forwardButton1"))->mapToScene({0, 0}).y(), 0);
    EXPECT_TRUE(settle().save(artifactPath(QStringLiteral("onboarding-view-second-page-focus.png"))));
}

} // namespace

namespace {

// The window can be walked and completed from the keyboard: Return and Space press the shown
// page's button, Tab stops only on the shown page's buttons (and the close button), each drawn
// with its ring, and a focused button answers Return and Space itself.
TEST_F(OnboardingViewTest, TheKeyboardWalksThePagesAndCompletesTheOnboarding)
{
    show(/*reduceMotion=*/true);
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(view.get(), key);
        scheduler.advanceBy(200ms);
        QTest::qWait(50); // the new page takes the focus on the next turn
    };
    // The item a button's keyboard focus sits on belongs to this named button.
    const auto focusedButton = [&]() -> QString {
        for (QQuickItem* up = view->activeFocusItem(); up; up = up->parentItem()) {
            if (up->objectName().startsWith(QLatin1String("forwardButton")) || up->objectName() == QLatin1String("closeButton")
                || up->objectName().startsWith(QLatin1String("grantButton")) || up->objectName() == QLatin1String("skipLink"))
                return up->objectName();
        }
        return QString();
    };

    press(Qt::Key_Return);
    EXPECT_EQ(model->currentPage(), 1);
    press(Qt::Key_Space);
    EXPECT_EQ(model->currentPage(), 2);

    // Tab: the shown page's button, then the close button, and round again.
    QStringList stops;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        stops.append(focusedButton());
        const QQuickItem* ring = findItem(view->activeFocusItem(), QStringLiteral("focusRing"));
        EXPECT_TRUE(ring && ring->isVisible()) << stops.last().toStdString();
    }
    EXPECT_EQ(stops, (QStringList{QStringLiteral("forwardButton2"), QStringLiteral("closeButton"), QStringLiteral("forwardButton2")}));
    EXPECT_TRUE(settle().save(artifactPath(QStringLiteral("onboarding-view-keyboard-focus.png"))));

    // Pressed from the keyboard, the focus moves on to the next page's first button.
    press(Qt::Key_Space);
    ASSERT_EQ(model->currentPage(), 3);
    EXPECT_EQ(focusedButton(), QStringLiteral("grantButton0"));
    for (int i = 0; i < 6 && focusedButton() != QLatin1String("forwardButton3"); ++i)
        QTest::keyClick(view.get(), Qt::Key_Tab);
    ASSERT_EQ(focusedButton(), QStringLiteral("forwardButton3"));
    press(Qt::Key_Return);
    ASSERT_EQ(model->currentPage(), 4);
    EXPECT_FALSE(model->isCompleted());
    press(Qt::Key_Enter);
    EXPECT_TRUE(model->isCompleted());
}

} // namespace
