// The history when its file, the disk or the settings file fails: a real database file in a
// temporary folder, real encryption, SQLite's own failures (max_page_count gives a real
// SQLITE_FULL), a file-size limit for media files, and the Secret Service played by a fake.
#include "CaptureTestSupport.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/DatabaseStartup.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/FakeSecretStore.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using State = SecretStore::State;

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'750'000'000 + seconds, QTimeZone::utc());
}

ClipboardItem textItem(EncryptionService& encryption, qint64 time, const QString& text)
{
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, at(time), at(time), text, std::nullopt,
                         std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false,
                         false, encryption.keyedContentHash(text));
}

// Long enough to need pages of its own: no insert of it fits in the room left in a page.
QString longText(int n)
{
    return QStringLiteral("copy %1 ").arg(n).repeated(900);
}

qint64 scalar(sqlite3* db, const QByteArray& sql)
{
    Statement statement(db, sql.constData());
    return statement.step() == Statement::Step::row ? statement.columnInt64(0) : -1;
}

QStringList rowIds(sqlite3* db)
{
    QStringList ids;
    Statement statement(db, "SELECT id FROM clipboard_items ORDER BY rowid;");
    while (statement.step() == Statement::Step::row)
        ids << statement.columnText(0);
    return ids;
}

// No page may be added: the next insert that needs one fails with SQLITE_FULL.
void fill(sqlite3* db)
{
    const QByteArray pages = QByteArray::number(scalar(db, "PRAGMA page_count;"));
    ASSERT_EQ(scalar(db, "PRAGMA max_page_count = " + pages + ";"), pages.toLongLong());
}

void makeRoom(sqlite3* db)
{
    ASSERT_GT(scalar(db, "PRAGMA max_page_count = 1000000;"), 1000);
}

class HistoryFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        FileStorage::resetForTesting();
        manager.open();
        DatabaseMigration::migrate(manager.db());
    }

    void launch(std::chrono::milliseconds retry = std::chrono::milliseconds(20))
    {
        store.reset();
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db(), &encryption));
        store->setKeyRetryInterval(retry);
        store->setSweepRetryDelay(retry);
        tester = std::make_unique<QAbstractItemModelTester>(store->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QStringList listedIds() const
    {
        QStringList ids;
        for (const ClipboardItem& listed : store->items())
            ids << listed.idString();
        return ids;
    }

    QString folder = makeTempDir(QStringLiteral("history"));
    DatabaseManager manager{[this] { return folder; }};
    QString defaultsPath = makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json");
    UserDefaults defaults{defaultsPath};
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    EncryptionService encryption{secrets, &defaults};
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(HistoryFailureTest, CopiesMadeWhileTheDiskIsFullAreAllSavedOnceThereIsRoomNoneTwice)
{
    launch();
    const ClipboardItem stored = textItem(encryption, 1, QStringLiteral("stored before"));
    store->add(stored);
    ScopedNoticeCapture notices;
    ScopedLogCapture log;

    fill(manager.db());
    QList<ClipboardItem> copies;
    for (int n = 0; n < 5; ++n) {
        copies.append(textItem(encryption, 10 + n, longText(n)));
        store->add(copies.last());
    }
    EXPECT_EQ(store->count(), 6); // nothing left the list
    EXPECT_EQ(store->pendingItemCount(), 5);
    EXPECT_EQ(rowIds(manager.db()), QStringList{stored.idString()});
    // Told once for the episode: the file and the cause, never a text.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("the disk is full")));
    EXPECT_TRUE(notices.notices().first().message.contains(manager.databasePath()));
    const QStringList told = log.logged().filter(QStringLiteral("Cannot save the clipboard history"));
    ASSERT_EQ(told.size(), 1) << log.logged().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.first().contains(manager.databasePath()) && told.first().contains(QStringLiteral("the disk is full")));
    for (const QString& line : log.logged() + log.printed())
        EXPECT_FALSE(line.contains(QStringLiteral("copy "))) << line.toStdString();
    // Rounds that fail again tell nothing new.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(store->pendingItemCount(), 5);

    makeRoom(manager.db());
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    QStringList expected{stored.idString()};
    for (const ClipboardItem& copy : std::as_const(copies))
        expected << copy.idString(); // oldest first, as they were copied, each once
    EXPECT_EQ(rowIds(manager.db()), expected);
    EXPECT_EQ(store->items(), ClipboardRepository(manager.db(), &encryption).fetchAll());
    EXPECT_EQ(log.logged().filter(QStringLiteral("[Database] Saving the clipboard history to")).size(), 1);

    // A second episode is told again. Its copy goes in with the next copy once there is room.
    store->setKeyRetryInterval(std::chrono::hours(1));
    fill(manager.db());
    const ClipboardItem second = textItem(encryption, 30, longText(30));
    store->add(second);
    EXPECT_EQ(notices.count(), 2);
    makeRoom(manager.db());
    const ClipboardItem third = textItem(encryption, 31, QStringLiteral("with room again"));
    store->add(third);
    EXPECT_EQ(store->pendingItemCount(), 0);
    EXPECT_EQ(rowIds(manager.db()).mid(6), (QStringList{second.idString(), third.idString()}));
    EXPECT_EQ(notices.count(), 2);

    // A history restarted on the file holds every copy.
    launch();
    EXPECT_EQ(store->count(), 8);
}

