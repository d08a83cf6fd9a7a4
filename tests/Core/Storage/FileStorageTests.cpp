/*
 * Checks how media files are saved, cached, held in memory, loaded, copied and deleted, using real
 * files in a temporary data folder. The fixture points XDG_DATA_HOME at a new folder and then
 * resets FileStorage, whose static functions share one cache and one set of held files across the
 * process. A test that changes the variable itself has to reset again before its next call.
 * Expected paths are built by the tests, not asked of FileStorage, and modes, links and FIFOs are
 * set up or checked with POSIX calls.
 */
#include "Core/Storage/FileStorage.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pastrelo;
using test::readFile;
using test::writeFile;
using pastrelo::test::modeOf;

namespace {

// Anchored at the start alone, so ".png" or "_report.pdf" may follow the UUID. Lower-case digits
// do not match.
const QRegularExpression kUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));

// One colour but for the pixel at (0, 0), so a flipped or shifted picture would compare unequal.
// Both sides must be at least 1 for setPixel to be valid.
QImage sampleImage(int width, int height, QRgb colour = qRgb(200, 30, 90))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgba(1, 2, 3, 255));
    return image;
}

// Gives each test its own data folder and puts the environment back afterwards. The variable
// belongs to the whole process, so these tests cannot share a process with others running at the
// same time.
class FileStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedData = qgetenv("XDG_DATA_HOME");
        data = pastrelo::test::makeTempDir(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // Comes after the variable is set, so that nothing remembered from the previous test's
        // folder or cache is used with the new one.
        FileStorage::resetForTesting();
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", savedData);
        FileStorage::resetForTesting();
    }

    // Builds the path without touching the disk, whereas FileStorage::imagesDirectory() makes the
    // folder. Tests can therefore put a file or a link in its place first.
    QString images() const { return data + QStringLiteral("/Pastrelo/Media/Images"); }
    QString files() const { return data + QStringLiteral("/Pastrelo/Media/Files"); }

    // The variable as it was before SetUp, written back in TearDown.
    QByteArray savedData;
    // Root of all that a test writes: the media folders lie below it, and source files are put
    // beside them.
    QString data;
};

