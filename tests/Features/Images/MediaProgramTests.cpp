// The real program on the test display: a PNG and a GIF copied by xclip from another client are
// recorded, the Images tab lists the PNG and the GIF tab the GIF, assistive technology reads the
// images tab's controls, and a click on the PNG's card pastes the picture into another
// process's window and hides the panel.
#include "App/AccessibilityBus.h"
#include "App/ProgramTest.h"
#include "Platform/X11TestSupport.h"
#include "Services/PasteTargetProcess.h"
#include "support/GifFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cstdio>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

class MediaProgramTest : public ProgramTest {
protected:
    // Another client owns the clipboard with the file's bytes as the one type, until it is replaced.
    void copyFile(const QString& path, const QString& type, int expectedCount)
    {
        auto copy = std::make_unique<ChildProcess>();
        ASSERT_TRUE(copy->start(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                                 QStringLiteral("-t"), type, QStringLiteral("-i"), path}));
        ASSERT_TRUE(program.waitForState([&](const QJsonObject& s) {
            return s.value(QStringLiteral("storeCount")).toInt() == expectedCount;
        })) << qPrintable(type) << " recorded";
        copies.push_back(std::move(copy));
    }

    // Clicks a tab's button and waits until its grid shows the first card.
    bool showTab(const QString& key)
    {
        const QString button = QStringLiteral("tab_") + key;
        if (!program.waitForState([&](const QJsonObject& s) { return panelNamedItems(s).contains(button); }))
            return false;
        clickAt(rectOf(panelNamedItems(program.state()).value(button)).center());
        const bool shown = program.waitForState([&](const QJsonObject& s) {
            return panelOf(s).value(QStringLiteral("selectedTab")).toString() == key
                   && panelNamedItems(s).contains(QStringLiteral("mediaCell0"));
        });
        if (!shown)
            std::fprintf(stderr, "%s\n", QJsonDocument(panelOf(program.state())).toJson().constData());
        QTest::qWait(400); // the tabs' cross-fade, and the thumbnail's decoding
        return shown;
    }

    QString folder = makeTempDir(QStringLiteral("media-program"));
    std::vector<std::unique_ptr<ChildProcess>> copies;
};

} // namespace

TEST_F(MediaProgramTest, CopiedPngAndGifAreListedAndTheImagePastes)
{
    const AccessibilityBus accessibility;
    program.setEnvironmentVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(program.start()) << program.standardError().toStdString();
    ASSERT_TRUE(program.waitForState(panelShownAndActive)) << program.standardError().toStdString();
    ASSERT_TRUE(program.putAwayWithHotKey()) << program.standardError().toStdString(); // the start-up opening

    const QString png = folder + QStringLiteral("/copied.png");
    QImage picture(150, 90, QImage::Format_RGB32);
    picture.fill(QColor(0x2e, 0x86, 0xc1));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString gif = folder + QStringLiteral("/copied.gif");
    {
        QFile out(gif);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(makeGif({80, 60}, {QColor(0xe6, 0x7e, 0x22), QColor(0x8e, 0x44, 0xad)}, 20));
    }
    // A browser offers a copied picture as PNG, and an animated one as GIF bytes.
    copyFile(png, QStringLiteral("image/png"), 1);
    copyFile(gif, QStringLiteral("image/gif"), 2);

    PasteTarget target(QStringLiteral("image"));
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(frontmostWithPid(target.pid()));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState(panelShownAndActive));
    QTest::qWait(600); // the entrance

    // The images tab lists the PNG only.
    ASSERT_TRUE(showTab(QStringLiteral("image")));
    QJsonObject named = panelNamedItems(program.state());
    EXPECT_FALSE(named.contains(QStringLiteral("mediaCell1"))) << "the GIF is not an image of this tab";
    EXPECT_TRUE(named.contains(QStringLiteral("imageView")));
    EXPECT_FALSE(saveScreenArtifact(panelFrame(), QStringLiteral("media-program-images.png")).isEmpty());
    if (accessibility.isRunning()) {
        const QJsonObject select{{QStringLiteral("name"), QStringLiteral("Select multiple images")},
                                 {QStringLiteral("description"),
                                  QStringLiteral("Allows choosing multiple images to copy, delete, or paste")},
                                 {QStringLiteral("selected"), false}};
        QJsonArray buttons;
        EXPECT_TRUE(waitUntil([&] {
            buttons = accessibleButtons(program.pid());
            return buttons.contains(select)
                   && std::any_of(buttons.begin(), buttons.end(), [](const QJsonValue& button) {
                          return button[QStringLiteral("name")].toString().endsWith(QStringLiteral(", Copied image"))
                                 && button[QStringLiteral("description")].toString()
                                        == QStringLiteral("Double-tap to copy or insert image");
                      });
        })) << QJsonDocument(buttons).toJson().toStdString();
        // Neither the bar nor the search's clear button is there, so neither is read out.
        EXPECT_FALSE(std::any_of(buttons.begin(), buttons.end(), [](const QJsonValue& button) {
            const QString name = button[QStringLiteral("name")].toString();
            return name == QStringLiteral("Clear search") || name.startsWith(QStringLiteral("Paste "));
        })) << QJsonDocument(buttons).toJson().toStdString();
    }

    // The GIF tab lists the GIF, playing from its bytes.
    ASSERT_TRUE(showTab(QStringLiteral("gif")));
    named = panelNamedItems(program.state());
    EXPECT_FALSE(named.contains(QStringLiteral("mediaCell1")));
    EXPECT_TRUE(named.contains(QStringLiteral("gifFileView")));
    EXPECT_FALSE(saveScreenArtifact(panelFrame(), QStringLiteral("media-program-gifs.png")).isEmpty());

    // A click on the PNG's card pastes the picture, as an image of its own size and colour.
    ASSERT_TRUE(showTab(QStringLiteral("image")));
    clickAt(rectOf(panelNamedItems(program.state()).value(QStringLiteral("mediaCard"))).center());
    EXPECT_EQ(target.waitForLine("image:"), QByteArray("image:150x90:#2e86c1"));
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
}