// Another program holds a write transaction on the file (a database browser, a backup): nothing
// the user does waits for it. Copies and stars wait in the queue, are told only once the lock
// lasts, and go in when it goes, each once, oldest first.
TEST_F(HistoryFailureTest, ALockHeldByAnotherProgramHoldsNothingUpAndEveryChangeGoesInOnceItGoes)
{
    launch(std::chrono::milliseconds(50));
    store->setClock([] { return at(1000); });
    store->writeFailures().setBusyGrace(std::chrono::milliseconds(1000));
    const ClipboardItem stored = textItem(encryption, 1, QStringLiteral("«stored» before the lock"));
    const ClipboardItem old = textItem(encryption, -100'000, QStringLiteral("old enough to be swept"));
    store->add(old);
    store->add(stored);
    ScopedNoticeCapture notices;
    ScopedLogCapture log;

    OtherProgramLock lock(manager.databasePath());
    ASSERT_TRUE(lock.isHeld());
    qint64 longest = 0;
    const auto timed = [&longest](const std::function<void()>& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        longest = std::max(longest, timer.elapsed());
    };
    QList<ClipboardItem> copies;
    for (const QString& text : {QStringLiteral("Привет, как дела?"), QStringLiteral("剪贴板的历史"),
                                QStringLiteral("“quoted” 👍🏽 text"), QStringLiteral("مرحبا بالعالم")}) {
        copies.append(textItem(encryption, 10 + copies.size(), text));
        timed([&] { store->add(copies.last()); });
    }
    timed([&] { store->toggleFavorite(stored.id); });
    timed([&] { store->toggleFavorite(copies.at(1).id); });
    timed([&] { store->enforceRetention(24); });
    // The old five-second wait of each write would show here; the machine is shared, hence the margin.
    EXPECT_LT(longest, 250);
    EXPECT_EQ(store->pendingItemCount(), 5); // the copies, and the starred item's row
    // The sweep's delete met the lock too: nothing left the list, as a restart would show it, and
    // it is told with the copies, in the same words, once the lock lasts.
    EXPECT_TRUE(store->item(old.id));
    EXPECT_EQ(notices.count(), 0);

    ASSERT_TRUE(waitUntil([&] { return notices.count() == 1; }));
    EXPECT_EQ(notices.notices().last().title, QStringLiteral("Clipboard history not saved"));
    EXPECT_TRUE(notices.notices().last().message.contains(QStringLiteral("the history file is in use by another program")));
    EXPECT_FALSE(notices.notices().last().message.contains(QStringLiteral("failed")));
    store->enforceRetention(24); // tried again, still under the lock: told no more
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(log.logged().filter(QStringLiteral("Cannot save the clipboard history")).size(), 1);
    // Quitting now would say why the copies are left.
    store->writePendingNow();
    EXPECT_EQ(store->pendingItemCount(), 5);
    EXPECT_EQ(store->writeFailures().cause(), QStringLiteral("the history file is in use by another program"));

    lock.release();
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    QStringList expected{old.idString(), stored.idString()};
    for (const ClipboardItem& copy : std::as_const(copies))
        expected << copy.idString();
    EXPECT_EQ(rowIds(manager.db()), expected);
    EXPECT_EQ(ClipboardRepository(manager.db(), &encryption).fetchAll(), store->items());
    EXPECT_TRUE(store->item(stored.id)->isFavorite);
    EXPECT_TRUE(store->item(copies.at(1).id)->isFavorite);
    // The next sweep takes the old item, and with it the episode is over.
    EXPECT_TRUE(waitUntil([&] {
        store->enforceRetention(24);
        return !rowIds(manager.db()).contains(old.idString());
    }));
    EXPECT_FALSE(store->item(old.id));
    EXPECT_EQ(log.logged().filter(QStringLiteral("Saving the clipboard history to")).size(), 1);
}

// A picture whose file cannot be written stays in the history with its pixels; its file and then
// its row follow once writing works. Meanwhile it is the last thing the limit takes.
TEST_F(HistoryFailureTest, APictureWhoseFileCannotBeWrittenIsKeptAndSavedWithItsFile)
{
    launch(std::chrono::hours(1));
    const ClipboardItem oldest = textItem(encryption, 1, QStringLiteral("oldest"));
    store->add(oldest);
    ScopedNoticeCapture notices;

    QImage noise(400, 400, QImage::Format_RGB32);
    QRandomGenerator generator(7);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, generator.generate());
    }
    std::optional<QString> imagePath;
    std::optional<ClipboardItem> picture;
    std::optional<ClipboardItem> newer;
    {
        // Room for the database's small writes, none for a picture of about 640 KB.
        ScopedFileSizeLimit limit(256 * 1024);
        imagePath = FileStorage::saveImage(noise);
        ASSERT_TRUE(imagePath);
        EXPECT_FALSE(QFile::exists(*imagePath));
        EXPECT_TRUE(FileStorage::isHeld(*imagePath));
        EXPECT_EQ(FileStorage::loadImage(*imagePath), noise); // the card still shows it
        picture = ClipboardItem(QUuid::createUuid(), ClipboardType::image, at(2), at(2), std::nullopt, imagePath,
                                std::nullopt, std::nullopt, std::nullopt, false, false, false,
                                encryption.keyedContentHash(encoded(noise, "PNG")));
        store->add(*picture);
        EXPECT_EQ(store->pendingItemCount(), 1);
        ASSERT_EQ(notices.count(), 1);
        EXPECT_TRUE(notices.notices().first().message.contains(*imagePath));

        // Later copies are written past it: it now sits below stored items.
        newer = textItem(encryption, 3, QStringLiteral("newer"));
        store->add(*newer);
        store->add(textItem(encryption, 4, QStringLiteral("newest")));
        EXPECT_EQ(rowIds(manager.db()).size(), 3);
        EXPECT_EQ(store->pendingItemCount(), 1);

        store->enforceLimit(2);
        EXPECT_EQ(listedIds().size(), 2);
        EXPECT_TRUE(listedIds().contains(picture->idString()));
        EXPECT_FALSE(listedIds().contains(oldest.idString()));
        EXPECT_FALSE(listedIds().contains(newer->idString()));
        EXPECT_EQ(notices.count(), 1);
    }
    store->retryLockedItems();
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    EXPECT_FALSE(FileStorage::isHeld(*imagePath));
    EXPECT_EQ(QImage(*imagePath), noise);
    EXPECT_EQ(modeOf(*imagePath), 0600);
    EXPECT_TRUE(rowIds(manager.db()).contains(picture->idString()));
}

