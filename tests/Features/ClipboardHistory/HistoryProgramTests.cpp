// The real program's history tab on the test display: texts copied by xclip appear newest
// first, typing narrows the list, a click pastes into another process's window and hides the
// panel, Ctrl-click two and Return pastes both on two lines, Escape ends the selection; Clear
// all leaves the pinned item alone.
#include "App/ProgramTest.h"
#include "Services/PasteTargetProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

class HistoryProgramTest : public ProgramTest {
protected:
    QJsonObject items() const { return panelOf(program.state()).value(QStringLiteral("items")).toObject(); }
    QRect itemRect(const QString& name) const { return rectOf(items().value(name)); }
    bool hasItem(const QString& name) const { return items().contains(name); }
    QRect frame() const { return rectOf(panelOf(program.state()).value(QStringLiteral("frame"))); }

    // The clipboard holds the text, from xclip (another client), and the program recorded it.
    void copy(const QString& text)
    {
        const QString file = folder + QStringLiteral("/copy.txt");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        out.close();
        ASSERT_EQ(runProcess(QStringLiteral("/usr/bin/xclip"),
                             {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), file}),
                  0);
        QTest::qWait(1200); // more than two polls of the monitor
    }
    // Opens the panel with its hot key over the target, which is in front.
    bool openOver(const PasteTarget& target)
    {
        if (!frontmostWithPid(target.pid()))
            return false;
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
        const bool shown = program.waitForState([](const QJsonObject& s) {
            return panelVisible(s) && panelOf(s).value(QStringLiteral("active")).toBool();
        });
        const bool listed = shown && waitUntil([&] { return hasItem(QStringLiteral("historyList")); });
        if (!listed)
            std::fprintf(stderr, "panel shown %d, items %s\n", shown,
                         QJsonDocument(items()).toJson(QJsonDocument::Compact).constData());
        return listed;
    }
    bool panelHides() const
    {
        return program.waitForState([](const QJsonObject& s) { return !panelVisible(s); });
    }
    void ctrlClick(const QRect& rect)
    {
        moveMouse(rect.center());
        xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        QTest::qWait(300);
    }

    QString folder = makeTempDir(QStringLiteral("history-program"));
};

} // namespace

TEST_F(HistoryProgramTest, CopiedTextsAreSearchedAndPastedIntoTheApplicationInFront)
{
    ASSERT_TRUE(program.start());
    // The start-up opening goes away first.
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return panelVisible(s); }));
    ASSERT_TRUE(program.putAwayWithHotKey()) << program.standardError().toStdString();
    for (const char* text : {"alpha one", "bravo two", "charlie one"})
        copy(QString::fromUtf8(text));

    {
        PasteTarget target(QStringLiteral("text"));
        ASSERT_TRUE(target.started());
        ASSERT_TRUE(openOver(target));
        QTest::qWait(400); // the entrance
        for (const char* card : {"historyCard_0", "historyCard_1", "historyCard_2"})
            EXPECT_TRUE(hasItem(QString::fromUtf8(card))) << card;
        saveScreenArtifact(frame(), QStringLiteral("history-program-list.png"));

        // Typing into the search field narrows the list to two cards.
        clickAt(itemRect(QStringLiteral("searchField")).center());
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("one")});
        EXPECT_TRUE(waitUntil([&] { return !hasItem(QStringLiteral("historyCard_2")); }));
        QTest::qWait(300);
        saveScreenArtifact(frame(), QStringLiteral("history-program-search.png"));

        // Newest first: the second card is the oldest copy.
        clickAt(itemRect(QStringLiteral("historyCard_1")).center());
        EXPECT_EQ(target.waitForLine("text:"), "text:" + QByteArray("alpha one").toHex());
        EXPECT_TRUE(panelHides());
    }

    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(openOver(target));
    QTest::qWait(400);
    ASSERT_TRUE(hasItem(QStringLiteral("searchClearButton"))) << "the search text stays over an opening";
    clickAt(itemRect(QStringLiteral("searchClearButton")).center());
    ASSERT_TRUE(waitUntil([&] { return hasItem(QStringLiteral("historyCard_2")); }));

    // Escape ends a selection without closing the panel.
    ctrlClick(itemRect(QStringLiteral("historyCard_1")));
    ASSERT_TRUE(waitUntil([&] { return hasItem(QStringLiteral("batchBar")); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !hasItem(QStringLiteral("batchBar")); }));
    EXPECT_TRUE(panelVisible(program.state()));

    ctrlClick(itemRect(QStringLiteral("historyCard_0")));
    ctrlClick(itemRect(QStringLiteral("historyCard_2")));
    QTest::qWait(400);
    saveScreenArtifact(frame(), QStringLiteral("history-program-batchbar.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_EQ(target.waitForLine("text:"), "text:" + QByteArray("charlie one\nalpha one").toHex());
    EXPECT_TRUE(panelHides());
}

TEST_F(HistoryProgramTest, ClearAllKeepsThePinnedItem)
{
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return panelVisible(s); }));
    ASSERT_TRUE(program.putAwayWithHotKey()) << program.standardError().toStdString();
    for (const char* text : {"first copy", "pinned copy", "last copy"})
        copy(QString::fromUtf8(text));
    ASSERT_EQ(program.request("togglePin 1"), "ok"); // newest first: "pinned copy"

    PasteTarget target(QStringLiteral("text"));
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(openOver(target));
    QTest::qWait(400);
    ASSERT_TRUE(hasItem(QStringLiteral("sectionPinned")));
    ASSERT_TRUE(hasItem(QStringLiteral("historyCard_2")));

    clickAt(itemRect(QStringLiteral("clearAllButton")).center());
    EXPECT_TRUE(waitUntil([&] { return !hasItem(QStringLiteral("historyCard_1")); }));
    QTest::qWait(400); // the removal
    EXPECT_EQ(program.state().value(QStringLiteral("storeCount")).toInt(), 1);
    EXPECT_TRUE(hasItem(QStringLiteral("sectionPinned")));
    EXPECT_FALSE(hasItem(QStringLiteral("sectionRecent")));
    saveScreenArtifact(frame(), QStringLiteral("history-program-clear-all.png"));

    // The card left is the pinned item's.
    clickAt(itemRect(QStringLiteral("historyCard_0")).center());
    EXPECT_EQ(target.waitForLine("text:"), "text:" + QByteArray("pinned copy").toHex());
    EXPECT_TRUE(panelHides());
}
