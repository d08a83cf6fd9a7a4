#include "CaptureTestSupport.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/PictureContent.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/QtPasteboard.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Repositories/ClipboardRepository.h"
#include "support/TestSupport.h"
#include "support/WriteLock.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QUrl>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

class FakeWorkspace : public Workspace {
public:
    std::optional<RunningApplication> front;
    std::optional<RunningApplication> frontmostApplication() override { return front; }
};

RunningApplication app(const QString& name, const QString& bundleId)
{
    RunningApplication a;
    a.localizedName = name;
    a.bundleIdentifier = bundleId;
    return a;
}

// A real store on a real database file in the test's data folder.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A picture the last test gave up waiting for may still be decoding or writing its file.
        QThreadPool::globalInstance()->waitForDone(60'000);
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        FileStorage::resetForTesting();
        saveSettings([](AppSettings&) {});
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        workspace.front = app(QStringLiteral("Mousepad"), QStringLiteral("org.xfce.mousepad"));
        monitor = std::make_unique<ClipboardMonitor>(*store, board, workspace, ClipboardReader());
    }

    // Another application copies, and the next poll comes.
    void copy(const QList<PasteboardRepresentation>& content, const QStringList& declaredOnly = {})
    {
        board.simulateCopy(content, declaredOnly);
        monitor->checkPasteboard();
        // A picture is finished off the main thread; the tests look at it once it is in.
        ASSERT_TRUE(waitUntil([&] { return monitor->picturesInProgress() == 0; }));
    }

    QStringList texts() const
    {
        QStringList result;
        for (const ClipboardItem& item : store->items())
            result << item.text.value_or(QStringLiteral("<none>"));
        return result;
    }

    int rowCount()
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(manager.db(), "SELECT COUNT(*) FROM clipboard_items", -1, &statement, nullptr);
        sqlite3_step(statement);
        const int count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return count;
    }

    DatabaseManager manager{[] { return Paths::dataHome(); }};
    std::unique_ptr<ClipboardStore> store;
    MemoryPasteboard board;
    FakeWorkspace workspace;
    std::unique_ptr<ClipboardMonitor> monitor;
};

} // namespace

TEST_F(MonitorTest, RecordsACopyWithItsSourceButNeverTheStartUpContent)
{
    // Whatever is there when the monitor is made is never recorded.
    board.simulateCopy({plain(QStringLiteral("before start"))});
    monitor = std::make_unique<ClipboardMonitor>(*store, board, workspace, ClipboardReader());
    monitor->checkPasteboard();
    EXPECT_EQ(store->count(), 0);

    copy({plain(QStringLiteral("hello"))});
    ASSERT_EQ(store->count(), 1);
    const ClipboardItem& item = store->items().first();
    EXPECT_EQ(item.text, QStringLiteral("hello"));
    EXPECT_EQ(item.sourceAppName, QStringLiteral("Mousepad"));
    EXPECT_EQ(item.sourceBundleIdentifier, QStringLiteral("org.xfce.mousepad"));
    EXPECT_EQ(rowCount(), 1);

    // No new change: nothing is read again.
    board.clearRecords();
    monitor->checkPasteboard();
    EXPECT_TRUE(board.reads().isEmpty());

    // A copy made while this program is frontmost has no source and skips the exclusion list.
    workspace.front.reset();
    saveSettings([](AppSettings& s) { s.excludedBundleIdentifiers = {QString()}; });
    copy({plain(QStringLiteral("own"))});
    ASSERT_EQ(store->count(), 2);
    EXPECT_FALSE(store->items().first().sourceAppName);
    EXPECT_FALSE(store->items().first().sourceBundleIdentifier);
}

TEST_F(MonitorTest, ExcludedSourceIsTakenInButNotRecordedAndTheSweepStillRuns)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, old, old, QStringLiteral("old"), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, false, false, false, QStringLiteral("h-old")));
    saveSettings([](AppSettings& s) {
        s.autoDeleteHistory = AutoDeleteHistory::oneDay;
        s.excludedBundleIdentifiers = {QStringLiteral("org.xfce.mousepad")};
    });
    copy({plain(QStringLiteral("from excluded"))});
    EXPECT_EQ(store->count(), 0); // swept, and the copy not recorded
    EXPECT_EQ(monitor->lastChangeCount(), board.changeCount());

    // The change is not reconsidered once the source is allowed again.
    saveSettings([](AppSettings&) {});
    monitor->checkPasteboard();
    EXPECT_EQ(store->count(), 0);
}

TEST_F(MonitorTest, HistoryOffDoesNothingAtAll)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    store->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, old, old, QStringLiteral("old"), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, false, false, false, QStringLiteral("h-old")));
    saveSettings([](AppSettings& s) { s.enableHistory = false; });
    board.clearRecords();
    copy({plain(QStringLiteral("while off"))});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("old")}); // not even the sweep
    EXPECT_NE(monitor->lastChangeCount(), board.changeCount());
    EXPECT_TRUE(board.reads().isEmpty());

    // On again: the content that arrived meanwhile is recorded at the next poll.
    saveSettings([](AppSettings&) {});
    monitor->checkPasteboard();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("while off")});
}

