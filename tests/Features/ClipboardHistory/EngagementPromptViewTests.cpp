#include "HistoryTestSupport.h"

#include "Core/DesignSystem/DesignSystem.h"
#include "Features/ClipboardHistory/EngagementPrompt.h"
#include "Features/QmlModule.h"
#include "support/ViewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QElapsedTimer>
#include <QTest>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// Loads a QML root of the test's own, with the interface module, into a shown view.
void load(QQuickView& view, const QString& folder, const QByteArray& qml, const QVariantMap& properties)
{
    const QString path = folder + QStringLiteral("/Host.qml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    file.close();
    QmlModule::install(*view.engine());
    view.setInitialProperties(properties);
    view.setSource(QUrl::fromLocalFile(path));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// The alert as the history view will host it, in a panel-sized window rendered offscreen.
class PromptViewTest : public HistoryTest {
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        load(view, folder,
             "import QtQuick\n"
             "import Pastrelo\n"
             "Rectangle {\n"
             "    width: 360; height: 460; color: \"#f2f2f4\"\n"
             "    required property ClipboardHistoryViewModel viewModel\n"
             "    EngagementPrompt { objectName: \"prompt\"; viewModel: parent.viewModel }\n"
             "}\n",
             {{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
    }

    QObject* prompt() { return view.rootObject()->findChild<QObject*>(QStringLiteral("prompt")); }
    QQuickItem* item(const char* name) { return view.rootObject()->findChild<QQuickItem*>(QString::fromUtf8(name)); }
    bool promptOpen() { return prompt()->property("opened").toBool(); }

    void click(const char* name)
    {
        QQuickItem* button = item(name);
        ASSERT_NE(button, nullptr) << name;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QQuickView view;
};

} // namespace

TEST_F(PromptViewTest, ShowsTheAlertAndEveryButtonDismissesIt)
{
    EXPECT_FALSE(prompt()->property("visible").toBool());
    vm->setShowEngagementPrompt(true);
    ASSERT_TRUE(waitUntil([&] { return promptOpen(); }));
    EXPECT_EQ(item("engagementTitle")->property("text").toString(), QStringLiteral("You seem to be enjoying Pastrelo!"));
    EXPECT_EQ(item("engagementMessage")->property("text").toString(),
              QStringLiteral("Would you mind sharing it with your friends?"));
    EXPECT_EQ(item("shareOnRedditButton")->property("text").toString(), QStringLiteral("Share on Reddit"));
    EXPECT_EQ(item("shareOnFacebookButton")->property("text").toString(), QStringLiteral("Share on Facebook"));
    EXPECT_EQ(item("maybeLaterButton")->property("text").toString(), QStringLiteral("Maybe Later"));
    // The buttons stand in their order, top to bottom, inside the window.
    const qreal reddit = item("shareOnRedditButton")->mapToScene({0, 0}).y();
    const qreal facebook = item("shareOnFacebookButton")->mapToScene({0, 0}).y();
    const qreal later = item("maybeLaterButton")->mapToScene({0, 0}).y();
    EXPECT_LT(reddit, facebook);
    EXPECT_LT(facebook, later);
    EXPECT_LE(later + item("maybeLaterButton")->height(), view.height());

    const QImage shot = view.grabWindow();
    const QString folderPath = qEnvironmentVariable("PASTRELO_SCREENSHOT_DIR",
                                                    QStringLiteral(PASTRELO_BINARY_DIR "/screenshots"));
    QDir().mkpath(folderPath);
    shot.save(folderPath + QStringLiteral("/engagement-prompt.png"));

    struct Case {
        const char* button;
        qsizetype opened;
    };
    const Case cases[] = {{"shareOnRedditButton", 1}, {"shareOnFacebookButton", 2}, {"maybeLaterButton", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        vm->setShowEngagementPrompt(true);
        ASSERT_TRUE(waitUntil([&] { return promptOpen() && vm->engagementButtonsArmed(); }));
        click(c.button);
        EXPECT_TRUE(waitUntil([&] { return !vm->showEngagementPrompt() && !prompt()->property("visible").toBool(); }));
        EXPECT_EQ(opened.size(), c.opened);
    }
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], EngagementPrompt::redditShareLink().value());
    EXPECT_EQ(opened[1], EngagementPrompt::facebookShareLink().value());

    // Escape closes it as "Maybe Later" would.
    vm->setShowEngagementPrompt(true);
    ASSERT_TRUE(waitUntil([&] { return promptOpen(); }));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !vm->showEngagementPrompt(); }));
    EXPECT_EQ(opened.size(), 2);
}

