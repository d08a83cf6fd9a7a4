// The real monitor, store and database on the test display, while real X clients copy.
#include "CaptureTestSupport.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/ClipboardOwnerWatcher.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/QtPasteboard.h"
#include "Platform/Workspace.h"
#include "Platform/X11SelectionReader.h"
#include "Platform/X11Targets.h"
#include "Services/ClipboardKeeper.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <memory>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// One row of clipboard_items as the database file holds it.
struct Row {
    QString id;
    QString type;
    std::optional<QString> text;
    std::optional<QString> imagePath;
    std::optional<QString> filePath;
    std::optional<QString> sourceName;
    std::optional<QString> sourceBundleId;
    std::optional<QString> hash;
    bool sensitive = false;
    double createdAt = 0;
    double updatedAt = 0;
};

std::optional<QString> column(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
}

// Reads the file through a connection of its own, newest first.
QList<Row> rowsIn(const QString& databasePath)
{
    sqlite3* db = nullptr;
    QList<Row> rows;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << databasePath.toStdString();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, type, text_content, image_path, file_path, source_app_name, source_bundle_id,"
                       " content_hash, is_sensitive, created_at, updated_at FROM clipboard_items"
                       " ORDER BY updated_at DESC",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        row.id = *column(statement, 0);
        row.type = *column(statement, 1);
        row.text = column(statement, 2);
        row.imagePath = column(statement, 3);
        row.filePath = column(statement, 4);
        row.sourceName = column(statement, 5);
        row.sourceBundleId = column(statement, 6);
        row.hash = column(statement, 7);
        row.sensitive = sqlite3_column_int(statement, 8) != 0;
        row.createdAt = sqlite3_column_double(statement, 9);
        row.updatedAt = sqlite3_column_double(statement, 10);
        rows.append(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored text is the sealed form, never the text itself.
void expectSealed(const Row& row, const QString& text)
{
    ASSERT_TRUE(row.text);
    EXPECT_NE(*row.text, text);
    EXPECT_FALSE(row.text->contains(text.left(16)));
    EXPECT_EQ(EncryptionService::shared().decrypt(*row.text), text);
    ASSERT_TRUE(row.hash);
    EXPECT_EQ(row.hash->size(), 64);
    EXPECT_NE(*row.hash, ContentHasher::hash(text));
}

class CaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        FileStorage::resetForTesting();
        saveSettings([](AppSettings&) {});
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        monitor = std::make_unique<ClipboardMonitor>(*store);
        monitor->start();
        inputs = makeTempDir(QStringLiteral("inputs"));
    }

    void TearDown() override
    {
        monitor.reset();
        // An owner that ends holding the clipboard sends one more change notice: taken in here,
        // it cannot reach the next test's monitor as a copy of its own.
        const qint64 before = board().changeCount();
        const bool foreignOwner = reader().owner() != 0 && !QGuiApplication::clipboard()->ownsClipboard();
        for (const auto& owner : owners) {
            if (owner->processId() > 0)
                ::kill(static_cast<pid_t>(owner->processId()), SIGCONT);
            owner->kill();
            owner->waitForFinished(2000);
        }
        if (foreignOwner) {
            EXPECT_TRUE(waitUntil([&] { return board().changeCount() > before; })) << "the owner's exit";
        }
    }

    QList<Row> rows() { return rowsIn(manager.databasePath()); }

    // Starts an owner and waits until the monitor has taken its change in.
    QProcess* own(const QString& program, const QStringList& arguments, const QByteArray& readyLine = {})
    {
        const qint64 before = board().changeCount();
        // A late notice of the previous owner also raises the count: the new one has a window of its own.
        const std::uint32_t ownerBefore = reader().owner();
        auto process = std::make_unique<QProcess>();
        // xclip's "-quiet" still chats on standard error.
        if (readyLine.isEmpty())
            process->setStandardErrorFile(QProcess::nullDevice());
        else
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000)) << program.toStdString();
        QProcess* started = process.get();
        owners.push_back(std::move(process));
        if (!readyLine.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return started->readAllStandardOutput().contains(readyLine); },
                                  std::chrono::seconds(10)));
        }
        // Ours once the clipboard holds its types; then give its change notice time to arrive.
        EXPECT_TRUE(waitUntil([&] {
            return board().changeCount() > before && reader().owner() != ownerBefore && ownerOffersTypes();
        }, std::chrono::seconds(10))) << program.toStdString();
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
        return started;
    }

    // The change has been taken in by a tick (recorded or not).
    void settle()
    {
        // Taken in, and in the history: pictures and file copies are finished off the main thread.
        EXPECT_TRUE(waitUntil([&] {
            return monitor->lastChangeCount() == board().changeCount() && monitor->capturesInProgress() == 0;
        }, std::chrono::seconds(30)));
    }

    void xclip(const QString& type, const QByteArray& bytes)
    {
        const QString file = writeFile(inputs + QStringLiteral("/xclip-%1").arg(++m_files), bytes);
        own(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"), QStringLiteral("-t"),
             type, QStringLiteral("-i"), file});
        settle();
    }

    void xsel(const QByteArray& text, bool waitForTheTick = true)
    {
        const qint64 before = board().changeCount();
        const std::uint32_t ownerBefore = reader().owner();
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("xsel"),
                       {QStringLiteral("--clipboard"), QStringLiteral("--input"), QStringLiteral("--nodetach")});
        ASSERT_TRUE(process->waitForStarted(5000));
        process->write(text);
        process->closeWriteChannel();
        owners.push_back(std::move(process));
        ASSERT_TRUE(waitUntil([&] { return board().changeCount() > before && reader().owner() != ownerBefore; },
                              std::chrono::seconds(10)));
        if (waitForTheTick)
            settle();
    }

    // Several types at once, as applications offer them.
    QProcess* owner(const QList<PasteboardRepresentation>& content, bool window = false)
    {
        QStringList arguments;
        if (window)
            arguments << QStringLiteral("--window");
        for (const PasteboardRepresentation& r : content)
            arguments << r.type + QLatin1Char('=') + writeFile(inputs + QStringLiteral("/owner-%1").arg(++m_files), r.data);
        QProcess* process = own(QStringLiteral(CLIPBOARD_OWNER_PATH), arguments, "ready");
        settle();
        return process;
    }

    static QtPasteboard& board() { return QtPasteboard::shared(); }

    // The test's own view of the clipboard, over a connection that handles no events while it
    // waits. Asked through the monitor's pasteboard, a wait for the owner's answer would let the
    // monitor's poll run inside it, find the types not read yet and take the copy in as nothing.
    static X11SelectionReader& reader()
    {
        static X11SelectionReader instance;
        return instance;
    }
    // Another program's types: while this one owns the clipboard the new owner is not there yet
    // (and this program could not answer the reader while it waits).
    static bool ownerOffersTypes()
    {
        if (QGuiApplication::clipboard()->ownsClipboard())
            return false;
        QList<QByteArray> targets;
        return reader().targets(&targets).status == X11SelectionReader::Status::Ok
            && !X11Targets::declaredTypes(targets).isEmpty();
    }

    DatabaseManager manager{[] { return Paths::dataHome(); }};
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::vector<std::unique_ptr<QProcess>> owners;
    QString inputs;