// A star, a pin and a delete while no file may grow (the write-ahead log emptied first, so every
// write needs room): the star and the pin stay and are saved once there is room, the delete is
// not shown and takes neither the row nor the picture; a restart shows just that.
TEST_F(HistoryFailureTest, AStarAPinAndADeleteOnAFullDiskAreShownAsARestartShowsThem)
{
    launch(std::chrono::hours(1));
    const QString imagePath = FileStorage::imagesDirectory() + QStringLiteral("/picture.png");
    {
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("png") == 3);
    }
    const ClipboardItem picture(QUuid::createUuid(), ClipboardType::image, at(1), at(1), std::nullopt, imagePath,
                                std::nullopt, std::nullopt, std::nullopt, false, false, false,
                                encryption.keyedContentHash(QByteArray("png")));
    const ClipboardItem starred = textItem(encryption, 2, QStringLiteral("«звезда» ⭐"));
    const ClipboardItem pinned = textItem(encryption, 3, QStringLiteral("ピン留め 📌"));
    for (const ClipboardItem& item : {picture, starred, pinned})
        store->add(item);
    ScopedNoticeCapture notices;
    ScopedLogCapture log;
    ASSERT_EQ(scalar(manager.db(), "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    {
        ScopedFileSizeLimit limit(1024);
        store->toggleFavorite(starred.id);
        store->togglePin(pinned.id);
        store->deleteItem(picture.id);
        EXPECT_TRUE(store->item(starred.id)->isFavorite);
        EXPECT_TRUE(store->item(pinned.id)->isPinned);
        EXPECT_EQ(store->pendingItemCount(), 2);
        EXPECT_EQ(listedIds(), (QStringList{pinned.idString(), starred.idString(), picture.idString()}));
        EXPECT_EQ(log.printed().size(), 3) << log.printed().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(QFile::exists(imagePath));
    // Told once that the changes are not saved, once that the delete was not done.
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.notices().at(0).title, QStringLiteral("Clipboard history not saved"));
    EXPECT_EQ(notices.notices().at(1).title, QStringLiteral("Clipboard history not changed"));
    const QList<ClipboardItem> afterRestart = ClipboardRepository(manager.db(), &encryption).fetchAll();
    ASSERT_EQ(afterRestart.size(), 3);
    EXPECT_EQ(afterRestart.last().imagePath, imagePath);

    store->retryLockedItems();
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    launch();
    ASSERT_EQ(listedIds(), (QStringList{pinned.idString(), starred.idString(), picture.idString()}));
    EXPECT_TRUE(store->item(starred.id)->isFavorite);
    EXPECT_TRUE(store->item(pinned.id)->isPinned);
    store->deleteItem(picture.id);
    EXPECT_EQ(rowIds(manager.db()).size(), 2);
    EXPECT_FALSE(QFile::exists(imagePath));
}