TEST_F(MonitorTest, SensitiveCopiesFollowDetectionAndAction)
{
    const QString harmless = QStringLiteral("harmless words");
    const QString secret = QStringLiteral("password: hunter2hunter");
    const PasteboardRepresentation hint = rep(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    const std::optional<RunningApplication> keepass = app(QStringLiteral("KeePassXC"), QStringLiteral("keepassxc"));
    enum Outcome { dropped, storedFlagged, storedPlain };
    struct Case {
        const char* name;
        QList<PasteboardRepresentation> content;
        std::optional<RunningApplication> source;
        bool detection;
        SensitiveContentAction action;
        Outcome outcome;
    } cases[] = {
        {"marker, hide", {plain(harmless), hint}, std::nullopt, true, SensitiveContentAction::hide, storedFlagged},
        {"marker, don't copy", {plain(harmless), hint}, std::nullopt, true, SensitiveContentAction::dontCopy, dropped},
        {"marker, detection off", {plain(harmless), hint}, std::nullopt, false, SensitiveContentAction::dontCopy,
         storedFlagged},
        {"detector, hide", {plain(secret)}, std::nullopt, true, SensitiveContentAction::hide, storedFlagged},
        {"detector, don't copy", {plain(secret)}, std::nullopt, true, SensitiveContentAction::dontCopy, dropped},
        // The reader's own flag counts even with detection off, but nothing is dropped then.
        {"detector, detection off", {plain(secret)}, std::nullopt, false, SensitiveContentAction::dontCopy,
         storedFlagged},
        {"password manager", {plain(harmless)}, keepass, true, SensitiveContentAction::showFirstThree, storedFlagged},
        {"password manager, don't copy", {plain(harmless)}, keepass, true, SensitiveContentAction::dontCopy, dropped},
        {"harmless, don't copy", {plain(harmless)}, std::nullopt, true, SensitiveContentAction::dontCopy, storedPlain},
    };
    for (const Case& c : cases) {
        store->clearAll();
        saveSettings([&c](AppSettings& s) {
            s.sensitiveContentDetection = c.detection;
            s.sensitiveContentAction = c.action;
        });
        workspace.front = c.source;
        board.clearRecords();
        copy(c.content);
        if (c.outcome == dropped) {
            EXPECT_EQ(store->count(), 0) << c.name;
            EXPECT_EQ(rowCount(), 0) << c.name;
            continue;
        }
        ASSERT_EQ(store->count(), 1) << c.name;
        EXPECT_EQ(store->items().first().isSensitive, c.outcome == storedFlagged) << c.name;
    }

    // A marked copy that is to be dropped is not even read.
    saveSettings([](AppSettings& s) { s.sensitiveContentAction = SensitiveContentAction::dontCopy; });
    workspace.front.reset();
    board.clearRecords();
    copy({plain(harmless), hint});
    EXPECT_FALSE(board.reads().contains(QStringLiteral("text/plain")));
}

TEST_F(MonitorTest, SaveSwitchesAndTheFilesOfDroppedCopies)
{
    const QString folder = makeTempDir();
    const QString file = folder + QStringLiteral("/notes.txt");
    QFile(file).open(QIODevice::WriteOnly);
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();

    saveSettings([](AppSettings& s) { s.saveText = false; });
    copy({plain(QStringLiteral("plain"))});
    copy({rep(kRtf, "{\\rtf1 rich}"), plain(QStringLiteral("rich"))});
    EXPECT_EQ(store->count(), 0);
    copy({plain(QStringLiteral("https://example.org/page"))});
    ASSERT_EQ(store->count(), 1);
    EXPECT_EQ(store->items().first().type, ClipboardType::url);

    saveSettings([](AppSettings& s) { s.saveImages = false; });
    copy({rep(kPng, encoded(picture(), "PNG"))});
    copy({rep(kGif, kGifBytes), rep(kPng, encoded(picture(), "PNG"))});
    saveSettings([](AppSettings& s) {
        s.saveFiles = false;
        s.fileStorageMode = FileStorageMode::copyContents;
    });
    copy({rep(kUris, uri)});
    EXPECT_EQ(store->count(), 1);
    EXPECT_TRUE(entriesOf(FileStorage::imagesDirectory()).isEmpty());
    EXPECT_TRUE(entriesOf(FileStorage::filesDirectory()).isEmpty());

    // A private copy made for a copy that is then dropped (a file name that looks like a
    // password) is removed again, folders included.
    const QString folderCopy = folder + QStringLiteral("/Tr0ub4dor&3x");
    QDir().mkpath(folderCopy + QStringLiteral("/inner"));
    QFile(folderCopy + QStringLiteral("/inner/a.txt")).open(QIODevice::WriteOnly);
    saveSettings([](AppSettings& s) {
        s.fileStorageMode = FileStorageMode::copyContents;
        s.sensitiveContentAction = SensitiveContentAction::dontCopy;
    });
    copy({rep(kUris, QUrl::fromLocalFile(folderCopy).toEncoded())});
    EXPECT_EQ(store->count(), 1);
    EXPECT_TRUE(entriesOf(FileStorage::filesDirectory()).isEmpty());
    EXPECT_TRUE(QFile::exists(folderCopy + QStringLiteral("/inner/a.txt"))); // the user's own stays

    // Kept file copies stay; the copy is made off the main thread and the item comes when it is
    // done, before a text copied meanwhile.
    copy({rep(kUris, uri)});
    EXPECT_EQ(monitor->fileCopiesInProgress(), 1);
    copy({plain(QStringLiteral("copied while the file is copied"))});
    EXPECT_EQ(store->count(), 1);
    ASSERT_TRUE(waitUntil([&] { return store->count() == 3; }));
    EXPECT_EQ(texts().mid(0, 2), (QStringList{QStringLiteral("copied while the file is copied"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(monitor->fileCopiesInProgress(), 0);
    ASSERT_EQ(entriesOf(FileStorage::filesDirectory()).size(), 1);
    // In the history now: the media sweep goes by its row again.
    EXPECT_FALSE(FileStorage::isCopyInFlight(entriesOf(FileStorage::filesDirectory()).first()));
}

// A copy too large for a private copy stays a reference to the file's own place.
TEST_F(MonitorTest, AFolderAboveTheCopyLimitIsKeptAsAReference)
{
    const QString folder = makeTempDir(QStringLiteral("big")) + QStringLiteral("/videos");
    QDir().mkpath(folder);
    for (const char* name : {"/one.bin", "/two.bin"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(600, 'v'));
    }
    saveSettings([](AppSettings& s) { s.fileStorageMode = FileStorageMode::copyContents; });
    monitor->setFileCopyLimits(1000, 100);
    ScopedLogCapture capture;
    copy({rep(kUris, QUrl::fromLocalFile(folder).toEncoded())});
    ASSERT_TRUE(waitUntil([&] { return store->count() == 1; }));
    EXPECT_EQ(store->items().first().filePath, folder);
    EXPECT_EQ(store->items().first().contentHash, EncryptionService::shared().keyedContentHash(folder));
    EXPECT_TRUE(entriesOf(FileStorage::filesDirectory()).isEmpty());
    EXPECT_EQ(capture.logged().filter(QStringLiteral("larger than")).size(), 1);
    EXPECT_FALSE(capture.logged().join(QLatin1Char(' ')).contains(QStringLiteral("videos"))); // no file names in the log
}

// A private copy that cannot be made (its folder gone, a file in its place) leaves the copy as a
// reference to the file itself, logged each time and told once until a copy works again.
TEST_F(MonitorTest, AFileCopyThatCannotBeMadeIsLoggedAndToldOnce)
{
    const QString folder = makeTempDir(QStringLiteral("own"));
    const QString report = writeFile(folder + QStringLiteral("/report 2025 – Zürich.txt"), "contents");
    const QString notes = writeFile(folder + QStringLiteral("/заметки.txt"), "notes");
    saveSettings([](AppSettings& s) { s.fileStorageMode = FileStorageMode::copyContents; });
    const QString files = FileStorage::filesDirectory();
    ASSERT_TRUE(QDir(files).removeRecursively());
    writeFile(files, "not a folder");
    ScopedNoticeCapture notices;
    ScopedLogCapture log;

    for (const QString& path : {report, notes}) {
        copy({rep(kUris, QUrl::fromLocalFile(path).toEncoded())});
        ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0; }));
        EXPECT_EQ(store->items().first().filePath, path);
    }
    EXPECT_EQ(log.logged().filter(QStringLiteral("Cannot copy a copied file")).size(), 2);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("Not a directory")));
    EXPECT_FALSE(log.logged().join(QLatin1Char(' ')).contains(QStringLiteral("Zürich"))); // no file names

    // Once copies work again, a later failure is told again.
    ASSERT_TRUE(QFile::remove(files));
    copy({rep(kUris, QUrl::fromLocalFile(report).toEncoded())});
    ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0; }));
    EXPECT_NE(store->items().first().filePath, report);
    ASSERT_TRUE(QDir(FileStorage::filesDirectory()).removeRecursively());
    writeFile(FileStorage::filesDirectory(), "not a folder");
    copy({rep(kUris, QUrl::fromLocalFile(notes).toEncoded())});
    ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0; }));
    EXPECT_EQ(notices.count(), 2);
}

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims another size (its CRC made to match).
QByteArray pngClaiming(QSize size)
{
    QByteArray png = encoded(picture(), "PNG");
    const qsizetype ihdr = png.indexOf("IHDR");
    qToBigEndian<quint32>(static_cast<quint32>(size.width()), png.data() + ihdr + 4);
    qToBigEndian<quint32>(static_cast<quint32>(size.height()), png.data() + ihdr + 8);
    qToBigEndian<quint32>(crc32(png.mid(ihdr, 4 + 13)), png.data() + ihdr + 4 + 13);
    return png;
}

} // namespace