private:
    int m_files = 0;
};

} // namespace

TEST_F(CaptureEndToEnd, TextLinkRichTextAndARepeatedCopy)
{
    xclip(QStringLiteral("UTF8_STRING"), "Grüße from xclip");
    xsel("https://example.org/page?id=7");
    // LibreOffice's RTF: text/rtf, ending with a NUL.
    xclip(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Rich {\\b words}\\par}") + '\0');
    xsel("Grüße from xclip");

    const QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 3);
    const Row& repeated = stored.at(0);
    EXPECT_EQ(repeated.type, QStringLiteral("text"));
    expectSealed(repeated, QStringLiteral("Grüße from xclip"));
    EXPECT_GT(repeated.updatedAt, repeated.createdAt); // moved up, not stored twice
    EXPECT_EQ(stored.at(1).type, QStringLiteral("richText"));
    expectSealed(stored.at(1), QStringLiteral("Rich words\n"));
    EXPECT_EQ(stored.at(2).type, QStringLiteral("url"));
    expectSealed(stored.at(2), QStringLiteral("https://example.org/page?id=7"));
    for (const Row& row : stored)
        EXPECT_FALSE(row.sensitive);
    EXPECT_EQ(store->count(), 3);
}

TEST_F(CaptureEndToEnd, ContentPresentAtStartAndOurOwnWritesAreNeverRecorded)
{
    monitor.reset();
    own(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                                  QStringLiteral("-i"), writeFile(inputs + QStringLiteral("/start"), "at start")});
    monitor = std::make_unique<ClipboardMonitor>(*store);
    monitor->start();
    EXPECT_FALSE(waitUntil([&] { return !rows().isEmpty(); }, std::chrono::milliseconds(1500)));

    // The paste service's bracket around a write of our own.
    NotificationCenter::defaultCenter().post(Notifications::willWriteToPasteboard);
    ASSERT_TRUE(board().setString(QStringLiteral("written by us")));
    EXPECT_FALSE(waitUntil([&] { return !rows().isEmpty(); }, std::chrono::milliseconds(1200)));
    NotificationCenter::defaultCenter().post(Notifications::didWriteToPasteboard);
    EXPECT_FALSE(waitUntil([&] { return !rows().isEmpty(); }, std::chrono::milliseconds(1200)));

    // History off: nothing, until it is on again.
    saveSettings([](AppSettings& s) { s.enableHistory = false; });
    xsel("while history is off", false);
    EXPECT_FALSE(waitUntil([&] { return !rows().isEmpty(); }, std::chrono::milliseconds(1200)));
    saveSettings([](AppSettings&) {});
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    expectSealed(rows().first(), QStringLiteral("while history is off"));
}