// A history whose rows cannot be read although it opened: the engine reports damage, quick_check
// confirms it, and the file goes aside for a fresh one.
TEST_F(HistoryFailureTest, DamageFoundWhileLoadingIsConfirmedAndTheFileMovedAside)
{
    QList<ClipboardItem> rows;
    for (int n = 0; n < 400; ++n)
        rows.append(textItem(encryption, n, QStringLiteral("row %1 ").arg(n).repeated(30)));
    ClipboardRepository(manager.db(), &encryption).insertAll(rows);
    ASSERT_TRUE(Statement::exec(manager.db(), "PRAGMA wal_checkpoint(TRUNCATE);"));
    const QString path = manager.databasePath();
    manager.close();
    {
        // The middle third overwritten (table pages among them, whatever the index splits did);
        // the header, schema and root pages at the start intact.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / 4096;
        ASSERT_GT(pages, 40);
        file.seek(pages / 3 * 4096);
        file.write(QByteArray(pages / 3 * 4096, '\x5a'));
    }
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QByteArray damagedBytes = damaged.readAll();

    DatabaseStartup startup(manager);
    ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened); // nothing shows at open
    launch();
    QSignalSpy found(store.get(), &ClipboardStore::historyDamaged);
    ScopedNoticeCapture notices;
    store->loadFromDatabaseInBackground(50);
    ASSERT_TRUE(waitUntil([&] { return found.count() == 1; }));
    const QString problem = found.first().first().toString();
    EXPECT_FALSE(problem.isEmpty());

    ASSERT_EQ(startup.replaceDamaged(problem), DatabaseStartup::Result::opened);
    ASSERT_EQ(startup.movedAside().size(), 1);
    QFile aside(startup.movedAside().first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damagedBytes);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(scalar(manager.db(), "SELECT count(*) FROM clipboard_items;"), 0);
}