// The largest picture kept, an 8K by 8K PNG: decoded, hashed and saved off the main thread, once,
// and a text copied meanwhile is listed above it, not below.
TEST_F(MonitorTest, ALargePictureIsFinishedOffTheMainThreadInItsPlace)
{
    QByteArray png;
    {
        QImage large(8192, 8192, QImage::Format_RGB32);
        large.fill(QColor(30, 60, 90));
        QPainter(&large).fillRect(QRect(700, 900, 5000, 3000), QColor(250, 200, 0));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(80); // quick to write; the test is about reading it
        ASSERT_TRUE(writer.write(large));
    }
    // This is about where and in what order, not the bound: a crowded test machine must not
    // refuse it (the bound has tests of its own).
    PictureContent::setDecodeMillisecondsForTesting(120'000);
    const auto defaultBound = qScopeGuard([] { PictureContent::setDecodeMillisecondsForTesting(0); });
    std::atomic<int> pictureHashes{0};
    std::atomic<bool> hashedOnMainThread{false};
    QThread* const mainThread = QThread::currentThread();
    monitor = std::make_unique<ClipboardMonitor>(*store, board, workspace, ClipboardReader([&](const QByteArray& bytes) {
        if (bytes.startsWith("RGBA8888")) {
            ++pictureHashes;
            hashedOnMainThread = hashedOnMainThread || QThread::currentThread() == mainThread;
        }
        return EncryptionService::shared().keyedContentHash(bytes);
    }));

    board.simulateCopy({rep(kPng, png)});
    monitor->checkPasteboard();
    EXPECT_EQ(monitor->picturesInProgress(), 1);
    const QString after = QStringLiteral("Заметка “после” картинки 🖼 图片之后");
    board.simulateCopy({plain(after)});
    monitor->checkPasteboard();
    EXPECT_EQ(store->count(), 0) << "the text waits for the picture copied before it";
    EXPECT_EQ(monitor->capturesInProgress(), 2);

    ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0; }, std::chrono::seconds(120)));
    ASSERT_EQ(store->count(), 2);
    EXPECT_EQ(store->items().at(0).text, after);
    const ClipboardItem picture = store->items().at(1);
    ASSERT_EQ(picture.type, ClipboardType::image);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(pictureHashes.load(), 1);
    EXPECT_FALSE(hashedOnMainThread.load());
    EXPECT_EQ(readFile(*picture.imagePath), png) << "a PNG is kept as it came";
    EXPECT_EQ(entriesOf(FileStorage::imagesDirectory()).size(), 1);
    EXPECT_LE(FileStorage::imageCacheTotalCost(), 150 * 1024 * 1024);
}