// The alert comes up over the cards as the panel opens: a click in its first half second, meant
// for a card, presses none of its buttons. It stands at the foot of the panel.
TEST_F(PromptViewTest, AClickInItsFirstMomentPressesNothing)
{
    vm->setShowEngagementPrompt(true);
    ASSERT_TRUE(waitUntil([&] { return promptOpen(); }));
    QElapsedTimer shown;
    shown.start();
    EXPECT_FALSE(vm->engagementButtonsArmed());
    for (const char* button : {"shareOnRedditButton", "shareOnFacebookButton", "maybeLaterButton"})
        click(button);
    ASSERT_LT(shown.elapsed(), 500) << "too slow a machine to click within the moment";
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(vm->showEngagementPrompt());
    EXPECT_TRUE(promptOpen());

    // The lowest button ends near the foot of the panel, the alert's top in its lower part.
    const QQuickItem* later = item("maybeLaterButton");
    const qreal laterBottom = later->mapToScene({0, later->height()}).y();
    EXPECT_GT(laterBottom, view.height() - 60);
    EXPECT_LE(laterBottom, view.height());

    // Then it takes clicks as an alert does.
    ASSERT_TRUE(waitUntil([&] { return vm->engagementButtonsArmed(); }));
    EXPECT_GE(shown.elapsed(), 450);
    click("shareOnRedditButton");
    EXPECT_TRUE(waitUntil([&] { return !vm->showEngagementPrompt(); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], EngagementPrompt::redditShareLink().value());
    EXPECT_TRUE(opened[0].toEncoded().contains("for%20Linux%20called%20Pastrelo"));

    // Shown again, it is held back again, and Escape is "Maybe Later".
    vm->setShowEngagementPrompt(true);
    ASSERT_TRUE(waitUntil([&] { return promptOpen(); }));
    EXPECT_FALSE(vm->engagementButtonsArmed());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !vm->showEngagementPrompt(); }));
    EXPECT_EQ(opened.size(), 1);
}

// The alert is drawn in the panel's appearance, not in the desktop palette's.
TEST_F(PromptViewTest, DrawnInThePanelsAppearance)
{
    auto* design = view.engine()->singletonInstance<DesignSystem*>(qmlTypeId("Pastrelo", 1, 0, "DesignSystem"));
    ASSERT_NE(design, nullptr);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        design->setPreferredScheme(dark ? Appearance::Scheme::dark : Appearance::Scheme::light);
        vm->setShowEngagementPrompt(true);
        ASSERT_TRUE(waitUntil([&] { return promptOpen(); }));
        QTest::qWait(300); // its entrance
        const QImage shot = view.grabWindow();
        shot.save(artifactPath(dark ? QStringLiteral("engagement-prompt-dark.png") : QStringLiteral("engagement-prompt-light.png")));
        const QQuickItem* background = findItem(view.contentItem(), QStringLiteral("engagementBackground"));
        ASSERT_NE(background, nullptr);
        const QPoint inside = background->mapToScene(QPointF(12, background->height() / 2)).toPoint();
        EXPECT_EQ(qGray(shot.pixel(inside)) < 100, dark) << qPrintable(QColor(shot.pixel(inside)).name());
        for (const char* text : {"engagementTitle", "shareOnFacebookButton"}) {
            const QQuickItem* label = item(text);
            const QQuickItem* ink = label->property("contentItem").isValid()
                                        ? label->property("contentItem").value<QQuickItem*>()
                                        : label;
            EXPECT_EQ(ink->property("color").value<QColor>().lightness() > 128, dark) << text;
        }
        vm->setShowEngagementPrompt(false);
        ASSERT_TRUE(waitUntil([&] { return !prompt()->property("visible").toBool(); }));
    }
}

// The panel's root makes the model in QML around the store; a list view shows its rows with
// the selection and the open action row, and follows a new copy.
TEST_F(HistoryTest, ModelMadeInQmlFeedsAListView)
{
    history({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    QQuickView view;
    load(view, folder,
         "import QtQuick\n"
         "import Pastrelo\n"
         "ListView {\n"
         "    width: 300; height: 300\n"
         "    required property var historyStore\n"
         "    property ClipboardHistoryViewModel viewModel: ClipboardHistoryViewModel { store: historyStore }\n"
         "    model: viewModel.displayedItems\n"
         "    delegate: Text {\n"
         "        required property string itemId\n"
         "        required property string text\n"
         "        required property bool isInMultiSelect\n"
         "        required property bool isActionsExpanded\n"
         "        objectName: \"row \" + text\n"
         "        width: ListView.view.width; height: 20\n"
         "        color: isInMultiSelect ? \"blue\" : \"black\"\n"
         "        font.bold: isActionsExpanded\n"
         "    }\n"
         "}\n",
         {{QStringLiteral("historyStore"), QVariant::fromValue(store.get())}});
    auto* qmlModel = view.rootObject()->property("viewModel").value<ClipboardHistoryViewModel*>();
    ASSERT_NE(qmlModel, nullptr);
    EXPECT_EQ(view.rootObject()->property("count").toInt(), 3);
    // Delegates hang below the list's content item.
    const auto row = [&](const char* text) -> QQuickItem* {
        const auto* content = view.rootObject()->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName() == QStringLiteral("row ") + QString::fromUtf8(text))
                return child;
        }
        return nullptr;
    };
    ASSERT_NE(row("second"), nullptr);

    qmlModel->toggleSelection(uuidString(id("second")));
    qmlModel->toggleActionItem(uuidString(id("third")));
    EXPECT_EQ(row("second")->property("color").value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(row("first")->property("color").value<QColor>(), QColor(Qt::black));
    EXPECT_TRUE(row("third")->property("font").value<QFont>().bold());

    history({QStringLiteral("fourth")});
    EXPECT_TRUE(waitUntil([&] { return row("fourth") != nullptr; }));
    EXPECT_EQ(view.rootObject()->property("count").toInt(), 4);
    qmlModel->clearSelection();
    EXPECT_EQ(row("second")->property("color").value<QColor>(), QColor(Qt::black));
}