// A settings file cut short while another program wrote it, without any Secret Service: the
// identifier in it is the key of every stored text.
TEST_F(HistoryFailureTest, ATruncatedSettingsFileKeepsTheIdentifierAndTheHistoryStaysReadable)
{
    secrets->state = State::unavailable;
    ASSERT_TRUE(defaults.setBoolean(QStringLiteral("hasCompletedOnboarding"), true));
    const std::optional<QString> identifier = encryption.getAppInstanceID();
    ASSERT_TRUE(identifier);
    ASSERT_TRUE(defaults.setNumber(QStringLiteral("successfulPasteCount"), 12));
    launch();
    store->add(textItem(encryption, 1, QStringLiteral("readable after the restart")));
    store.reset();

    QFile file(defaultsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Cut inside the last entry, the paste count.
    const QByteArray cut = whole.left(whole.indexOf("\"successfulPasteCount\"") + 8);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cut);
    file.close();

    // The restart: the defaults read anew, a new key derived from what they hold.
    ScopedNoticeCapture notices;
    defaults.reload();
    EncryptionService restarted(secrets, &defaults);
    EXPECT_EQ(restarted.getAppInstanceID(), identifier);
    EXPECT_EQ(defaults.boolean(QStringLiteral("hasCompletedOnboarding")), true);
    EXPECT_EQ(defaults.number(QStringLiteral("successfulPasteCount")), std::nullopt);
    const QList<ClipboardItem> loaded = ClipboardRepository(manager.db(), &restarted).fetchAll();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().text, QStringLiteral("readable after the restart"));
    EXPECT_EQ(notices.count(), 1);

    // The file as it was is kept beside the repaired one.
    const QStringList kept = QDir(QFileInfo(defaultsPath).absolutePath())
                                 .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile aside(QFileInfo(defaultsPath).absolutePath() + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), cut);
    EXPECT_EQ(UserDefaults(defaultsPath).string(InstallationIdentifier::defaultsKey), identifier);
}

namespace {

class FrontEditor : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
};

// Makes a folder refuse new files, also to root, and gives it back. False when this machine
// does not allow it (a bind mount needs the right to mount).
struct FolderRefusal {
    const char* name;
    std::function<bool(const QString&)> refuse;
    std::function<void(const QString&)> restore;
};

const FolderRefusal kReadOnlyMount{
    "read-only bind mount",
    [](const QString& folder) {
        if (runProcess(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) != 0)
            return false;
        if (runProcess(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder, folder}) == 0)
            return true;
        runProcess(QStringLiteral("umount"), {folder});
        return false;
    },
    [](const QString& folder) { ASSERT_EQ(runProcess(QStringLiteral("umount"), {folder}), 0); }};

const FolderRefusal kFileInItsPlace{
    "a file in place of the folder",
    [](const QString& folder) {
        return QDir(folder).removeRecursively() && !writeFile(folder, "not a folder").isEmpty();
    },
    [](const QString& folder) { ASSERT_TRUE(QFile::remove(folder)); }};

class PictureOnARefusingFolder : public HistoryFailureTest, public ::testing::WithParamInterface<FolderRefusal> {};

} // namespace