// A long text (a log pasted out of a terminal) is checked, hashed and sealed on a worker; the copy
// made after it waits for it, and the rules of its poll still apply.
TEST_F(MonitorTest, ALongTextIsFinishedOffTheMainThreadInItsPlace)
{
    QString log;
    for (int n = 0; log.size() < ClipboardReader::largeTextLength + 1000; ++n)
        log += QStringLiteral("2026-12-17 21:%1 INFO Обработано %2 записей — 同步完成 “ok” 👍🏽\n").arg(n % 60).arg(n);
    std::atomic<bool> hashedOnMainThread{false};
    QThread* const mainThread = QThread::currentThread();
    monitor = std::make_unique<ClipboardMonitor>(*store, board, workspace, ClipboardReader([&](const QByteArray& bytes) {
        if (bytes.size() > ClipboardReader::largeTextLength)
            hashedOnMainThread = hashedOnMainThread || QThread::currentThread() == mainThread;
        return EncryptionService::shared().keyedContentHash(bytes);
    }));
    const QString after = QStringLiteral("Короткая заметка после лога");
    struct Case {
        const char* name;
        QString text;
        SensitiveContentAction action;
        bool kept;
    };
    const Case cases[] = {
        {"a long log", log, SensitiveContentAction::hide, true},
        {"a long secret, don't copy", QStringLiteral("password: hunter2hunter\n") + log, SensitiveContentAction::dontCopy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->clearAll();
        saveSettings([&c](AppSettings& s) { s.sensitiveContentAction = c.action; });
        board.simulateCopy({plain(c.text)});
        monitor->checkPasteboard();
        board.simulateCopy({plain(after)});
        monitor->checkPasteboard();
        EXPECT_EQ(store->count(), 0) << "the short text waits for the long one copied before it";
        EXPECT_EQ(monitor->capturesInProgress(), 2);
        // The long row is written by the store's worker; the short copy waits for it too.
        ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0 && !store->isWritingRow(); }));
        EXPECT_EQ(texts().first(), after);
        ASSERT_EQ(store->count(), c.kept ? 2 : 1);
        EXPECT_EQ(rowCount(), store->count());
        if (!c.kept)
            continue;
        const ClipboardItem& long_ = store->items().at(1);
        EXPECT_EQ(long_.text, c.text);
        ASSERT_TRUE(long_.contentHash);
        EXPECT_EQ(long_.contentHash->toString(), EncryptionService::shared().keyedContentHash(c.text.toUtf8()).value());
        // Its row holds the text sealed, as any other.
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(manager.db(), "SELECT text_content FROM clipboard_items WHERE id = ?", -1, &statement, nullptr);
        const QByteArray id = long_.idString().toUtf8();
        sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        EXPECT_FALSE(stored.contains(QStringLiteral("Обработано")));
        EXPECT_EQ(EncryptionService::shared().decrypt(stored), c.text);
    }
    EXPECT_FALSE(hashedOnMainThread.load());

    // The same long text again merges into its item.
    board.simulateCopy({plain(log)});
    monitor->checkPasteboard();
    ASSERT_TRUE(waitUntil([&] { return monitor->capturesInProgress() == 0 && !store->isWritingRow(); }));
    EXPECT_EQ(store->count(), 2);
    EXPECT_EQ(store->items().first().text, log);
    EXPECT_EQ(rowCount(), 2);
}

