// Media files left without a row by a program killed between writing the file and its row.
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/MediaSweeper.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <thread>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

QString uuidName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class MediaSweeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempDir(QStringLiteral("sweep"));
        manager = std::make_unique<DatabaseManager>([this] { return root; });
        manager->open();
        DatabaseMigration::migrate(manager->db());
        images = root + QStringLiteral("/Pastrelo/Media/Images");
        files = root + QStringLiteral("/Pastrelo/Media/Files");
        QDir().mkpath(images);
        QDir().mkpath(files);
    }

    void addRow(const std::optional<QString>& imagePath, const std::optional<QString>& filePath)
    {
        Statement insert(manager->db(), "INSERT INTO clipboard_items (id, type, image_path, file_path, created_at,"
                                        " updated_at) VALUES (?, 'image', ?, ?, 0, 0);");
        ASSERT_TRUE(insert.bindText(1, uuidName()));
        ASSERT_TRUE(insert.bindText(2, imagePath));
        ASSERT_TRUE(insert.bindText(3, filePath));
        ASSERT_EQ(insert.step(), Statement::Step::done);
    }

    int sweep() { return MediaSweeper::removeUnreferenced(manager->db(), images, files, later); }

    QString root, images, files;
    std::unique_ptr<DatabaseManager> manager;
    QDateTime later = QDateTime::currentDateTime().addSecs(60);
};

} // namespace

TEST_F(MediaSweeperTest, RemovesOnlyOurOwnUnreferencedEntries)
{
    const QString kept = images + QLatin1Char('/') + uuidName() + QStringLiteral(".png");
    const QString keptGif = images + QLatin1Char('/') + uuidName() + QStringLiteral(".gif");
    const QString orphan = images + QLatin1Char('/') + uuidName() + QStringLiteral(".png");
    const QString foreign = images + QStringLiteral("/notes.txt");
    const QString keptCopy = files + QLatin1Char('/') + uuidName() + QStringLiteral("_report.pdf");
    const QString orphanFolder = files + QLatin1Char('/') + uuidName() + QStringLiteral("_photos");
    for (const QString& path : {kept, keptGif, orphan, foreign, keptCopy})
        touch(path);
    // A half-copied folder with a link out of the tree: the link goes, its target stays.
    const QString outside = makeTempDir(QStringLiteral("outside")) + QStringLiteral("/precious");
    touch(outside);
    QDir().mkpath(orphanFolder + QStringLiteral("/sub"));
    touch(orphanFolder + QStringLiteral("/sub/a.jpg"));
    ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(outside).path()).constData(),
                        QFile::encodeName(orphanFolder + QStringLiteral("/link")).constData()), 0);

    addRow(kept, std::nullopt);
    // Named by file name: a row written under another data folder still keeps its file.
    addRow(QStringLiteral("/old/home/Pastrelo/Media/Images/") + QFileInfo(keptGif).fileName(), std::nullopt);
    addRow(std::nullopt, keptCopy);

    EXPECT_EQ(sweep(), 2);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(keptGif));
    EXPECT_TRUE(QFile::exists(keptCopy));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(orphanFolder));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(sweep(), 0);
}

TEST_F(MediaSweeperTest, KeepsEverythingWhenTheRowsCannotBeReadAndNewFiles)
{
    const QString orphan = images + QLatin1Char('/') + uuidName() + QStringLiteral(".png");
    touch(orphan);
    EXPECT_EQ(MediaSweeper::removeUnreferenced(nullptr, images, files, later), 0);
    // Written after the sweep's moment: its row may still be on its way.
    EXPECT_EQ(MediaSweeper::removeUnreferenced(manager->db(), images, files, QDateTime::currentDateTime().addSecs(-60)), 0);
    ASSERT_TRUE(Statement::exec(manager->db(), "DROP TABLE clipboard_items;"));
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(QFile::exists(orphan));
}

// The names the loaded history refers to are kept as they are, without the rows being read: a
// copy not written yet (only in memory) keeps its file; an entry nobody knows still goes.
TEST_F(MediaSweeperTest, NamesTheHistoryKnowsNeedNoRow)
{
    const QString unwritten = images + QLatin1Char('/') + uuidName() + QStringLiteral(".png");
    const QString orphan = images + QLatin1Char('/') + uuidName() + QStringLiteral(".png");
    touch(unwritten);
    touch(orphan);
    const QSet<QString> known{QFileInfo(unwritten).fileName()};
    EXPECT_EQ(MediaSweeper::removeUnreferenced(manager->db(), images, files, later, known), 1);
    EXPECT_TRUE(QFile::exists(unwritten));
    EXPECT_FALSE(QFile::exists(orphan));
    // Everything known: nothing is asked of rows that cannot be read, and nothing goes.
    ASSERT_TRUE(Statement::exec(manager->db(), "DROP TABLE clipboard_items;"));
    EXPECT_EQ(MediaSweeper::removeUnreferenced(manager->db(), images, files, later, known), 0);
    EXPECT_TRUE(QFile::exists(unwritten));
}

// A file copy ("Copy file contents") is swept neither while it is written nor after, until its
// item is in the history: a folder's own time is that of its last direct entry, so a long copy
// looks old long before it is done, and its row comes only once it is.
TEST_F(MediaSweeperTest, SparesAFileCopyUntilItsItemIsIn)
{
    FileStorage::resetForTesting();
    const QString copies = FileStorage::filesDirectory();
    ASSERT_FALSE(copies.isEmpty());
    const auto sweepCopies = [&] {
        return MediaSweeper::removeUnreferenced(manager->db(), images, copies, QDateTime::currentDateTime());
    };
    // Deep enough that the copy's own folder is made once and then left alone for a while.
    const QString source = makeTempDir(QStringLiteral("source")) + QStringLiteral("/Фото 2025 📷");
    for (int folder = 0; folder < 20; ++folder) {
        const QString inner = source + QStringLiteral("/deep/%1").arg(folder);
        QDir().mkpath(inner);
        for (int file = 0; file < 20; ++file) {
            QFile out(inner + QStringLiteral("/写真-%1.jpg").arg(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(16 * 1024, char('a' + file)));
        }
    }
    std::optional<QString> copy;
    std::thread copier([&] { copy = FileStorage::copyFile(source); });
    const auto started = [&] { return !QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(); };
    for (int wait = 0; !started() && wait < 100000; ++wait)
        std::this_thread::yield(); // until the copy's folder is there
    for (int round = 0; round < 200; ++round)
        EXPECT_EQ(sweepCopies(), 0);
    copier.join();
    ASSERT_TRUE(copy);
    EXPECT_EQ(QDir(*copy + QStringLiteral("/deep")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 20);

    // Done, but its item is not in yet: however old it looks, it stays.
    const QByteArray encodedCopy = QFile::encodeName(*copy);
    const struct timeval longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimes(encodedCopy.constData(), longAgo), 0);
    EXPECT_EQ(sweepCopies(), 0);
    EXPECT_TRUE(QFileInfo(*copy).isDir());
    // Once in the history its row keeps it; without one (the program stopped), it goes.
    FileStorage::releaseCopy(*copy);
    addRow(std::nullopt, *copy);
    EXPECT_EQ(sweepCopies(), 0);
    ASSERT_TRUE(Statement::exec(manager->db(), "DELETE FROM clipboard_items;"));
    EXPECT_EQ(sweepCopies(), 1);
    EXPECT_FALSE(QFileInfo::exists(*copy));
}