// A copied picture whose folder refuses its file (not a full disk) is listed, told once, held in
// memory and saved, file and row, once the folder takes files again.
TEST_P(PictureOnARefusingFolder, IsKeptToldOnceAndSavedLater)
{
    launch(std::chrono::hours(1));
    MemoryPasteboard board;
    FrontEditor workspace;
    ClipboardMonitor monitor(*store, board, workspace,
                             ClipboardReader([this](const QByteArray& bytes) { return encryption.keyedContentHash(bytes); }));
    const QString images = FileStorage::imagesDirectory();
    ASSERT_FALSE(images.isEmpty());
    if (!GetParam().refuse(images))
        GTEST_SKIP() << GetParam().name << " is not possible here";
    auto restored = false;
    const auto restore = qScopeGuard([&] {
        if (!restored)
            GetParam().restore(images);
    });
    ScopedNoticeCapture notices;
    ScopedLogCapture log;

    const QImage first = picture(11, QSize(64, 48));
    board.simulateCopy({rep(kPng, encoded(first, "PNG"))});
    monitor.checkPasteboard();
    ASSERT_TRUE(waitUntil([&] { return monitor.capturesInProgress() == 0; }));
    ASSERT_EQ(store->count(), 1);
    const ClipboardItem held = store->items().first();
    ASSERT_TRUE(held.imagePath);
    EXPECT_TRUE(FileStorage::isHeld(*held.imagePath));
    EXPECT_EQ(FileStorage::loadImage(*held.imagePath)->convertToFormat(QImage::Format_ARGB32), first);
    EXPECT_EQ(store->pendingItemCount(), 1);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().first().message.contains(*held.imagePath));
    EXPECT_EQ(log.logged().filter(QStringLiteral("Cannot save the clipboard history")).size(), 1);

    // A second picture meanwhile: kept too, and not told again.
    board.simulateCopy({rep(kPng, encoded(picture(12, QSize(64, 48)), "PNG"))});
    monitor.checkPasteboard();
    ASSERT_TRUE(waitUntil([&] { return monitor.capturesInProgress() == 0; }));
    EXPECT_EQ(store->pendingItemCount(), 2);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_TRUE(rowIds(manager.db()).isEmpty());

    GetParam().restore(images);
    restored = true;
    store->retryLockedItems();
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    EXPECT_EQ(rowIds(manager.db()).size(), 2);
    for (const ClipboardItem& item : store->items()) {
        EXPECT_FALSE(FileStorage::isHeld(*item.imagePath));
        EXPECT_EQ(modeOf(*item.imagePath), 0600);
    }
    EXPECT_EQ(QImage(*held.imagePath).convertToFormat(QImage::Format_ARGB32), first);
    EXPECT_EQ(notices.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, PictureOnARefusingFolder, ::testing::Values(kReadOnlyMount, kFileInItsPlace),
                         [](const auto& way) { return std::string(way.index == 0 ? "ReadOnlyMount" : "FileInItsPlace"); });

namespace {

// The history's files as a kill leaves them: what the engine has committed, copied while nothing
// writes (the "-wal" with the file, as the engine finds them at the next open).
void snapshot(const QString& databasePath, const QString& intoFolder)
{
    QDir().mkpath(intoFolder);
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        if (QFile::exists(databasePath + suffix)) {
            ASSERT_TRUE(QFile::copy(databasePath + suffix, intoFolder + QLatin1Char('/') + DatabaseManager::fileName + suffix));
        }
    }
}

QStringList newestIds(sqlite3* db, int count)
{
    QStringList ids;
    Statement statement(db, "SELECT id FROM clipboard_items ORDER BY updated_at DESC;");
    while (ids.size() < count && statement.step() == Statement::Step::row)
        ids << statement.columnText(0);
    return ids;
}

} // namespace