// A header past the bound is refused on its own, with a log line: nothing is decoded or written.
TEST_F(MonitorTest, APictureLargerThanTheBoundIsRefusedFromItsHeader)
{
    ScopedLogCapture log;
    for (const QSize claimed : {QSize(8193, 8192), QSize(100'000, 1'000)}) {
        board.simulateCopy({rep(kPng, pngClaiming(claimed))});
        monitor->checkPasteboard();
        EXPECT_EQ(monitor->picturesInProgress(), 0);
    }
    EXPECT_EQ(store->count(), 0);
    EXPECT_TRUE(entriesOf(FileStorage::imagesDirectory()).isEmpty());
    const QStringList refused = log.logged().filter(QStringLiteral("is not stored"));
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused.first().contains(QStringLiteral("8193 × 8192")));
    // At the bound it is kept.
    copy({rep(kPng, encoded(picture(3), "PNG"))});
    EXPECT_EQ(store->count(), 1);
}

// A picture whose decoding passes the bound holds the copies after it no longer than that.
TEST_F(MonitorTest, ACopyAfterAPictureThatDecodesTooLongWaitsOnlyForTheBound)
{
    constexpr int bound = 300;
    PictureContent::setDecodeMillisecondsForTesting(bound);
    ScopedLogCapture log;
    board.simulateCopy({rep(kPng, jpegWithScans({2048, 2048}, 20000))});
    monitor->checkPasteboard();
    const QString after = QStringLiteral("«Текст» после 📋 图片");
    board.simulateCopy({plain(after)});
    monitor->checkPasteboard();
    QElapsedTimer clock;
    clock.start();
    const bool listed = waitUntil([&] { return store->count() == 1; }, std::chrono::seconds(10));
    const qint64 elapsed = clock.elapsed();
    PictureContent::setDecodeMillisecondsForTesting(0);
    ASSERT_TRUE(listed);
    EXPECT_LT(elapsed, 10 * bound) << "about 100 s without the bound";
    EXPECT_EQ(texts(), QStringList{after});
    EXPECT_EQ(log.logged().filter(QStringLiteral("to decode; it is not stored")).size(), 1);
    EXPECT_TRUE(entriesOf(FileStorage::imagesDirectory()).isEmpty());
}