TEST_F(CaptureEndToEnd, ImagesGifsAndFiles)
{
    const QImage image = picture(9, QSize(64, 48));
    xclip(QStringLiteral("image/png"), encoded(image, "PNG"));
    xclip(QStringLiteral("UTF8_STRING"), "between");
    // The same picture again, re-encoded by another program: merged, one file.
    xclip(QStringLiteral("image/png"), encoded(image.convertToFormat(QImage::Format_RGB32), "PNG"));

    QList<Row> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    const Row& picture = stored.at(0);
    EXPECT_EQ(picture.type, QStringLiteral("image"));
    ASSERT_TRUE(picture.imagePath);
    EXPECT_TRUE(picture.imagePath->startsWith(FileStorage::imagesDirectory() + QLatin1Char('/')));
    EXPECT_EQ(QImage(*picture.imagePath).convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(modeOf(*picture.imagePath), 0600);
    EXPECT_FALSE(picture.text);
    EXPECT_EQ(entriesOf(FileStorage::imagesDirectory()).size(), 1);

    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    owner({rep(QStringLiteral("image/gif"), gif), rep(QStringLiteral("image/png"), encoded(image, "PNG"))});
    ASSERT_EQ(rows().size(), 3);
    const Row animated = rows().first();
    ASSERT_TRUE(animated.imagePath);
    EXPECT_TRUE(animated.imagePath->endsWith(QLatin1String(".gif")));
    EXPECT_EQ(fileBytes(*animated.imagePath), gif);

    // A file manager's list: CRLF, a comment, several files, a trailing NUL.
    const QString file = writeFile(inputs + QStringLiteral("/report 2024.txt"), "numbers");
    const QByteArray uris = "# from the file manager\r\n" + QUrl::fromLocalFile(file).toEncoded() + "\r\n"
        + QUrl::fromLocalFile(inputs + QStringLiteral("/other")).toEncoded() + "\r\n" + QByteArray(1, '\0');
    xclip(QStringLiteral("text/uri-list"), uris);
    stored = rows();
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored.first().type, QStringLiteral("file"));
    EXPECT_EQ(stored.first().filePath, file);
    expectSealed(stored.first(), QStringLiteral("report 2024.txt"));

    // With private copies the copy sits in the media folder beside the database.
    saveSettings([](AppSettings& s) { s.fileStorageMode = FileStorageMode::copyContents; });
    xclip(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(file).toEncoded());
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 5; }));
    stored = rows();
    ASSERT_TRUE(stored.first().filePath);
    EXPECT_TRUE(stored.first().filePath->startsWith(QFileInfo(manager.databasePath()).absolutePath()
                                                    + QStringLiteral("/Media/Files/")));
    EXPECT_EQ(fileBytes(*stored.first().filePath), "numbers");
}