TEST_F(FileStorageTest, SavedImageIsAPrivatePngNamedByUuidAndServedFromTheCache)
{
    const QImage image = sampleImage(30, 20);
    const std::optional<QString> path = FileStorage::saveImage(image);
    ASSERT_TRUE(path);
    const QFileInfo info(*path);
    EXPECT_EQ(info.path(), images());
    EXPECT_TRUE(kUuid.match(info.fileName()).hasMatch());
    // 36 characters of UUID and four of ".png": nothing else stands in the name.
    EXPECT_EQ(info.fileName().size(), 36 + 4);
    EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".png")));
    // These eight bytes are the PNG signature, so the content is checked and not just the suffix.
    EXPECT_EQ(readFile(*path).left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // A decoded PNG may come back in another pixel format, and QImages of different formats do not
    // compare equal, hence the conversion.
    EXPECT_EQ(QImage(*path).convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(modeOf(*path), 0600);
    for (const QString& folder : {data + QStringLiteral("/Pastrelo"), data + QStringLiteral("/Pastrelo/Media"), images()})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();

    // The saved image itself is cached at the cost of its pixels: no disk read follows.
    EXPECT_EQ(FileStorage::imageCacheTotalCost(), 30 * 20 * 4);
    // With the file gone, the cache is the one place the next load can take the image from.
    ASSERT_TRUE(QFile::remove(*path));
    const std::optional<QImage> cached = FileStorage::loadImage(*path);
    ASSERT_TRUE(cached);
    // Equal cache keys mean the same shared pixel data, not an equal picture decoded anew.
    EXPECT_EQ(cached->cacheKey(), image.cacheKey());

    // Deleting drops the cache entry even though the file is already gone.
    FileStorage::deleteFile(*path);
    // Had the cache entry survived the deletion, this load would still succeed, as the one above
    // did without a file.
    EXPECT_FALSE(FileStorage::loadImage(*path));
    EXPECT_EQ(FileStorage::imageCacheTotalCost(), 0);
}

TEST_F(FileStorageTest, SameImageTwiceGivesTwoFiles)
{
    const QImage image = sampleImage(8, 8);
    const auto first = FileStorage::saveImage(image);
    const auto second = FileStorage::saveImage(image);
    ASSERT_TRUE(first && second);
    // Names do not depend on the content, so deleting one copy leaves the other's file in place.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(QFile::exists(*first) && QFile::exists(*second));
}

TEST_F(FileStorageTest, AnImageThatCannotBeWrittenIsHeldUntilItsFolderIsBack)
{
    // A null image has nothing to encode or to hold, so it gives no path, unlike the failed writes
    // below.
    EXPECT_FALSE(FileStorage::saveImage(QImage()));
    // The images folder vanishes and a file takes its place: the write fails, the bytes wait.
    ASSERT_FALSE(FileStorage::imagesDirectory().isEmpty());
    // The folder exists by now because asking for it in the line before made it.
    ASSERT_TRUE(QDir(images()).removeRecursively());
    writeFile(images(), "not a folder");
    // Saving still returns the path the file is to have, so callers must ask isHeld() to learn
    // that it is not on disk yet.
    const std::optional<QString> png = FileStorage::saveImage(sampleImage(4, 4));
    const std::optional<QString> gif = FileStorage::saveGifData("GIF89a");
    ASSERT_TRUE(png && gif);
    EXPECT_TRUE(FileStorage::isHeld(*png) && FileStorage::isHeld(*gif));
    EXPECT_EQ(FileStorage::loadImage(*png)->size(), QSize(4, 4));
    // The result is an errno value, with 0 for success. Here the parent of the target is a plain
    // file, hence ENOTDIR, and the bytes stay held for another try.
    EXPECT_EQ(FileStorage::writeHeldFile(*gif), ENOTDIR);

    // The folder is made again when the held file is written.
    ASSERT_TRUE(QFile::remove(images()));
    EXPECT_EQ(FileStorage::writeHeldFile(*gif), 0);
    EXPECT_EQ(readFile(*gif), QByteArray("GIF89a"));
    EXPECT_EQ(modeOf(images()), 0700);
    EXPECT_FALSE(FileStorage::isHeld(*gif));
    FileStorage::deleteFile(*png); // never written: only the held bytes go
    EXPECT_FALSE(FileStorage::isHeld(*png) || QFile::exists(*png));
}

TEST_F(FileStorageTest, GifBytesAreKeptAsGivenAndNotCached)
{
    // The length is given because the data contains zero bytes. Without it the array would end at
    // the first one, after 7 of the 14 bytes.
    const QByteArray gif = QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    const std::optional<QString> path = FileStorage::saveGifData(gif);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral(".gif")));
    EXPECT_TRUE(kUuid.match(QFileInfo(*path).fileName()).hasMatch());
    EXPECT_EQ(readFile(*path), gif);
    EXPECT_EQ(modeOf(*path), 0600);
    // Unlike saveImage(), which puts its image in the cache, saving GIF bytes adds no cost.
    EXPECT_EQ(FileStorage::imageCacheTotalCost(), 0);
}

TEST_F(FileStorageTest, LoadedImagesCostFourPerPixelAtLeast1024AndFailuresAreNotCached)
{
    const QString small = data + QStringLiteral("/small.png");
    const QString large = data + QStringLiteral("/large.png");
    ASSERT_TRUE(sampleImage(10, 10).save(small));
    ASSERT_TRUE(sampleImage(100, 100).save(large));

    ASSERT_TRUE(FileStorage::loadImage(small));
    // 10 × 10 × 4 is 400 bytes, which is below the floor and so counts as 1024.
    EXPECT_EQ(FileStorage::imageCacheTotalCost(), 1024);
    ASSERT_TRUE(FileStorage::loadImage(large));
    // 100 × 100 × 4 is 40000, above the floor, so it counts in full and is added to the first
    // cost.
    EXPECT_EQ(FileStorage::imageCacheTotalCost(), 1024 + 40000);
    // A hit costs no disk access: the file may be gone.
    ASSERT_TRUE(QFile::remove(large));
    EXPECT_EQ(FileStorage::loadImage(large)->size(), QSize(100, 100));

    const QString later = data + QStringLiteral("/later.png");
    // Asked for before it exists. If this failure were remembered, the load at the end of the test
    // would fail too.
    EXPECT_FALSE(FileStorage::loadImage(later));
    writeFile(data + QStringLiteral("/broken.png"), "not an image");
    EXPECT_FALSE(FileStorage::loadImage(data + QStringLiteral("/broken.png")));
    ASSERT_TRUE(sampleImage(5, 5).save(later));
    EXPECT_EQ(FileStorage::loadImage(later)->size(), QSize(5, 5));
}