TEST_F(MonitorTest, TheSamePictureTwiceMergesAndLeavesOneFile)
{
    const QImage image = picture(7);
    copy({rep(kPng, encoded(image, "PNG"))});
    copy({plain(QStringLiteral("between"))});
    copy({rep(kTiff, encoded(image, "TIFF"))});
    ASSERT_EQ(store->count(), 2);
    const ClipboardItem& top = store->items().first();
    EXPECT_EQ(top.type, ClipboardType::image);
    EXPECT_EQ(entriesOf(FileStorage::imagesDirectory()), QStringList{QFileInfo(*top.imagePath).fileName()});
    EXPECT_EQ(rowCount(), 2);

    copy({rep(kGif, kGifBytes), rep(kPng, encoded(image, "PNG"))});
    copy({rep(kGif, kGifBytes), rep(kPng, encoded(image, "PNG"))});
    EXPECT_EQ(store->count(), 3);
    EXPECT_EQ(entriesOf(FileStorage::imagesDirectory()).size(), 2);

    // Repeated text merges too; the row is updated, not duplicated.
    copy({plain(QStringLiteral("between"))});
    EXPECT_EQ(texts().first(), QStringLiteral("between"));
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(MonitorTest, ThePastesBracketHidesTheProgramsOwnWrite)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(Notifications::willWriteToPasteboard);
    EXPECT_TRUE(monitor->isWritingToPasteboard());
    // Another application's copy in the bracket is lost; nothing is even read.
    board.simulateCopy({plain(QStringLiteral("during paste"))});
    board.clearRecords();
    monitor->checkPasteboard();
    board.setString(QStringLiteral("our own write"));
    monitor->checkPasteboard();
    EXPECT_TRUE(board.reads().isEmpty());
    center.post(Notifications::didWriteToPasteboard);
    EXPECT_FALSE(monitor->isWritingToPasteboard());
    EXPECT_EQ(monitor->lastChangeCount(), board.changeCount());
    monitor->checkPasteboard();
    EXPECT_EQ(store->count(), 0);

    copy({plain(QStringLiteral("after"))});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("after")});

    // The observers go with the monitor.
    monitor.reset();
    center.post(Notifications::willWriteToPasteboard);
    center.post(Notifications::didWriteToPasteboard);
}

TEST_F(MonitorTest, HistoryLimitTrimsAfterTheAdd)
{
    saveSettings([](AppSettings& s) { s.historyLimit = 3; });
    for (const char* text : {"one", "two", "three", "four"})
        copy({plain(QString::fromLatin1(text))});
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("four"), QStringLiteral("three"), QStringLiteral("two")}));
    EXPECT_EQ(rowCount(), 3);

    saveSettings([](AppSettings& s) { s.historyLimit = 0; });
    for (const char* text : {"five", "six"})
        copy({plain(QString::fromLatin1(text))});
    EXPECT_EQ(store->count(), 5);
}

TEST_F(MonitorTest, AnOwnerThatDeliversNothingCostsOnlyItsOwnCopy)
{
    // Declared but never delivered, as when the owner stops answering.
    copy({}, {QStringLiteral("text/plain"), kPng});
    EXPECT_EQ(store->count(), 0);
    EXPECT_EQ(monitor->lastChangeCount(), board.changeCount());
    copy({plain(QStringLiteral("next copy"))});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("next copy")});
    // The owner going away is a change with nothing in it.
    board.simulateOwnerExit();
    monitor->checkPasteboard();
    EXPECT_EQ(store->count(), 1);
}

// Something happens while the monitor reads, as on the system clipboard, whose reads keep the
// program's events (this monitor's own ticks among them) flowing.
class BusyPasteboard : public MemoryPasteboard {
public:
    std::optional<QByteArray> data(const QString& type) const override
    {
        if (const auto hook = std::exchange(duringRead, nullptr))
            hook();
        return MemoryPasteboard::data(type);
    }
    mutable std::function<void()> duringRead;
};

TEST_F(MonitorTest, ACopyReplacedWhileItIsReadGivesWayToTheNewerOne)
{
    BusyPasteboard busy;
    ClipboardMonitor busyMonitor(*store, busy, workspace, ClipboardReader());
    busy.simulateCopy({plain(QStringLiteral("first"))});
    busy.duringRead = [&] {
        busy.simulateCopy({plain(QStringLiteral("second"))});
        busyMonitor.checkPasteboard(); // a tick among the events handled meanwhile: it waits
    };
    busyMonitor.checkPasteboard();
    EXPECT_EQ(store->count(), 0);
    EXPECT_NE(busyMonitor.lastChangeCount(), busy.changeCount());
    busyMonitor.checkPasteboard();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("second")});

    // Our own paste during a read: nothing of that tick is recorded, and the paste never is.
    busy.simulateCopy({plain(QStringLiteral("third"))});
    busy.duringRead = [&] {
        NotificationCenter::defaultCenter().post(Notifications::willWriteToPasteboard);
        busy.setString(QStringLiteral("pasted"));
        NotificationCenter::defaultCenter().post(Notifications::didWriteToPasteboard);
    };
    busyMonitor.checkPasteboard();
    busyMonitor.checkPasteboard();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("second")});
}

TEST_F(MonitorTest, TimerPollsTwiceASecond)
{
    EXPECT_FALSE(monitor->isRunning());
    monitor->start();
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    QElapsedTimer clock;
    clock.start();
    board.simulateCopy({plain(QStringLiteral("polled"))});
    ASSERT_TRUE(waitUntil([this] { return store->count() == 1; }, std::chrono::seconds(2)));
    EXPECT_LT(clock.elapsed(), 1000);
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    board.simulateCopy({plain(QStringLiteral("not polled"))});
    EXPECT_FALSE(waitUntil([this] { return store->count() == 2; }, std::chrono::milliseconds(800)));
}