// Damage found by a write: the list goes into a fresh file, newest first, a round at a time. A
// kill after the first rounds leaves the newest items in the fresh file; the next start finds
// the mark of the unfinished rewrite and carries the rest over from the old file before anything
// else, so the history is whole again. Once the running program has written all, the mark goes.
TEST_F(HistoryFailureTest, AKillDuringTheRewriteAfterDamageCostsNothingAfterTheNextStart)
{
    // The program's own connection, which the start replaces by one on the fresh file.
    DatabaseManager& shared = DatabaseManager::shared();
    const auto closeShared = qScopeGuard([&shared] { shared.close(); });
    DatabaseStartup startup(shared);
    ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
    constexpr int kItems = 2001;
    QList<ClipboardItem> rows;
    const QStringList texts{QStringLiteral("«привет» %1"), QStringLiteral("剪贴板 %1 🙂"), QStringLiteral("مرحبا %1")};
    for (int n = 0; n < kItems; ++n)
        rows.append(textItem(encryption, n, texts.at(n % texts.size()).arg(n)));
    ClipboardRepository(shared.db(), &encryption).insertAll(rows);
    store = std::make_unique<ClipboardStore>(ClipboardRepository(nullptr, &encryption));
    ASSERT_EQ(store->count(), kItems);
    const QStringList allNewestFirst = listedIds();
    QObject::connect(store.get(), &ClipboardStore::rewriteFinished, &startup, &DatabaseStartup::rewriteFinished);

    ScopedNoticeCapture notices;
    ASSERT_EQ(startup.replaceDamaged(QStringLiteral("the history file is damaged")), DatabaseStartup::Result::opened);
    const QString path = shared.databasePath();
    const QString mark = path + QStringLiteral(".unfinished-rewrite");
    ASSERT_TRUE(QFile::exists(mark));
    store->moveIntoFreshHistory(); // the first round, in the call
    const qint64 firstRound = scalar(shared.db(), "SELECT count(*) FROM clipboard_items;");
    ASSERT_GT(firstRound, 0);
    ASSERT_LT(firstRound, kItems);
    EXPECT_EQ(newestIds(shared.db(), int(firstRound)), allNewestFirst.mid(0, firstRound)) << "the newest go first";

    // Killed here: the files as they are, and the mark beside them.
    const QString killedData = makeTempDir(QStringLiteral("killed"));
    const QString killedFolder = killedData + QLatin1Char('/') + DatabaseManager::folderName;
    snapshot(path, killedFolder);
    ASSERT_TRUE(QFile::copy(mark, killedFolder + QLatin1Char('/') + DatabaseManager::fileName
                                      + QStringLiteral(".unfinished-rewrite")));
    {
        DatabaseManager restarted{[killedData] { return killedData; }};
        DatabaseStartup again(restarted);
        ScopedNoticeCapture restartNotices;
        ASSERT_EQ(again.open(), DatabaseStartup::Result::opened);
        EXPECT_EQ(scalar(restarted.db(), "SELECT count(*) FROM clipboard_items;"), kItems);
        EXPECT_EQ(newestIds(restarted.db(), kItems), allNewestFirst);
        EXPECT_FALSE(QFile::exists(restarted.databasePath() + QStringLiteral(".unfinished-rewrite")));
        ASSERT_EQ(restartNotices.count(), 1);
        EXPECT_EQ(restartNotices.notices().first().title, QStringLiteral("Clipboard history restored"));
        EXPECT_TRUE(restartNotices.notices().first().message.contains(QString::number(kItems - firstRound)));
        EXPECT_EQ(ClipboardRepository(restarted.db(), &encryption).fetchAll().size(), kItems) << "readable as ever";
    }

    // The program that was not killed finishes on its own, and the mark goes.
    ASSERT_TRUE(waitUntil([&] { return store->pendingItemCount() == 0; }));
    EXPECT_EQ(newestIds(shared.db(), kItems), allNewestFirst);
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_FALSE(store->isRewriting());
    store.reset();
}