TEST_F(FileStorageTest, DeletingAMissingFileIsQuiet)
{
    // Nothing to compare here: the test passes this step if the call simply returns.
    FileStorage::deleteFile(data + QStringLiteral("/never-there.png"));
    const auto path = FileStorage::saveGifData("GIF89a");
    ASSERT_TRUE(path);
    FileStorage::deleteFile(*path);
    EXPECT_FALSE(QFile::exists(*path));
}

TEST_F(FileStorageTest, EarlierProductFoldersAreMovedOnlyWhenNoCurrentFolderExists)
{
    // Only the earlier images folder: it moves.
    writeFile(data + QStringLiteral("/Jotwheel/Media/Images/old.png"), "old");
    writeFile(data + QStringLiteral("/Jotwheel/Media/Files/kept.txt"), "kept");
    // Makes a current files folder beside the earlier one, while the images exist in the earlier
    // place alone. The two folders are thus decided separately.
    writeFile(files() + QStringLiteral("/current.txt"), "current");
    // Asking for the folder is what sets off the move, so the checks on the disk have to come
    // after it.
    EXPECT_EQ(FileStorage::imagesDirectory(), images());
    EXPECT_EQ(readFile(images() + QStringLiteral("/old.png")), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/Jotwheel/Media/Images")));
    EXPECT_EQ(modeOf(images()), 0700);

    // Both files folders: nothing moves, new copies go to the current one.
    const QString source = data + QStringLiteral("/note.txt");
    writeFile(source, "note");
    const auto copy = FileStorage::copyFile(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).path(), files());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Jotwheel/Media/Files/kept.txt")));
    EXPECT_FALSE(QFile::exists(files() + QStringLiteral("/kept.txt")));
}

