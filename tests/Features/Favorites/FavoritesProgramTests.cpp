// The real program on the test display: two copies made with xclip are starred (through the
// program's test requests, as the history tab's star would), the Favorites tab lists both,
// Ctrl-clicks select them and the bar's Paste types them into another process's window.
#include "App/ProgramTest.h"
#include "Platform/X11TestSupport.h"
#include "Services/PasteTargetProcess.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QTest>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

QJsonObject panelItems(const QJsonObject& state)
{
    return panelOf(state).value(QStringLiteral("items")).toObject();
}

bool shownAndActive(const QJsonObject& state)
{
    return panelVisible(state) && panelOf(state).value(QStringLiteral("active")).toBool();
}

} // namespace

using FavoritesProgram = ProgramTest;

TEST_F(FavoritesProgram, StarredCopiesAreListedAndPastedTogether)
{
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(shownAndActive)) << program.standardError().toStdString();
    const auto pressHotKey = [] { xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}); };
    ASSERT_TRUE(program.putAwayWithHotKey()) << program.standardError().toStdString(); // the start-up opening

    // Three copies from another application; the older two are starred.
    std::vector<std::unique_ptr<ChildProcess>> copies;
    const QStringList texts{QStringLiteral("first favourite"), QStringLiteral("second favourite"),
                            QStringLiteral("not starred")};
    for (int i = 0; i < texts.size(); ++i) {
        auto copy = std::make_unique<ChildProcess>();
        ASSERT_TRUE(copy->start(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                                 QStringLiteral("-t"), QStringLiteral("UTF8_STRING"), QStringLiteral("-i")},
                                texts.at(i).toUtf8()));
        ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
            return s.value(QStringLiteral("storeCount")).toInt() == i + 1;
        })) << "copy " << i << " recorded";
        copies.push_back(std::move(copy));
    }
    ASSERT_EQ(program.request("toggleFavorite 1"), "ok"); // newest first: "second favourite"
    ASSERT_EQ(program.request("toggleFavorite 2"), "ok");

    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(frontmostWithPid(target.pid()));
    pressHotKey();
    ASSERT_TRUE(program.waitForState(shownAndActive));
    QTest::qWait(600); // the entrance

    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return panelItems(s).contains(QStringLiteral("tab_favorites"));
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    const QJsonObject items = panelItems(program.state());
    clickAt(rectOf(items.value(QStringLiteral("tab_favorites"))).center());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        const QJsonObject named = panelItems(s);
        return panelOf(s).value(QStringLiteral("selectedTab")).toString() == QStringLiteral("favorites")
               && named.contains(QStringLiteral("favoriteCard0")) && named.contains(QStringLiteral("favoriteCard1"));
    })) << QJsonDocument(panelOf(program.state())).toJson().toStdString();
    QTest::qWait(300); // the tabs' cross-fade
    QJsonObject named = panelItems(program.state());
    EXPECT_FALSE(named.contains(QStringLiteral("favoriteCard2"))) << "only the two starred copies";
    EXPECT_FALSE(named.contains(QStringLiteral("favoritesBatchBar")));

    // Ctrl-click both, on their text.
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
    for (const char* card : {"favoriteCard0", "favoriteCard1"}) {
        const QRect rect = rectOf(named.value(QString::fromUtf8(card)));
        clickAt(QPoint(rect.left() + 60, rect.center().y()));
        QTest::qWait(150);
    }
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return panelItems(s).contains(QStringLiteral("batchPaste"));
    })) << "the bar came";
    QTest::qWait(500); // the bar's entrance
    EXPECT_FALSE(saveScreenArtifact(panelFrame(), QStringLiteral("favorites-program-two-selected.png")).isEmpty());

    named = panelItems(program.state());
    clickAt(rectOf(named.value(QStringLiteral("batchPaste"))).center());
    // Both, newest first, joined by a line break, into the window that was in front.
    EXPECT_EQ(target.waitForLine("text:"), "text:" + QByteArray("second favourite\nfirst favourite").toHex());
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
}