// A filesystem of its own (tmpfs), too small for a second copy of the history: the damaged file
// is not moved, the user is told so before anything happens, and the list and new copies wait in
// memory. Once room is made the file goes aside and everything is written into the fresh one.
TEST_F(HistoryFailureTest, WithoutRoomForTwoFilesTheDamagedOneStaysUntilThereIsRoom)
{
    const QString disk = Paths::dataHome() + QLatin1Char('/') + DatabaseManager::folderName;
    ASSERT_TRUE(QDir().mkpath(disk));
    if (runProcess(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                             QStringLiteral("size=16m,mode=0700"), QStringLiteral("tmpfs"), disk}) != 0)
        GTEST_SKIP() << "no small filesystem can be mounted here";
    DatabaseManager& shared = DatabaseManager::shared();
    const auto unmount = qScopeGuard([&] {
        store.reset();
        shared.close();
        runProcess(QStringLiteral("umount"), {QStringLiteral("-l"), disk});
    });
    DatabaseStartup startup(shared);
    startup.setRetryInterval(std::chrono::milliseconds(20));
    ASSERT_EQ(startup.open(), DatabaseStartup::Result::opened);
    constexpr int kItems = 450;
    QList<ClipboardItem> rows;
    for (int n = 0; n < kItems; ++n)
        rows.append(textItem(encryption, n, QStringLiteral("строка %1 — ").arg(n).repeated(200)));
    ClipboardRepository(shared.db(), &encryption).insertAll(rows);
    ASSERT_TRUE(Statement::exec(shared.db(), "PRAGMA wal_checkpoint(TRUNCATE);"));
    ASSERT_GT(QFileInfo(shared.databasePath()).size(), 3 * 1024 * 1024 / 2);
    // Ballast another program left on that disk: what is left is less than a second history needs.
    writeFile(disk + QStringLiteral("/ballast"), QByteArray(16 * 1024 * 1024 - 3 * QFileInfo(shared.databasePath()).size() / 2 - 1024 * 1024, 'b'));
    store = std::make_unique<ClipboardStore>(ClipboardRepository(nullptr, &encryption));
    ASSERT_EQ(store->count(), kItems);
    QObject::connect(&startup, &DatabaseStartup::replacedDamaged, store.get(), [this] {
        store->writeFailures().available();
        store->moveIntoFreshHistory();
    });
    QObject::connect(store.get(), &ClipboardStore::rewriteFinished, &startup, &DatabaseStartup::rewriteFinished);

    ScopedNoticeCapture notices;
    const QByteArray before = readFile(shared.databasePath());
    ASSERT_EQ(startup.replaceDamaged(QStringLiteral("the history file is damaged")), DatabaseStartup::Result::unavailable);
    EXPECT_TRUE(startup.isWaitingForRoom());
    EXPECT_TRUE(startup.movedAside().isEmpty());
    EXPECT_EQ(readFile(shared.databasePath()), before) << "left as it was";
    store->writeFailures().unavailable(startup.databasePath(), startup.failureCause()); // as the shell does
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("nothing was moved or deleted")))
        << notices.notices().first().message.toStdString();
    const ClipboardItem copy = textItem(encryption, 10'000, QStringLiteral("new “copy” while waiting ✓"));
    store->add(copy);
    EXPECT_EQ(store->count(), kItems + 1);
    EXPECT_EQ(store->pendingItemCount(), 1);
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(startup.isWaitingForRoom());

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/ballast")));
    ASSERT_TRUE(waitUntil([&] { return !startup.isWaitingForRoom() && store->pendingItemCount() == 0; }));
    ASSERT_EQ(startup.movedAside().size(), 1);
    EXPECT_EQ(scalar(shared.db(), "SELECT count(*) FROM clipboard_items;"), kItems + 1);
    EXPECT_EQ(ClipboardRepository(shared.db(), &encryption).fetchAll(), store->items());
    EXPECT_FALSE(QFile::exists(shared.databasePath() + QStringLiteral(".unfinished-rewrite")));
}