TEST_F(FileStorageTest, CopiesFilesAndFoldersWithoutFollowingLinksOutOfTheTree)
{
    const QString report = data + QStringLiteral("/in/report.pdf");
    writeFile(report, "%PDF-1.4 contents");
    const std::optional<QString> copy = FileStorage::copyFile(report);
    ASSERT_TRUE(copy);
    const QString name = QFileInfo(*copy).fileName();
    EXPECT_TRUE(kUuid.match(name).hasMatch());
    // Skips the 36 characters of the UUID. What is left is an underscore and the original name.
    EXPECT_EQ(name.mid(36), QStringLiteral("_report.pdf"));
    EXPECT_EQ(readFile(*copy), QByteArray("%PDF-1.4 contents"));
    EXPECT_EQ(modeOf(*copy), 0600);
    EXPECT_EQ(modeOf(files()), 0700);

    // A folder with a nested file, a link to a secret outside it, and a FIFO (which must not block the copy).
    const QString outside = data + QStringLiteral("/outside/secret.txt");
    writeFile(outside, "outside the tree");
    const QString folder = data + QStringLiteral("/project");
    writeFile(folder + QStringLiteral("/a.txt"), "A");
    writeFile(folder + QStringLiteral("/sub/b.txt"), "B");
    // An absolute target, so the copied link still points to the same file from its new place.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(folder + QStringLiteral("/link.txt")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(data + QStringLiteral("/outside")).constData(),
                        QFile::encodeName(folder + QStringLiteral("/linkdir")).constData()), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here: a copy that did so would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);

    // The trailing slash is deliberate input: QFileInfo::fileName() is empty for such a path, yet
    // the copy must still end in "_project".
    const std::optional<QString> tree = FileStorage::copyFile(folder + QLatin1Char('/'));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->endsWith(QStringLiteral("_project")));
    EXPECT_EQ(readFile(*tree + QStringLiteral("/a.txt")), QByteArray("A"));
    EXPECT_EQ(readFile(*tree + QStringLiteral("/sub/b.txt")), QByteArray("B"));
    EXPECT_EQ(modeOf(*tree), 0700);
    EXPECT_EQ(modeOf(*tree + QStringLiteral("/sub")), 0700);
    EXPECT_EQ(modeOf(*tree + QStringLiteral("/sub/b.txt")), 0600);
    // Links are copied as links with their target unchanged; nothing was read through them.
    const QFileInfo link(*tree + QStringLiteral("/link.txt"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), outside);
    EXPECT_TRUE(QFileInfo(*tree + QStringLiteral("/linkdir")).isSymLink());
    // Inside a folder a FIFO is left out and the rest is copied. As the item itself, at the end of
    // this test, it makes the copy fail.
    EXPECT_FALSE(QFileInfo::exists(*tree + QStringLiteral("/pipe")));
    struct stat info = {};
    // lstat looks at the link itself, where stat would follow it and report the directory behind
    // it.
    ASSERT_EQ(::lstat(QFile::encodeName(*tree + QStringLiteral("/linkdir")).constData(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    EXPECT_FALSE(FileStorage::copyFile(data + QStringLiteral("/missing.pdf")));
    EXPECT_FALSE(FileStorage::copyFile(folder + QStringLiteral("/pipe")));
}

// The item the user copied may be a link: it is copied as what it points to, a relative link
// included. Links inside a copied folder stay links.
TEST_F(FileStorageTest, ACopiedLinkIsCopiedAsWhatItPointsTo)
{
    writeFile(data + QStringLiteral("/in/report.pdf"), "%PDF report");
    writeFile(data + QStringLiteral("/in/folder/a.txt"), "A");
    // A relative target is resolved from the folder that holds the link, so this one works in the
    // copied folder as well.
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(data + QStringLiteral("/in/folder/inner-link")).constData()), 0);
    // Makes a link directly in the data folder and tells whether that worked. The target is stored
    // as written, so relative ones start from the data folder.
    const auto link = [&](const char* target, const QString& name) {
        return ::symlink(target, QFile::encodeName(data + QLatin1Char('/') + name).constData()) == 0;
    };
    ASSERT_TRUE(link("in/report.pdf", QStringLiteral("shortcut.pdf")));
    ASSERT_TRUE(link("in/folder", QStringLiteral("folder-link")));
    // symlink() does not need its target to exist, which is how a dangling link can be made.
    ASSERT_TRUE(link("in/gone.pdf", QStringLiteral("dangling.pdf")));

    const std::optional<QString> file = FileStorage::copyFile(data + QStringLiteral("/shortcut.pdf"));
    ASSERT_TRUE(file);
    // The name comes from the link the user picked, not from the report.pdf it leads to.
    EXPECT_TRUE(file->endsWith(QStringLiteral("_shortcut.pdf")));
    EXPECT_FALSE(QFileInfo(*file).isSymLink());
    EXPECT_EQ(readFile(*file), QByteArray("%PDF report"));
    EXPECT_EQ(modeOf(*file), 0600);

    const std::optional<QString> folder = FileStorage::copyFile(data + QStringLiteral("/folder-link"));
    ASSERT_TRUE(folder);
    EXPECT_FALSE(QFileInfo(*folder).isSymLink());
    EXPECT_EQ(readFile(*folder + QStringLiteral("/a.txt")), QByteArray("A"));
    EXPECT_TRUE(QFileInfo(*folder + QStringLiteral("/inner-link")).isSymLink());
    EXPECT_EQ(modeOf(*folder), 0700);

    // Starts as none so that the value checked afterwards must have been set by the call.
    FileStorage::CopyFailure failure = FileStorage::CopyFailure::none;
    EXPECT_FALSE(FileStorage::copyFile(data + QStringLiteral("/dangling.pdf"), {}, &failure));
    EXPECT_EQ(failure, FileStorage::CopyFailure::failed);
    // The copied file and the copied folder. The dangling link has left no third entry.
    EXPECT_EQ(QDir(files()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

// Limits on what a copy may take: passing one (or a cancel) leaves nothing behind.
TEST_F(FileStorageTest, CopiesStopAtTheirLimitsAndLeaveNothingBehind)
{
    // Three files of 10 bytes each make 30 bytes in all, the figure the byte limits below are set
    // around.
    const QString folder = data + QStringLiteral("/project");
    for (const char* name : {"/a.txt", "/b.txt", "/sub/c.txt"})
        writeFile(folder + QLatin1String(name), QByteArray(10, 'x'));
    // Entries: the folder, a.txt, b.txt, sub, c.txt.
    std::atomic<bool> cancelled = true;
    // The limits are given as bytes, entries and a pointer to a cancel flag. In these cases -1
    // sets no limit and a null pointer means no cancelling.
    struct Case {
        const char* name;
        FileStorage::CopyLimits limits;
        FileStorage::CopyFailure expected;
    };
    // Limits are inclusive: 30 bytes or 5 entries still pass, 29 or 4 do not. The flag is already
    // true before its copy starts, so that case does not depend on timing.
    const Case cases[] = {
        {"bytes just enough", {30, -1, nullptr}, FileStorage::CopyFailure::none},
        {"one byte short", {29, -1, nullptr}, FileStorage::CopyFailure::tooLarge},
        {"entries just enough", {-1, 5, nullptr}, FileStorage::CopyFailure::none},
        {"one entry short", {-1, 4, nullptr}, FileStorage::CopyFailure::tooLarge},
        {"cancelled", {-1, -1, &cancelled}, FileStorage::CopyFailure::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case copied, so that the count at the end of the loop speaks
        // for this case alone.
        for (const QString& entry : QDir(files()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QDir(files() + QLatin1Char('/') + entry).removeRecursively();
        // No case expects failed, so a call that left the value alone would be noticed, even where
        // the copy succeeds and none has to be written.
        FileStorage::CopyFailure failure = FileStorage::CopyFailure::failed;
        const std::optional<QString> copy = FileStorage::copyFile(folder, c.limits, &failure);
        EXPECT_EQ(failure, c.expected);
        EXPECT_EQ(copy.has_value(), c.expected == FileStorage::CopyFailure::none);
        // Counts what is on the disk as well: a stopped copy must take its half-made folder away
        // again.
        EXPECT_EQ(QDir(files()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), copy ? 1 : 0);
    }
    FileStorage::CopyFailure failure = FileStorage::CopyFailure::none;
    // The byte limit holds for a single file too: 10 bytes against 9.
    EXPECT_FALSE(FileStorage::copyFile(folder + QStringLiteral("/a.txt"), {9, -1, nullptr}, &failure));
    EXPECT_EQ(failure, FileStorage::CopyFailure::tooLarge);
}

// Capture takes pictures up to the program's limit; one stored so must load again after a restart,
// when no decoder has run yet and Qt's own default (128 MB) is in force.
TEST_F(FileStorageTest, AnImageAsLargeAsCaptureTakesLoadsAgain)
{
    const QString path = data + QStringLiteral("/screenshot.png");
    {
        // 6200 × 5600 × 4 is 138,880,000 bytes, about 132 MiB and so just over a limit of 128. The
        // block frees this image before it is loaded again.
        QImage shot(6200, 5600, QImage::Format_RGB32); // ~139 MB decoded, above Qt's default
        shot.fill(qRgb(20, 40, 60));
        ASSERT_TRUE(shot.save(path, "PNG"));
    }
    // The limit is one value for the whole process. An earlier test may have raised it, so Qt's
    // default is put back to stand for a fresh start.
    QImageReader::setAllocationLimit(128);
    const std::optional<QImage> loaded = FileStorage::loadImage(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(6200, 5600));
    // Loading raises the process-wide limit itself, so no other code has to run first.
    EXPECT_EQ(QImageReader::allocationLimit(), FileStorage::imageAllocationLimitMB);
}

TEST_F(FileStorageTest, WithoutADataFolderSavesFailAndNothingGoesToATemporaryFolder)
{
    // A plain file as a parent makes creating the folder fail for every user, while missing
    // permissions would not stop root.
    const QString blocker = data + QStringLiteral("/blocker");
    writeFile(blocker, "a file where the data folder should be");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
    FileStorage::resetForTesting();
    // A temporary folder of its own: the shared one changes under other processes meanwhile.
    const QByteArray previousTmp = qgetenv("TMPDIR");
    const QString tmp = data + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // Runs on each way out, including the early return of a failed ASSERT. A null array means the
    // variable was not set, which is different from set but empty.
    const auto restoreTmp = qScopeGuard([&] {
        if (previousTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp);
    });
    // Makes sure that Qt looks at the new folder. Otherwise the comparison at the end would watch
    // the wrong place and prove nothing.
    ASSERT_EQ(QDir::tempPath(), tmp);

    // Hidden entries are listed too, so a dot-file left behind would show up in the comparison.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Pictures wait in memory for the folder they are to have.
    const std::optional<QString> png = FileStorage::saveImage(sampleImage(4, 4));
    ASSERT_TRUE(png);
    EXPECT_TRUE(FileStorage::isHeld(*png));
    EXPECT_TRUE(png->startsWith(blocker + QStringLiteral("/share/Pastrelo/Media/Images/")));
    EXPECT_NE(FileStorage::writeHeldFile(*png), 0);
    // Drops the held bytes, as no folder will come for them in this test.
    FileStorage::deleteFile(*png);
    writeFile(data + QStringLiteral("/x.txt"), "x");
    // File copies are not held in memory as pictures are: with no folder to write to, the copy
    // fails at once.
    EXPECT_FALSE(FileStorage::copyFile(data + QStringLiteral("/x.txt")));
    // An empty string is the sign that there is no folder, so callers have to check it before they
    // build a path from it.
    EXPECT_TRUE(FileStorage::imagesDirectory().isEmpty());
    EXPECT_TRUE(FileStorage::filesDirectory().isEmpty());
    EXPECT_EQ(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), tempBefore);
}

TEST_F(FileStorageTest, ALinkInPlaceOfTheMediaFolderIsNotFollowed)
{
    const QString elsewhere = pastrelo::test::makeTempDir(QStringLiteral("elsewhere"));
    // Goes no deeper than Media, so that the name Images is free for the link.
    QDir().mkpath(data + QStringLiteral("/Pastrelo/Media"));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(images()).constData()), 0);
    const std::optional<QString> held = FileStorage::saveImage(sampleImage(4, 4));
    ASSERT_TRUE(held);
    EXPECT_TRUE(FileStorage::isHeld(*held));
    // The link leads to a folder that exists and can be written to, so following it would succeed.
    // The error shows that it is refused, and the picture stays in memory.
    EXPECT_NE(FileStorage::writeHeldFile(*held), 0);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

} // namespace

// Under umask 000 the missing parents of the data folder, and every folder of ours, are 0700 as
// the XDG base-directory rules ask; a folder that was there already keeps its mode.
TEST_F(FileStorageTest, FoldersMadeOnTheWayArePrivateWhateverTheUmask)
{
    const QString existing = data + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(existing));
    // Mode 0705 differs both from the 0700 that new folders get and from what a plain mkdir gives
    // under umask 0, so any change to it would be seen.
    ASSERT_TRUE(QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
    qputenv("XDG_DATA_HOME", QFile::encodeName(existing + QStringLiteral("/.local/share")));
    FileStorage::resetForTesting();
    // With umask 0 the system takes no bits away from a new folder's mode, so 0700 has to come
    // from the code that makes it.
    const mode_t previous = ::umask(0);
    // The umask belongs to the process, so it is put back even if an ASSERT ends the test early.
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    ASSERT_TRUE(FileStorage::saveImage(sampleImage(2, 2)));
    for (const QString& made : {QStringLiteral("/.local"), QStringLiteral("/.local/share"),
                                QStringLiteral("/.local/share/Pastrelo"), QStringLiteral("/.local/share/Pastrelo/Media"),
                                QStringLiteral("/.local/share/Pastrelo/Media/Images")}) {
        SCOPED_TRACE(made.toStdString());
        EXPECT_EQ(modeOf(existing + made), 0700);
    }
    EXPECT_EQ(modeOf(existing), 0705);
}

// A stored picture is decoded by what it holds: an SVG or junk under a picture's name gives
// nothing, a PNG under a GIF's name decodes, and a FIFO in a file's place is not waited on.
TEST_F(FileStorageTest, LoadedImagesAreDecodedByTheirContent)
{
    const QString folder = pastrelo::test::makeTempDir(QStringLiteral("content"));
    const QString svg = folder + QStringLiteral("/drawing.png");
    // A well-formed drawing, so it has to be turned down for its type and not for being broken.
    writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
    const QString junk = folder + QStringLiteral("/junk.png");
    writeFile(junk, "not a picture at all");
    const QString renamed = folder + QStringLiteral("/still.gif");
    // The format is named because QImage would otherwise choose it from the suffix, which here
    // says GIF.
    ASSERT_TRUE(sampleImage(3, 2).save(renamed, "PNG"));
    const QString fifo = folder + QStringLiteral("/pipe.png");
    // No writer ever opens this FIFO, so a load that waited for data would not return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(FileStorage::loadImage(svg));
    EXPECT_FALSE(FileStorage::loadImage(junk));
    EXPECT_FALSE(FileStorage::loadImage(fifo));
    EXPECT_FALSE(FileStorage::loadImage(folder));
    const std::optional<QImage> png = FileStorage::loadImage(renamed);
    ASSERT_TRUE(png);
    // The size of the sample shows that the PNG data was really decoded despite the .gif name.
    EXPECT_EQ(png->size(), QSize(3, 2));
}