TEST_F(CaptureEndToEnd, AMarkedSecretIsFlaggedOrDropped)
{
    const QList<PasteboardRepresentation> secret = {plain(QStringLiteral("correct horse")),
                                                    rep(QStringLiteral("x-kde-passwordManagerHint"), "secret")};
    owner(secret);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_TRUE(rows().first().sensitive);
    expectSealed(rows().first(), QStringLiteral("correct horse"));

    store->clearAll();
    saveSettings([](AppSettings& s) { s.sensitiveContentAction = SensitiveContentAction::dontCopy; });
    owner(secret);
    EXPECT_TRUE(rows().isEmpty());
    // A card number found by the detector is dropped the same way.
    xclip(QStringLiteral("UTF8_STRING"), "pay with 4111111111111111");
    EXPECT_TRUE(rows().isEmpty());
    xclip(QStringLiteral("UTF8_STRING"), "nothing secret here");
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CaptureEndToEnd, SourceApplicationAndItsExclusion)
{
    owner({plain(QStringLiteral("from a window"))}, true);
    ASSERT_EQ(rows().size(), 1);
    const Row row = rows().first();
    ASSERT_TRUE(row.sourceBundleId);
    EXPECT_FALSE(row.sourceBundleId->isEmpty());
    EXPECT_TRUE(row.sourceName);

    saveSettings([&row](AppSettings& s) { s.excludedBundleIdentifiers = {*row.sourceBundleId}; });
    owner({plain(QStringLiteral("excluded copy"))}, true);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CaptureEndToEnd, LargeCopiesAndAnOwnerThatNeverAnswers)
{
    // 10 MB of text, sent in pieces (INCR).
    QByteArray text;
    text.reserve(10 << 20);
    for (int i = 0; text.size() < (10 << 20); ++i)
        text += "line " + QByteArray::number(i) + " of a long copied log file\n";
    xclip(QStringLiteral("UTF8_STRING"), text);
    // A text this long is checked, hashed and sealed on a worker before it is written.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }, std::chrono::seconds(30)));
    expectSealed(rows().first(), QString::fromUtf8(text));

    // About 20 MB of PNG: noise does not compress.
    QImage noise(2600, 2600, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    const QByteArray png = encoded(noise, "PNG");
    EXPECT_GT(png.size(), 19 << 20);
    xclip(QStringLiteral("image/png"), png);
    ASSERT_EQ(rows().size(), 2);
    ASSERT_TRUE(rows().first().imagePath);
    EXPECT_EQ(QImage(*rows().first().imagePath).convertToFormat(QImage::Format_RGB888), noise);

    // An owner that stops answering costs its own copy and a bounded wait, not later copies.
    monitor->stop();
    QProcess* hung = own(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                          QStringLiteral("-i"), writeFile(inputs + QStringLiteral("/hung"), "never delivered")});
    // Pid 0 would stop this test's whole process group.
    ASSERT_GT(hung->processId(), 0);
    ::kill(static_cast<pid_t>(hung->processId()), SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    monitor->checkPasteboard();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(rows().size(), 2);
    monitor->start();
    xsel("after the hung owner");
    ASSERT_EQ(rows().size(), 3);
    expectSealed(rows().first(), QStringLiteral("after the hung owner"));
}

// X11 forgets a copy when the program that made it ends; the newest history item is offered again.
TEST_F(CaptureEndToEnd, TheClipboardOutlivesTheProgramThatCopied)
{
    ASSERT_TRUE(ClipboardOwnerWatcher::shared().isAvailable());
    ASSERT_TRUE(ClipboardKeeper::attachToSystemClipboard(*store, *monitor));
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto pasted = [] {
        QByteArray out;
        runProcess(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")},
                   &out, {}, std::chrono::seconds(3));
        return out;
    };
    const auto end = [](QProcess* process) {
        process->terminate(); // its connection closes: "client closed"
        process->waitForFinished(3000);
    };

    QProcess* first = owner({plain(QStringLiteral("kept after its program quits"))});
    ASSERT_EQ(rows().size(), 1);
    end(first);
    ASSERT_TRUE(waitUntil([&] { return clipboard->ownsClipboard(); }));
    EXPECT_EQ(pasted(), "kept after its program quits");
    settle();
    EXPECT_EQ(rows().size(), 1); // offered again, not recorded again
    EXPECT_EQ(store->count(), 1);

    // xclip, ended the same way, and a later copy replaces what was offered again.
    const QString file = writeFile(inputs + QStringLiteral("/xclip-kept"), "from xclip");
    QProcess* xclipOwner = own(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                         QStringLiteral("-quiet"), QStringLiteral("-i"), file});
    settle();
    EXPECT_FALSE(clipboard->ownsClipboard());
    end(xclipOwner);
    ASSERT_TRUE(waitUntil([&] { return clipboard->ownsClipboard(); }));
    EXPECT_EQ(pasted(), "from xclip");
    settle();
    EXPECT_EQ(rows().size(), 2);

    // A sensitive item is never put back.
    QProcess* secret = owner({plain(QStringLiteral("correct horse battery")),
                              rep(QStringLiteral("x-kde-passwordManagerHint"), "secret")});
    ASSERT_EQ(rows().size(), 3);
    ASSERT_TRUE(rows().first().sensitive);
    end(secret);
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(clipboard->ownsClipboard());
    EXPECT_TRUE(pasted().isEmpty());

    // A clear on purpose stays a clear: the owner gives the clipboard to no one...
    QProcess* cleared = owner({plain(QStringLiteral("cleared on purpose"))});
    ASSERT_EQ(rows().size(), 4);
    ASSERT_EQ(runProcess(QStringLiteral("xsel"), {QStringLiteral("--clipboard"), QStringLiteral("--clear")}), 0);
    cleared->waitForFinished(3000); // it ends once it lost the clipboard
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(clipboard->ownsClipboard());
    EXPECT_TRUE(pasted().isEmpty());

    // ...or puts an empty text there before it ends: the older item is not put in its place.
    owner({plain(QStringLiteral("an older copy"))});
    const QString empty = writeFile(inputs + QStringLiteral("/xclip-empty"), "");
    QProcess* blank = own(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                    QStringLiteral("-quiet"), QStringLiteral("-i"), empty});
    settle();
    end(blank);
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(clipboard->ownsClipboard());
    EXPECT_TRUE(pasted().isEmpty());
    EXPECT_EQ(rows().size(), 5);
}