TEST_F(MonitorTest, OnTheSystemClipboardTheTimerSleepsWhileNothingIsNew)
{
    // Offscreen, the system clipboard is the process's own; a write that is not bracketed
    // counts as another application's copy.
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardMonitor system(*store, QtPasteboard::shared(), workspace, ClipboardReader());
    system.start();
    EXPECT_TRUE(system.isRunning());
    EXPECT_FALSE(system.isPolling());

    QElapsedTimer clock;
    clock.start();
    clipboard->setText(QStringLiteral("woken by the change"));
    EXPECT_TRUE(system.isPolling());
    ASSERT_TRUE(waitUntil([this] { return store->count() == 1; }, std::chrono::seconds(2)));
    EXPECT_LT(clock.elapsed(), 1000); // a poll of the half-second grid, not the idle wait
    EXPECT_TRUE(waitUntil([&] { return !system.isPolling(); }, std::chrono::seconds(2)));

    // A change that cannot be taken in yet (history off) keeps the polls going.
    saveSettings([](AppSettings& s) { s.enableHistory = false; });
    clipboard->setText(QStringLiteral("waits for history"));
    EXPECT_FALSE(waitUntil([&] { return !system.isPolling(); }, std::chrono::milliseconds(1200)));
    saveSettings([](AppSettings&) {});
    ASSERT_TRUE(waitUntil([this] { return store->count() == 2; }, std::chrono::seconds(2)));
    EXPECT_TRUE(waitUntil([&] { return !system.isPolling(); }, std::chrono::seconds(2)));

    // The paste bracket: its write wakes the timer, the did-write lets it sleep again.
    NotificationCenter::defaultCenter().post(Notifications::willWriteToPasteboard);
    QtPasteboard::shared().setString(QStringLiteral("pasted by us"));
    EXPECT_TRUE(system.isPolling());
    NotificationCenter::defaultCenter().post(Notifications::didWriteToPasteboard);
    EXPECT_TRUE(waitUntil([&] { return !system.isPolling(); }, std::chrono::seconds(2)));
    EXPECT_EQ(store->count(), 2);

    system.stop();
    clipboard->setText(QStringLiteral("after stop"));
    EXPECT_FALSE(system.isRunning());
    EXPECT_FALSE(system.isPolling());
}

// Copies made through the monitor's tick while a removal is written are listed at once, whatever
// started the removal and whatever the sweep settings are; once the write is over, the database
// holds what the list shows.
TEST_F(MonitorTest, CopiesDuringARemovalsWriteAreListedAtOnce)
{
    enum class Start { clearAll, retention, lowerLimit };
    struct Case {
        const char* name;
        Start start;
        AutoDeleteHistory retention;
        std::int64_t limit;
        QStringList left; // of the old history, once the write is over
    };
    const QList<Case> cases{
        {"clear all", Start::clearAll, AutoDeleteHistory::sevenDays, 500, {}},
        {"clear all, no sweeps", Start::clearAll, AutoDeleteHistory::never, 0, {}},
        {"retention", Start::retention, AutoDeleteHistory::oneDay, 500, {QStringLiteral("fresh")}},
        {"lowered limit", Start::lowerLimit, AutoDeleteHistory::never, 4, {QStringLiteral("fresh")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->waitForRemoval();
        store->clearAll();
        store->waitForRemoval();
        store->setBackgroundRemovalThreshold(1);
        saveSettings([&](AppSettings& s) {
            s.autoDeleteHistory = c.retention;
            s.historyLimit = c.limit;
        });
        // Eight items two days old, then one made now.
        const QDateTime now = QDateTime::currentDateTime();
        QList<ClipboardItem> old;
        for (int n = 0; n < 9; ++n) {
            const QString text = n == 8 ? QStringLiteral("fresh") : QStringLiteral("old %1").arg(n);
            const QDateTime at = n == 8 ? now.addSecs(-60) : now.addDays(-2).addSecs(n);
            old.prepend(ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt,
                                      std::nullopt, QStringLiteral("Editor"), std::nullopt, false, false, false,
                                      ContentHasher::hash(text)));
        }
        ClipboardRepository(manager.db()).insertAll(old);
        store->reloadFromDatabase();
        ASSERT_EQ(store->count(), 9);

        WriteLock lock(sqlite3_db_filename(manager.db(), "main"));
        QStringList copies{QStringLiteral("“first” — Ελλάς"), QStringLiteral("второй 東京 🎉"),
                           QStringLiteral("مرحبا third")};
        if (c.start == Start::clearAll)
            store->clearAll();
        else
            copy({plain(copies.takeFirst())}); // its tick's sweep, or the limit after it, starts the removal
        ASSERT_TRUE(store->isWritingRemoval());
        for (const QString& text : std::as_const(copies)) {
            copy({plain(text)});
            EXPECT_EQ(texts().value(0), text) << "listed at once";
            EXPECT_TRUE(store->isWritingRemoval());
        }

        lock.release();
        store->waitForRemoval();
        QStringList expected{QStringLiteral("مرحبا third"), QStringLiteral("второй 東京 🎉"),
                             QStringLiteral("“first” — Ελλάς")};
        expected << c.left;
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(rowCount(), store->count());
        EXPECT_EQ(store->pendingItemCount(), 0);
    }
}

namespace {

// A month of history the user keeps whole: no limit, never deleted.
void keepEverything(AppSettings& s)
{
    s.historyLimit = 0;
    s.autoDeleteHistory = AutoDeleteHistory::never;
    s.theme = AppTheme::dark;
}

constexpr int kKeptHistory = 3000;

void fillMonthOldHistory(ClipboardStore& store, sqlite3* db)
{
    const QDateTime monthAgo = QDateTime::currentDateTimeUtc().addDays(-30);
    const QStringList texts{QStringLiteral("“quoted” note"), QStringLiteral("Привет"), QStringLiteral("中文 🙂"),
                            QStringLiteral("مرحبا")};
    QList<ClipboardItem> items;
    items.reserve(kKeptHistory);
    for (int n = 0; n < kKeptHistory; ++n) {
        const QString text = texts.at(n % texts.size()) + QStringLiteral(" %1").arg(n);
        const QDateTime at = monthAgo.addSecs(n);
        items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, at, at, text, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, false, false, false,
                                   EncryptionService::shared().keyedContentHash(text)));
    }
    ClipboardRepository(db).insertAll(items);
    store.reloadFromDatabase();
}

