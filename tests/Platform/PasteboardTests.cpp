#include "Platform/DesktopEntryIndex.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/QtPasteboard.h"
#include "Platform/Workspace.h"
#include "Platform/X11Targets.h"
#include "X11TestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

QList<QByteArray> names(std::initializer_list<const char*> list)
{
    QList<QByteArray> result;
    for (const char* name : list)
        result.append(name);
    return result;
}

} // namespace

TEST(X11Targets, DeclaredTypesOfRealOwners)
{
    struct Case {
        const char* owner;
        QList<QByteArray> targets;
        QStringList expected;
    };
    const Case cases[] = {
        {"xclip", names({"TARGETS", "UTF8_STRING"}), {QStringLiteral("text/plain")}},
        {"a Qt password manager",
         names({"text/plain", "UTF8_STRING", "STRING", "TEXT", "x-kde-passwordManagerHint", "TARGETS", "MULTIPLE",
                "TIMESTAMP", "SAVE_TARGETS"}),
         {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")}},
        {"a GTK editor",
         names({"TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "GTK_TEXT_BUFFER_CONTENTS",
                "application/x-gtk-text-buffer-rich-text", "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING",
                "text/plain;charset=utf-8", "text/plain"}),
         {QStringLiteral("application/x-gtk-text-buffer-rich-text"), QStringLiteral("text/plain"),
          QStringLiteral("text/plain;charset=utf-8")}},
        {"an office writer",
         names({"text/plain;charset=utf-8", "UTF8_STRING", "text/rtf",
                "application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"",
                "DELETE", "INCR"}),
         {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/rtf"),
          QStringLiteral("application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"")}},
        {"a file manager",
         names({"TARGETS", "text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection"}),
         {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
          QStringLiteral("application/x-kde-cutselection")}},
        {"COMPOUND_TEXT alone is no readable text", names({"COMPOUND_TEXT", "PIXMAP"}), {}},
        {"marker names with dots and spaces stay",
         names({"org.nspasteboard.ConcealedType", "Pasteboard generator type", "image/png", "image/png"}),
         {QStringLiteral("org.nspasteboard.ConcealedType"), QStringLiteral("Pasteboard generator type"),
          QStringLiteral("image/png")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Targets::declaredTypes(c.targets), c.expected) << c.owner;
}

TEST(X11Targets, TextIsDecodedByTheTypeOfTheAnswer)
{
    EXPECT_EQ(X11Targets::decodeText("UTF8_STRING", QByteArray("gr\xc3\xbc\xc3\x9f" "e\0\0", 9)),
              QString::fromUtf8("grüße"));
    EXPECT_EQ(X11Targets::decodeText("STRING", QByteArray("gr\xfc\xdf" "e")), QString::fromUtf8("grüße"));
    EXPECT_EQ(X11Targets::decodeText("COMPOUND_TEXT", QByteArray("abc")), std::nullopt);
    // Invalid UTF-8 is replaced, never a failure.
    EXPECT_EQ(X11Targets::decodeText("UTF8_STRING", QByteArray("a\xff" "b")), QString::fromUtf8("a\xef\xbf\xbd" "b"));
}

// Taken as UTF-8 bytes, an answer is what decoding it and encoding it again gives.
TEST(X11Targets, TextAsUtf8IsTheDecodedTextEncodedAgain)
{
    const QByteArray mixed = QStringLiteral("“Привет” 你好 مرحبا 👋🏽 grüße").toUtf8();
    const std::pair<QByteArray, QByteArray> answers[] = {
        {"UTF8_STRING", mixed + QByteArray("\0\0", 2)},
        {"text/plain;charset=utf-8", mixed},
        {"UTF8_STRING", "a\xff" "b\xe4\xbd" "c"}, // broken sequences
        {"UTF8_STRING", mixed.left(mixed.size() - 2)},    // cut inside the emoji's last character
        {"STRING", "gr\xfc\xdf" "e"},
        {"TEXT", QByteArray()},
        {"COMPOUND_TEXT", "abc"},
    };
    for (const auto& [type, bytes] : answers) {
        const std::optional<QString> text = X11Targets::decodeText(type, bytes);
        EXPECT_EQ(X11Targets::utf8Text(type, bytes), text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt)
            << type.constData() << ": " << bytes.toHex().constData();
    }
}

TEST(Pasteboard, FileUriListsKeepOnlyLocalFiles)
{
    const char raw[] = "# copied by a file manager\r\n"
                       "file:///home/user/My%20Notes.txt\r\n"
                       "\r\n"
                       "http://example.com/page\r\n"
                       "file://otherhost/share/x\r\n"
                       "file://localhost/etc/hosts\n"
                       "not a url at all\r\n"
                       "file:///tmp/last\0file:///after/nul";
    const QByteArray list(raw, sizeof raw - 1);
    const QList<QUrl> urls = Pasteboard::parseFileUriList(list);
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0].toLocalFile(), QStringLiteral("/home/user/My Notes.txt"));
    EXPECT_EQ(urls[1].toLocalFile(), QStringLiteral("/etc/hosts"));
    EXPECT_EQ(urls[2].toLocalFile(), QStringLiteral("/tmp/last"));
    EXPECT_TRUE(Pasteboard::parseFileUriList(QByteArray()).isEmpty());
}

// Found by fuzzing: "file:" with a relative path came out as a path in our working folder.
TEST(Pasteboard, FileUriListsSkipRelativePathsAndInvalidResults)
{
    const QList<QUrl> urls = Pasteboard::parseFileUriList("file:relative\nfile:../up\nfile:///abs\n");
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].toLocalFile(), QStringLiteral("/abs"));
    // Also found by fuzzing: dropping "localhost" from this one left an invalid URL behind.
    for (const QUrl& url : Pasteboard::parseFileUriList("file://localhost///om/name\nfile://localhost/etc/x\nfile://localhost\n"))
        EXPECT_TRUE(url.isValid() && url.toLocalFile().startsWith(QLatin1Char('/'))) << url.toString().toStdString();
}

TEST(MemoryPasteboard, CountsChangesRecordsWritesAndRefusesTheCutTarget)
{
    MemoryPasteboard board;
    board.simulateCopy({{QStringLiteral("text/uri-list"), "file:///tmp/a\r\n"},
                        {Pasteboard::kGnomeCopiedFilesType, "cut\nfile:///tmp/a"}},
                       {QStringLiteral("x-kde-passwordManagerHint")});
    EXPECT_EQ(board.changeCount(), 1);
    EXPECT_EQ(board.types(), (QStringList{QStringLiteral("text/uri-list"), Pasteboard::kGnomeCopiedFilesType,
                                          QStringLiteral("x-kde-passwordManagerHint")}));
    EXPECT_EQ(board.data(Pasteboard::kGnomeCopiedFilesType), std::nullopt);
    EXPECT_EQ(board.data(QStringLiteral("x-kde-passwordManagerHint")), std::nullopt);  // declared only
    EXPECT_EQ(board.fileURLs(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    EXPECT_EQ(board.string(), std::nullopt);

    board.clearContents();
    board.setString(QStringLiteral("one"));
    board.setData(QStringLiteral("image/png"), "PNG");
    EXPECT_EQ(board.changeCount(), 4);
    EXPECT_EQ(board.types(), (QStringList{QStringLiteral("text/plain"), QStringLiteral("image/png")}));
    EXPECT_EQ(board.writes().size(), 3);
    EXPECT_TRUE(board.writes().first().isEmpty());
    EXPECT_EQ(board.string(), QStringLiteral("one"));

    EXPECT_FALSE(board.write({}));
    board.setFailsWrites(true);
    EXPECT_FALSE(board.setString(QStringLiteral("x")));
    EXPECT_EQ(board.changeCount(), 4);
    EXPECT_TRUE(board.reads().contains(Pasteboard::kGnomeCopiedFilesType));
}

// Without X11 the clipboard is the process's own; the platform pieces say so instead of failing.
TEST(PlatformOffscreen, ClipboardWorksInProcessAndDesktopPiecesDeclineGracefully)
{
    QtPasteboard board;
    const qint64 before = board.changeCount();
    ASSERT_TRUE(board.write({{QStringLiteral("text/plain"), "hello"}, {QStringLiteral("image/png"), "PNG"}}));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_EQ(board.types(), (QStringList{QStringLiteral("text/plain"), QStringLiteral("image/png")}));
    EXPECT_EQ(board.string(), QStringLiteral("hello"));
    EXPECT_EQ(board.data(QStringLiteral("image/png")), QByteArray("PNG"));
    EXPECT_EQ(board.clearContents(), before + 2);
    EXPECT_TRUE(board.types().isEmpty());

    Workspace workspace;
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(workspace.activate(RunningApplication{1, 42, {}, {}, {}, {}}));
    EXPECT_FALSE(KeyboardEvents::shared().isAvailable());
    EXPECT_FALSE(KeyboardEvents::shared().postPaste());
}

TEST(DesktopEntryIndex, FindsEntriesByIdAndWindowClassWithPrecedence)
{
    const QString home = test::makeTempDir(QStringLiteral("apps-home"));
    const QString system = test::makeTempDir(QStringLiteral("apps-system"));
    const auto put = [](const QString& dir, const QString& relative, const QByteArray& contents) {
        const QString path = dir + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    put(system, QStringLiteral("org.keepassxc.KeePassXC.desktop"),
        "[Desktop Entry]\nType=Application\nName=KeePassXC\nName[de]=KeePassXC DE\nStartupWMClass=keepassxc\n"
        "[Desktop Action new]\nName=Other\n");
    put(system, QStringLiteral("kde4/editor.desktop"), "[Desktop Entry]\nName=Editor\\sPro\nStartupWMClass=Editor\n");
    put(system, QStringLiteral("gone.desktop"), "[Desktop Entry]\nName=Gone\nStartupWMClass=gone\n");
    put(home, QStringLiteral("gone.desktop"), "[Desktop Entry]\nName=Gone\nHidden=true\nStartupWMClass=gone\n");
    put(system, QStringLiteral("link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nStartupWMClass=link\n");

    DesktopEntryIndex index({home, system});
    const auto keepass = index.entryForWindowClass(QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"));
    ASSERT_TRUE(keepass);
    EXPECT_EQ(keepass->id, QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_EQ(keepass->name, QStringLiteral("KeePassXC"));
    const auto editor = index.entryForWindowClass(QStringLiteral("editor"), QStringLiteral("editor"));
    ASSERT_TRUE(editor);  // case-insensitive when nothing matches exactly
    EXPECT_EQ(editor->id, QStringLiteral("kde4-editor"));
    EXPECT_EQ(editor->name, QStringLiteral("Editor Pro"));
    EXPECT_EQ(index.entryForWindowClass(QStringLiteral("gone"), {}), std::nullopt);  // hidden by the user's copy
    EXPECT_EQ(index.entryForId(QStringLiteral("gone")), std::nullopt);
    EXPECT_EQ(index.entryForWindowClass(QStringLiteral("link"), {}), std::nullopt);
    const auto byFileName = index.entryForId(QStringLiteral("org.keepassxc.KeePassXC.desktop"));
    ASSERT_TRUE(byFileName);
    EXPECT_EQ(byFileName->name, QStringLiteral("KeePassXC"));

    // A new file is seen without restarting.
    put(home, QStringLiteral("org.example.New.desktop"), "[Desktop Entry]\nName=New\nStartupWMClass=newapp\n");
    ASSERT_TRUE(index.entryForWindowClass(QStringLiteral("newapp"), {}));
}

TEST(DesktopEntryIndex, LocalisedNameIsPreferred)
{
    const auto entry = DesktopEntryIndex::parse("[Desktop Entry]\nName=Passwords\nName[de]=Kennwörter\n",
                                                QStringLiteral("x"), {QStringLiteral("de_DE"), QStringLiteral("de")});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QString::fromUtf8("Kennwörter"));
    EXPECT_EQ(DesktopEntryIndex::parse("Name=No group\n", QStringLiteral("x"), {}), std::nullopt);
}