const char* const kUnreadableSettingsVariable = "PASTRELO_TEST_UNREADABLE_SETTINGS";

} // namespace

// One bad byte in the stored settings record, at several places, and a copy after each: with no
// limit and no retention chosen, every item of a month-old history stays, listed and stored.
TEST_F(MonitorTest, ADamagedSettingsRecordDeletesNoItem)
{
    saveSettings(keepEverything);
    fillMonthOldHistory(*store, manager.db());
    ASSERT_EQ(store->count(), kKeptHistory);
    const QString path = UserDefaults::standard().filePath();
    const QByteArray whole = readFile(path);
    const qsizetype from = whole.indexOf("\"data\":\"") + 8;
    const qsizetype length = whole.indexOf('"', from) - from;
    ASSERT_GT(length, 500);

    int expected = kKeptHistory;
    for (const qsizetype at : {qsizetype(0), qsizetype(5), qsizetype(130), qsizetype(257), length / 2, length - 3}) {
        for (const char bad : {'!', '\xff', '"'}) {
            QByteArray damaged = whole;
            damaged[from + at] = bad;
            writeFile(path, damaged);
            UserDefaults::resetStandard(path);
            copy({plain(QStringLiteral("копия %1 %2 ✓").arg(at).arg(int(uchar(bad))))});
            ++expected;
            ASSERT_EQ(store->count(), expected) << "byte " << at << " set to " << int(uchar(bad));
            ASSERT_EQ(rowCount(), expected);
        }
    }
}

// The settings file belongs to another user (as after a copy made with sudo). As root no file
// is out of reach, so the reading process then runs as "nobody" (setpriv): the test binary again,
// on this one test, given the unreadable file. Without root the file is made unreadable instead.
TEST_F(MonitorTest, AnUnreadableSettingsFileDeletesNoItem)
{
    const QByteArray given = qgetenv(kUnreadableSettingsVariable);
    if (!given.isEmpty() || ::getuid() != 0) {
        QString path = QString::fromLocal8Bit(given);
        if (path.isEmpty()) {
            saveSettings(keepEverything);
            path = UserDefaults::standard().filePath();
            ASSERT_TRUE(QFile::setPermissions(path, {}));
        }
        fillMonthOldHistory(*store, manager.db());
        ScopedNoticeCapture notices;
        UserDefaults::resetStandard(path);
        ASSERT_TRUE(UserDefaults::standard().isUnreadable()) << "the file must be out of this process's reach";
        copy({plain(QStringLiteral("после ✓"))});
        EXPECT_EQ(store->count(), kKeptHistory + 1);
        EXPECT_EQ(rowCount(), kKeptHistory + 1);
        bool told = false;
        for (const UserNotice::Notice& notice : notices.notices())
            told = told || notice.message.contains(QStringLiteral("Nothing was deleted"));
        EXPECT_TRUE(told);
        return;
    }

    // Root: a folder others may enter, the settings in it readable by root only.
    QTemporaryDir shared(QStringLiteral("/tmp/pastrelo-other-user-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    const QString path = shared.path() + QStringLiteral("/defaults.json");
    saveSettings(keepEverything);
    writeFile(path, readFile(UserDefaults::standard().filePath()));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kUnreadableSettingsVariable), path);
    environment.insert(QStringLiteral("PASTRELO_TEST_TMP"), QStringLiteral("/tmp"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // root's bus is not nobody's
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=MonitorTest.AnUnreadableSettingsFileDeletesNoItem")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
