/*
 * Drives ClipboardReader over an in-memory pasteboard: a test offers a list of typed
 * representations, makes a read, and checks the item, the paths reported as written and the files
 * on disk. Most tests go through the fixture's read(), whose reader has a plain, unkeyed hash
 * function, so expected hashes can be computed in the test. The deferred route is different:
 * reader.read() gets an extra out-parameter, returns no item and fills that structure, which then
 * goes to finishText() or finishPicture() together with the reader's hash function. FileStorage
 * and the environment are shared by the whole process, so tests that change them put them back,
 * and the fixture starts from a removed media folder.
 */
#include "CaptureTestSupport.h"

#include "Core/Clipboard/ClipboardReader.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

// googletest builds a new fixture for each test, so the board and settings start fresh and a
// switch changed in one test does not reach the next. What does carry over is the disk and
// FileStorage, which SetUp() handles.
class ReaderTest : public ::testing::Test {
protected:
    // Cleans before the test instead of after it, so leftovers of a run that was cut short do no
    // harm. The reset follows the removal, so FileStorage starts over with the folder already
    // gone.
    void SetUp() override
    {
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo/Media")).removeRecursively();
        FileStorage::resetForTesting();
    }

    // Replaces the board's content, then reads it the short way: no out-parameter for a long text
    // or a picture is passed, so the finished item comes back directly. `written` is cleared first
    // and afterwards describes this read alone, so check it before calling read() again. The
    // content stays on the board, and a test may read it a second time through `reader` itself.
    std::optional<ClipboardItem> read(const QList<PasteboardRepresentation>& content,
                                      const std::optional<RunningApplication>& source = std::nullopt)
    {
        board.simulateCopy(content);
        written.clear();
        return reader.read(board, source, settings, &written);
    }

    MemoryPasteboard board;
    // Passed along at the time of each read, so a test can change a switch between two reads and
    // see both behaviours.
    AppSettings settings;
    QStringList written;
    // The injected function returns the bare digest of the bytes with no key. That is what lets
    // the tests compare contentHash with ContentHasher::hash(); a default-constructed reader would
    // give other values, as StoredHashIsKeyed shows.
    ClipboardReader reader{[](const QByteArray& bytes) { return std::optional<QString>(ContentHasher::hash(bytes)); }};
};

// An ordinary source application: text copied from it is not flagged as sensitive on its account,
// unlike text from the password manager in SensitivityOfText.
RunningApplication editor()
{
    RunningApplication app;
    app.localizedName = QStringLiteral("Mousepad");
    app.bundleIdentifier = QStringLiteral("org.xfce.mousepad");
    return app;
}

} // namespace

TEST_F(ReaderTest, KindFollowsTheTypeOrder)
{
    const QByteArray png = encoded(picture(), "PNG");
    const QByteArray rtf = "{\\rtf1\\ansi Rich}";
    const QByteArray uris = "file:///etc/hostname\r\n";
    struct Case {
        const char* name;
        QList<PasteboardRepresentation> content;
        // Empty means the read must give no item.
        std::optional<ClipboardType> expected;
    } cases[] = {
        {"tiff and text", {rep(kTiff, encoded(picture(), "TIFF")), plain(QStringLiteral("caption"))}, ClipboardType::image},
        {"png and rtf", {rep(kPng, png), rep(kRtf, rtf)}, ClipboardType::image},
        {"rtf and text", {rep(kRtf, rtf), plain(QStringLiteral("Rich"))}, ClipboardType::richText},
        {"link with spaces", {plain(QStringLiteral("  https://example.org/a?b=1  "))}, ClipboardType::url},
        {"ftp link", {plain(QStringLiteral("ftp://example.org/file"))}, ClipboardType::url},
        {"capital scheme", {plain(QStringLiteral("HTTPS://example.org"))}, ClipboardType::text},
        {"mailto", {plain(QStringLiteral("mailto:someone@example.org"))}, ClipboardType::text},
        {"file url and text", {rep(kUris, uris), plain(QStringLiteral("/etc/hostname"))}, ClipboardType::text},
        {"file url alone", {rep(kUris, uris)}, ClipboardType::file},
        {"gif alone", {rep(kGif, kGifBytes)}, ClipboardType::image},
        {"unknown", {rep(QStringLiteral("application/x-thing"), "x")}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ClipboardItem> item = read(c.content);
        // Stops the test when one side has an item and the other has not. Past this point a
        // present item guarantees a present c.expected, which the dereference below relies on.
        ASSERT_EQ(item.has_value(), c.expected.has_value()) << c.name;
        if (item) {
            EXPECT_EQ(item->type, *c.expected) << c.name;
        }
    }
}

TEST_F(ReaderTest, TextKindsKeepTheTextAsCopied)
{
    const std::optional<RunningApplication> source = editor();
    struct Case {
        QList<PasteboardRepresentation> content;
        ClipboardType type;
        QString text;
    } cases[] = {
        {{plain(QStringLiteral(" word "))}, ClipboardType::text, QStringLiteral(" word ")},
        {{plain(QStringLiteral("line\r\n"))}, ClipboardType::text, QStringLiteral("line\r\n")},
        {{plain(QStringLiteral(" https://example.org "))}, ClipboardType::url, QStringLiteral(" https://example.org ")},
        // LibreOffice ends its RTF with a NUL.
        {{rep(kRtf, QByteArray("{\\rtf1\\ansi Hello {\\b world}\\par}\0", 33)), plain(QStringLiteral("other"))},
         ClipboardType::richText,
         QStringLiteral("Hello world\n")},
        // Unreadable RTF falls back to the plain string and stays rich text.
        {{rep(kRtf, "not rtf at all"), plain(QStringLiteral("plain form"))}, ClipboardType::richText,
         QStringLiteral("plain form")},
        // RTF without characters of its own (only a picture) keeps the plain string too.
        {{rep(kRtf, "{\\rtf1{\\pict\\pngblip 89504e47}}"), plain(QStringLiteral("caption"))}, ClipboardType::richText,
         QStringLiteral("caption")},
    };
    for (const Case& c : cases) {
        const std::optional<ClipboardItem> item = read(c.content, source);
        ASSERT_TRUE(item) << c.text.toStdString();
        EXPECT_EQ(item->type, c.type);
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->contentHash, ContentHasher::hash(c.text));
        EXPECT_EQ(item->sourceAppName, QStringLiteral("Mousepad"));
        EXPECT_EQ(item->sourceBundleIdentifier, QStringLiteral("org.xfce.mousepad"));
        // One check for six fields: a new text item has no path, pin, favourite mark or sensitive
        // flag, and the expression is true as soon as one of them is set.
        EXPECT_FALSE(item->imagePath || item->filePath || item->isPinned || item->isFavorite || item->isSensitive);
        // A new item takes one moment for both times; two separate clock readings could differ.
        EXPECT_EQ(item->createdAt, item->updatedAt);
        EXPECT_FALSE(item->id.isNull());
    }
    EXPECT_TRUE(written.isEmpty());

    // The same characters as text and as rich text have one hash, so they merge.
    EXPECT_EQ(read({plain(QStringLiteral("Same"))})->contentHash,
              read({rep(kRtf, "{\\rtf1 Same}"), plain(QStringLiteral("x"))})->contentHash);
    // Spaces at the ends take part in the hash, so these two are different items although they
    // look alike once trimmed.
    EXPECT_NE(read({plain(QStringLiteral("Same"))})->contentHash, read({plain(QStringLiteral(" Same "))})->contentHash);
}

// An item needs at least one character that is neither whitespace nor NUL. For RTF this holds for
// the fallback too: when the RTF gives only spaces and breaks and the plain string is blank,
// nothing is made.
TEST_F(ReaderTest, BlankOrBrokenTextGivesNoItem)
{
    const QList<QList<PasteboardRepresentation>> cases = {
        {plain(QString())},
        {plain(QStringLiteral(" \n\t\r\n "))},
        {plain(QString(QChar(0x3000)) + QChar(0x2029))}, // ideographic space, paragraph separator
        {rep(QStringLiteral("text/plain"), QByteArray(5, '\0'))},
        {rep(kRtf, "{\\rtf1\\ansi   \\par \\tab }"), plain(QStringLiteral("  "))},
        {rep(kRtf, "{\\rtf1 ")},           // unreadable RTF and no plain string
        {rep(kRtf, QByteArray("\0", 1))},
        {},
    };
    // value(0) gives a default representation for the empty list in the last case, where at(0) or
    // first() would be out of range while the message is built.
    for (const auto& content : cases)
        EXPECT_FALSE(read(content)) << content.value(0).data.toStdString();

    // Nesting beyond reason, and a document of several megabytes.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200'000, '{') + "hidden" + QByteArray(200'000, '}');
    // 200,000 nested groups have to be given up without exhausting the stack. Getting "fallback"
    // and not "hidden" shows that the RTF was treated as unreadable and the plain string used.
    EXPECT_EQ(read({rep(kRtf, deep), plain(QStringLiteral("fallback"))})->text, QStringLiteral("fallback"));
    QByteArray huge = "{\\rtf1\\ansi ";
    // Grows to 8 MiB, roughly 310,000 short paragraphs of 27 bytes. The closing brace is added
    // only when the document is offered, since it would end the outer group.
    while (huge.size() < (8 << 20))
        huge += "some {\\i styled} words\\par ";
    const std::optional<ClipboardItem> big = read({rep(kRtf, huge + "}")});
    ASSERT_TRUE(big);
    // The inner group leaves just its word, \par becomes a newline, and the space after a control
    // word belongs to that word, so the next line does not begin with a space.
    EXPECT_TRUE(big->text->startsWith(QLatin1String("some styled words\n")));

    // Bytes that are not UTF-8 still make one whole text item.
    const std::optional<ClipboardItem> item = read({rep(QStringLiteral("text/plain"), "caf\xe9 \xff\xfe ok")});
    ASSERT_TRUE(item);
    // Only the readable ends are checked, which leaves open what the broken bytes in the middle
    // turn into. The hash is then compared with that of the decoded text, not of the offered
    // bytes.
    EXPECT_TRUE(item->text->startsWith(QLatin1String("caf")));
    EXPECT_TRUE(item->text->endsWith(QLatin1String(" ok")));
    EXPECT_EQ(item->contentHash, ContentHasher::hash(*item->text));
}

// A long text is handed over to be finished elsewhere (as its bytes when it is long however it
// decodes); finished, it is the item the short way makes, or none where that makes none.
TEST_F(ReaderTest, ALongTextFinishedElsewhereIsTheItemReadMakes)
{
    // Mixes one-, two-, three- and four-byte UTF-8 characters, so the byte count and the UTF-16
    // length of the log are far apart and a cut at a fixed byte offset could fall inside a
    // character.
    QString log;
    while (log.size() < 600'000)
        log += QStringLiteral("INFO “кэш” обновлён — 缓存已更新 تم 🙂\n");
    // Three bytes each in UTF-8, so the first visible character comes after 3000 bytes. Telling
    // this text from a blank one takes looking past them.
    const QString spaces(1000, QChar(0x3000));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool asBytes; // handed over undecoded
    };
    // Three UTF-8 bytes can make a single UTF-16 unit, so a byte count proves a text long only
    // when it is well above the limit. "long only in UTF-16" has ten units more than
    // largeTextLength but not that many bytes, and is therefore handed over decoded. "all spaces"
    // gives no item, so its asBytes value is not looked at.
    const Case cases[] = {
        {"a long log", log.toUtf8(), true},
        {"long only in UTF-16", log.left(ClipboardReader::largeTextLength + 10).toUtf8(), false},
        {"after ideographic spaces", (spaces + log).toUtf8(), true},
        {"all spaces", QString(800'000, QLatin1Char(' ')).toUtf8() + QByteArray(3, '\0'), false},
        {"a link with a log after it", (QStringLiteral("https://example.org/a ") + log).toUtf8(), false},
        {"a secret, then broken bytes", "password: hunter2hunter\n" + log.toUtf8() + "\xff\xfe end\0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The short way serves as the reference. It also puts the bytes on the board, and the
        // deferred read below takes the same content from there.
        const std::optional<ClipboardItem> expected = read({rep(QStringLiteral("text/plain"), c.bytes)}, editor());
        std::optional<ClipboardReader::LargeText> large;
        // The two nullptr arguments leave out the list of written files and the deferred picture;
        // only a long text may be handed over. No item is returned even when there is one to make,
        // because it is still unfinished.
        EXPECT_FALSE(reader.read(board, editor(), settings, nullptr, nullptr, &large));
        // Both ways must agree on whether there is an item at all. For "all spaces" neither has
        // one, and the case ends here before `large` is dereferenced.
        ASSERT_EQ(large.has_value(), expected.has_value());
        if (!expected)
            continue;
        // A null string marks a text that was handed over as raw bytes; a decoded one has its
        // characters here already.
        EXPECT_EQ(large->text.isNull(), c.asBytes);
        // finishText() is called without a reader, so the hash function has to be passed in.
        // Taking it from the same reader is what makes the two hashes comparable.
        const ClipboardItem item = ClipboardReader::finishText(*large, reader.hashFunction());
        EXPECT_EQ(item.type, expected->type);
        EXPECT_EQ(item.text, expected->text);
        EXPECT_EQ(item.contentHash, expected->contentHash);
        EXPECT_EQ(item.isSensitive, expected->isSensitive);
        // finishText() receives no source application, so what is known about it has to travel
        // inside the LargeText from the moment of the read.
        EXPECT_EQ(item.sourceBundleIdentifier, expected->sourceBundleIdentifier);
    }
}

// Three separate grounds for the flag: the source application, a marker type on the pasteboard,
// and the text itself. The same harmless sentence is used for the first two, so that the text
// cannot be what raises it.
TEST_F(ReaderTest, SensitivityOfText)
{
    RunningApplication vault;
    vault.localizedName = QStringLiteral("KeePassXC");
    vault.bundleIdentifier = QStringLiteral("org.keepassxc.KeePassXC");
    const QString harmless = QStringLiteral("lunch at noon");

    EXPECT_FALSE(read({plain(harmless)})->isSensitive);
    EXPECT_TRUE(read({plain(harmless)}, vault)->isSensitive);
    EXPECT_TRUE(read({plain(harmless), rep(QStringLiteral("x-kde-passwordManagerHint"), "secret")})->isSensitive);
    // The marker counts by being present; its data is empty here. The next line shows that the
    // type name is matched with its case.
    EXPECT_TRUE(read({plain(harmless), rep(QStringLiteral("org.nspasteboard.ConcealedType"), "")})->isSensitive);
    EXPECT_FALSE(read({plain(harmless), rep(QStringLiteral("org.nspasteboard.concealedtype"), "")})->isSensitive);
    EXPECT_TRUE(read({plain(QStringLiteral("db password = \"s3cr3t-value\""))})->isSensitive);
    // Rich text is judged as well, by the characters the RTF holds, with no plain string offered
    // beside it.
    EXPECT_TRUE(read({rep(kRtf, "{\\rtf1 token 4111111111111111}")})->isSensitive);
    // Images and files are never flagged by the reader.
    EXPECT_FALSE(read({rep(kPng, encoded(picture(), "PNG"))}, vault)->isSensitive);
}

// The hash of a still picture is made from its canonical pixels and not from the file, so
// encodings of one picture merge while each read saves a file of its own. The file is a PNG
// whatever was offered, readable and writable by its owner alone, and the caption offered beside
// it is dropped.
TEST_F(ReaderTest, ImagesAreSavedAndHashedOverTheirPixels)
{
    const QImage image = picture(3);
    const std::optional<ClipboardItem> png = read({rep(kPng, encoded(image, "PNG")), plain(QStringLiteral("alt"))},
                                                  editor());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->type, ClipboardType::image);
    EXPECT_FALSE(png->text);
    ASSERT_TRUE(png->imagePath);
    EXPECT_TRUE(png->imagePath->endsWith(QLatin1String(".png")));
    EXPECT_EQ(modeOf(*png->imagePath), 0600);
    // QImage compares formats as well as pixels, and loading a PNG may give another 32-bit format,
    // so the saved file is converted before the comparison.
    EXPECT_EQ(QImage(*png->imagePath).convertToFormat(QImage::Format_ARGB32), image);
    EXPECT_EQ(written, QStringList{*png->imagePath});
    EXPECT_EQ(png->contentHash, ContentHasher::hash(ClipboardReader::canonicalImageBytes(image)));
    EXPECT_EQ(png->sourceBundleIdentifier, QStringLiteral("org.xfce.mousepad"));

    // The same picture in another encoding hashes the same, in a file of its own.
    const std::optional<ClipboardItem> tiff = read({rep(kTiff, encoded(image.convertToFormat(QImage::Format_RGB32), "TIFF"))});
    // RGB32 has no alpha channel; the hashes can only match because the picture is opaque.
    ASSERT_TRUE(tiff && tiff->imagePath);
    EXPECT_EQ(tiff->contentHash, png->contentHash);
    EXPECT_NE(tiff->imagePath, png->imagePath);
    EXPECT_NE(read({rep(kPng, encoded(picture(4), "PNG"))})->contentHash, png->contentHash);

    // A PNG label on bytes that do not decode: the TIFF beside it is used.
    EXPECT_TRUE(read({rep(kPng, "garbage"), rep(kTiff, encoded(image, "TIFF"))}));
    // Nothing decodable: no item and nothing written.
    const qsizetype files = entriesOf(FileStorage::imagesDirectory()).size();
    EXPECT_FALSE(read({rep(kPng, "garbage")}));
    EXPECT_FALSE(read({rep(kPng, QByteArray())}));
    // The two failed reads must leave no empty or half-made file behind, so the count taken just
    // before them still holds.
    EXPECT_EQ(entriesOf(FileStorage::imagesDirectory()).size(), files);
}

// A GIF goes around the pixel route: its bytes are stored untouched and hashed as they are, so no
// frame is lost to decoding. It follows that a GIF and a PNG of the same picture do not share a
// hash. The PNG offered beside it is not saved too, hence a single written file.
TEST_F(ReaderTest, GifsAreKeptByteForByte)
{
    const std::optional<ClipboardItem> gif = read({rep(kGif, kGifBytes), rep(kPng, encoded(picture(), "PNG"))});
    ASSERT_TRUE(gif && gif->imagePath);
    EXPECT_TRUE(gif->imagePath->endsWith(QLatin1String(".gif")));
    QFile file(*gif->imagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kGifBytes);
    EXPECT_EQ(gif->contentHash, ContentHasher::hash(kGifBytes));
    EXPECT_TRUE(gif->isGif());
    EXPECT_EQ(written.size(), 1);
}

TEST_F(ReaderTest, AnImageThatCannotBeWrittenYetIsStillAnItem)
{
    // A data folder that cannot be made: the GIF and the PNG wait in memory for it.
    const QString blocker = makeTempDir() + QStringLiteral("/not-a-folder");
    // Creates an empty regular file. A folder cannot be made beneath one, whatever the user's
    // permissions, so the failure also happens when the tests run as root.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // The variable has to change before the reset, so that FileStorage starts over with the
    // unusable location.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    FileStorage::resetForTesting();
    const std::optional<ClipboardItem> gif = read({rep(kGif, kGifBytes), rep(kPng, encoded(picture(), "PNG"))});
    const std::optional<ClipboardItem> png = read({rep(kPng, encoded(picture(), "PNG"))});
    ASSERT_TRUE(gif && gif->imagePath && png && png->imagePath);
    // The GIF is compared byte for byte because it is kept as offered; the PNG is encoded by the
    // program, so for it the test asks only whether it is held.
    EXPECT_EQ(FileStorage::heldBytes(*gif->imagePath), kGifBytes);
    EXPECT_TRUE(FileStorage::isHeld(*png->imagePath));
    EXPECT_FALSE(QFile::exists(*png->imagePath));
    // A held picture is reported as written although no file exists yet. The list has one entry
    // because the second read() cleared the GIF's.
    EXPECT_EQ(written, QStringList{*png->imagePath});
    qputenv("XDG_DATA_HOME", previous);
    FileStorage::resetForTesting();
}

// By reference, the item points at the user's file and hashes its path, so copying the same file
// again merges with the first. With copyContents each read makes a new private file, with a path
// and hash different from the reference. In both modes the first usable entry of the list decides,
// and the rest are left out.
TEST_F(ReaderTest, FilesByReferenceOrAsPrivateCopies)
{
    const QString folder = makeTempDir();
    const QString first = folder + QStringLiteral("/a b.txt");
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("contents");
    // Closing flushes the buffered text to disk; the copy made later reads the file through its
    // path.
    f.close();
    // What a file manager offers: CRLF entries, a comment, a trailing NUL, several files.
    const QByteArray uris = "# copied\r\n" + QUrl::fromLocalFile(first).toEncoded() + "\r\nfile://" + folder.toUtf8()
        + "/other.txt\r\n" + QByteArray("\0", 1);

    const std::optional<ClipboardItem> reference = read({rep(kUris, uris)}, editor());
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->type, ClipboardType::file);
    EXPECT_EQ(reference->text, QStringLiteral("a b.txt"));
    // The space is %20 in the URI and must come back decoded. The comment line before it and
    // other.txt after it are passed over.
    EXPECT_EQ(reference->filePath, first);
    EXPECT_EQ(reference->contentHash, ContentHasher::hash(first));
    EXPECT_FALSE(reference->isSensitive);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(read({rep(kUris, uris)})->contentHash, reference->contentHash);

    // Stays in force to the end of the test, so the missing file and the odd lists below are read
    // in copying mode as well.
    settings.fileStorageMode = FileStorageMode::copyContents;
    const std::optional<ClipboardItem> copy = read({rep(kUris, uris)});
    ASSERT_TRUE(copy && copy->filePath);
    EXPECT_TRUE(copy->filePath->startsWith(FileStorage::filesDirectory() + QLatin1Char('/')));
    EXPECT_EQ(copy->text, QStringLiteral("a b.txt"));
    EXPECT_EQ(written, QStringList{*copy->filePath});
    EXPECT_NE(copy->contentHash, reference->contentHash);
    EXPECT_NE(read({rep(kUris, uris)})->filePath, copy->filePath);

    // A copy that fails keeps the file's own path.
    const QString missing = folder + QStringLiteral("/gone.txt");
    const std::optional<ClipboardItem> failed = read({rep(kUris, QUrl::fromLocalFile(missing).toEncoded())});
    // The file does not exist, so there is nothing to copy, yet the item is kept with the original
    // path and no written file is reported.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->filePath, missing);
    EXPECT_TRUE(written.isEmpty());

    // Lists without a usable local file give nothing.
    for (const QByteArray& odd : {QByteArray("# only a comment\r\n"), QByteArray("https://example.org/x\r\n"),
                                  QByteArray("file://otherhost/etc/passwd\r\n"), QByteArray("\0\0", 2),
                                  QByteArray("::::\r\n%%%\n"), QByteArray()}) {
        // Covers a comment, a web link, a file URL naming another host, bare NULs, malformed lines
        // and an empty list: none of them names a path on this machine.
        EXPECT_FALSE(read({rep(kUris, odd)})) << odd.toStdString();
    }
}

TEST_F(ReaderTest, SwitchedOffKindsAreNotReadOrWritten)
{
    // By reference, a file item writes nothing, and the check for an empty files folder below
    // would prove nothing. With copying on, a file read in spite of its switch would leave a
    // trace.
    settings.fileStorageMode = FileStorageMode::copyContents;
    settings.saveImages = false;
    settings.saveFiles = false;
    settings.saveText = false;
    // A real file, so that the refusal comes from the switch and not from a missing source.
    const QString file = makeTempDir() + QStringLiteral("/f.txt");
    QFile(file).open(QIODevice::WriteOnly);

    EXPECT_FALSE(read({rep(kPng, encoded(picture(), "PNG"))}));
    EXPECT_FALSE(read({rep(kGif, kGifBytes), rep(kPng, encoded(picture(), "PNG"))}));
    EXPECT_FALSE(read({rep(kUris, QUrl::fromLocalFile(file).toEncoded())}));
    EXPECT_FALSE(read({plain(QStringLiteral("text"))}));
    // The text switch covers rich text too.
    EXPECT_FALSE(read({rep(kRtf, "{\\rtf1 rich}")}));
    EXPECT_TRUE(entriesOf(FileStorage::imagesDirectory()).isEmpty());
    EXPECT_TRUE(entriesOf(FileStorage::filesDirectory()).isEmpty());
    // Links pass whatever the switches say.
    EXPECT_TRUE(read({plain(QStringLiteral("https://example.org"))}));
}

TEST_F(ReaderTest, NeverReadsTheFileManagersCutMarker)
{
    read({rep(kUris, "file:///etc/hostname\r\n"), rep(Pasteboard::kGnomeCopiedFilesType, "cut\nfile:///etc/hostname")});
    // The board records which types were asked for. The check after this one makes sure that the
    // read did take place, since an empty record would satisfy this one as well.
    EXPECT_FALSE(board.reads().contains(Pasteboard::kGnomeCopiedFilesType));
    EXPECT_TRUE(board.reads().contains(kUris));
}

// Uses the default reader in place of the fixture's, to check the hash that goes with a stored
// item. A plain digest of a text as short as "1234" could be found by trying the few possible
// values; with a key it cannot be compared that way.
TEST(ReaderHash, StoredHashIsKeyed)
{
    MemoryPasteboard board;
    board.simulateCopy({plain(QStringLiteral("1234"))});
    const std::optional<ClipboardItem> item = ClipboardReader().read(board, std::nullopt, AppSettings());
    ASSERT_TRUE(item && item->contentHash);
    EXPECT_EQ(item->contentHash, EncryptionService::shared().keyedContentHash(QStringLiteral("1234")));
    EXPECT_NE(item->contentHash, ContentHasher::hash(QStringLiteral("1234")));
    EXPECT_EQ(item->contentHash->toString().size(), 64);
}

TEST(ReaderHash, CanonicalImageBytesIgnoreTheEncoding)
{
    const QImage image = picture(5, QSize(7, 3));
    const QByteArray bytes = ClipboardReader::canonicalImageBytes(image);
    // 7 × 3 pixels at four bytes make 84, and 16 further bytes give 100. The size is the same
    // whatever format the image is held in.
    EXPECT_EQ(bytes.size(), 8 + 8 + 7 * 3 * 4);
    EXPECT_EQ(ClipboardReader::canonicalImageBytes(image.convertToFormat(QImage::Format_RGB32)), bytes);
    EXPECT_EQ(ClipboardReader::canonicalImageBytes(image.convertToFormat(QImage::Format_RGB888)), bytes);
    // Same pixels, other shape.
    // The converted image must outlive the one that borrows its pixels (ASan found a dangling temporary).
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // Four bytes a pixel leave no padding between rows, so the 84 bytes of a 7 × 3 image can be
    // viewed as 3 × 7 unchanged. With equal pixels, the difference must come from the other 16
    // bytes.
    const QImage reshaped(rgba.constBits(), 3, 7, QImage::Format_RGBA8888);
    EXPECT_NE(ClipboardReader::canonicalImageBytes(reshaped), bytes);
    EXPECT_TRUE(ClipboardReader::canonicalImageBytes(QImage()).isEmpty());
}

namespace {

// Whether a file is opened while it lives, as the kernel sees it.
class OpenWatch {
public:
    // The watch must be set on an existing file before the action under test, since inotify
    // reports just what happens afterwards. If either call fails, watching() stays false, and a
    // test has to check it first: opened() would answer false then too.
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watching = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns the descriptor and closes it once; a copy would close it a second time.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_watching; }
    // The descriptor does not block, so with no event waiting the read fails at once and the
    // answer is false. Reading also takes the events off the queue: a second call tells only of
    // later opens.
    bool opened()
    {
        char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// Declares both the SVG and the xlink namespace, so that the inner markup can use either form of
// href. The 40 × 30 size matches the picture saved as the secret file.
QByteArray svgAround(const QByteArray& inner)
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"30\">"
        + inner + "</svg>";
}

} // namespace

// Another program offers an SVG (beside a PNG that does not decode, or labelled as a PNG)
// whose <image> names a file of the user's: the file is never opened. A self-contained SVG,
// embedded pictures included, is still read.
TEST_F(ReaderTest, SvgPicturesOpenNoFileTheyName)
{
    const QString kSvg = QStringLiteral("image/svg+xml");
    const QString secret = makeTempDir(QStringLiteral("svg")) + QStringLiteral("/Фото “private” 📷.png");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The named file is a valid picture that could be drawn, so a refusal cannot be put down to
    // unreadable content. It is saved before the watches exist and does not count as an open.
    ASSERT_TRUE(red.save(secret, "PNG"));
    const QByteArray path = QFile::encodeName(secret);
    const QByteArray fileUrl = QUrl::fromLocalFile(secret).toEncoded();
    // Names the file one level down, for the cases where an outer SVG carries this one as base64
    // data and the reference is hidden from a look at the outer text.
    const QByteArray embeddedSvg = svgAround("<image width=\"40\" height=\"30\" xlink:href=\"" + fileUrl + "\"/>");

    struct Case {
        const char* name;
        QList<PasteboardRepresentation> content;
    };
    const auto image = [](const QByteArray& attribute) {
        return svgAround("<image x=\"0\" y=\"0\" width=\"40\" height=\"30\" " + attribute + "/>");
    };
    const QString fifo = QFileInfo(secret).path() + QStringLiteral("/pipe.png");
    // Opening a FIFO for reading waits until someone writes, and here nobody does, so a reader
    // that opened it could hang. That makes it a stricter case than an ordinary file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray fifoUrl = QUrl::fromLocalFile(fifo).toEncoded();
    const Case cases[] = {
        {"xlink:href, file URL", {rep(kPng, "garbage"), rep(kSvg, image("xlink:href=\"" + fileUrl + "\""))}},
        {"labelled as GIF", {rep(kGif, image("xlink:href=\"" + fileUrl + "\"")), rep(kPng, encoded(red, "PNG"))}},
        {"a FIFO, labelled as GIF", {rep(kGif, image("xlink:href=\"" + fifoUrl + "\"")), rep(kPng, "garbage")}},
        {"a FIFO, labelled as PNG", {rep(kPng, image("href=\"" + QFile::encodeName(fifo) + "\""))}},
        {"href, plain path", {rep(kPng, "garbage"), rep(kSvg, image("href=\"" + path + "\""))}},
        {"labelled as PNG", {rep(kPng, image("xlink:href=\"" + fileUrl + "\""))}},
        {"undeclared prefix", {rep(kPng, "garbage"), rep(kSvg, "<svg width=\"40\" height=\"30\"><image width=\"40\" "
                                                                   "height=\"30\" xlink:href=\"" + fileUrl + "\"/></svg>")}},
        {"an SVG embedded as data", {rep(kPng, "garbage"),
                                     rep(kSvg, image("xlink:href=\"data:image/svg+xml;base64," + embeddedSvg.toBase64() + "\""))}},
        {"an SVG labelled as PNG data", {rep(kPng, "garbage"),
                                         rep(kSvg, image("xlink:href=\"data:image/png;base64," + embeddedSvg.toBase64() + "\""))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New watches for each case, so that an open is blamed on the case that caused it.
        OpenWatch watch(secret);
        OpenWatch pipe(fifo);
        ASSERT_TRUE(watch.watching() && pipe.watching());
        const std::optional<ClipboardItem> item = read(c.content);
        EXPECT_FALSE(watch.opened());
        EXPECT_FALSE(pipe.opened());
        // The whole copy is refused, even in "labelled as GIF", where a readable PNG is offered as
        // well.
        EXPECT_FALSE(item.has_value());
    }

    // Drawn from itself alone: a shape, a fragment link and an embedded PNG.
    const QByteArray selfContained = svgAround(
        "<defs><rect id=\"box\" width=\"20\" height=\"30\" fill=\"#00c000\"/></defs><use xlink:href=\"#box\"/>"
        "<image x=\"20\" width=\"20\" height=\"30\" xlink:href=\"data:image/png;base64,"
        + encoded(red, "PNG").toBase64() + "\"/>");
    const std::optional<ClipboardItem> drawn = read({rep(kPng, "garbage"), rep(kSvg, selfContained)});
    ASSERT_TRUE(drawn && drawn->imagePath);
    const QImage saved(*drawn->imagePath);
    ASSERT_EQ(saved.size(), QSize(40, 30));
    // x = 5 lies in the left half, which is green only if the link to the fragment in the same
    // document was followed. x = 35 lies in the right half, filled by the embedded red PNG.
    EXPECT_EQ(saved.pixelColor(5, 15), QColor(0, 0xc0, 0));
    EXPECT_EQ(saved.pixelColor(35, 15), QColor(Qt::red));

    // Offered as a GIF, it is what it is: drawn as any SVG, kept as a PNG, not as a GIF.
    const std::optional<ClipboardItem> asGif = read({rep(kGif, selfContained), rep(kPng, "garbage")});
    ASSERT_TRUE(asGif && asGif->imagePath);
    EXPECT_TRUE(asGif->imagePath->endsWith(QLatin1String(".png")));
    EXPECT_FALSE(asGif->isGif());
    EXPECT_EQ(QImage(*asGif->imagePath).pixelColor(35, 15), QColor(Qt::red));
    // And a real GIF offered as a PNG is kept byte for byte.
    const std::optional<ClipboardItem> gifAsPng = read({rep(kPng, kGifBytes)});
    ASSERT_TRUE(gifAsPng && gifAsPng->imagePath);
    // The content decides, not the label, in this direction too.
    EXPECT_TRUE(gifAsPng->isGif());
    EXPECT_EQ(readFile(*gifAsPng->imagePath), kGifBytes);
}

namespace {

// The most memory the process has held since the last reset, in bytes.
qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel writes a line such as "VmHWM:   20480 kB". Dropping the six characters of the
        // label and trimming leaves "20480 kB", whose first word times 1024 gives 20,971,520
        // bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel lower the recorded peak to the present use. Without it,
// an earlier test's higher peak would hide the growth measured here.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

// A 17 KB SVG of 64 × 64 carrying 16 JPEGs of a few hundred bytes that each declare 8000 × 8000:
// its safety and size come from its text, off the main thread, and its embedded pictures count
// with their declared pixels, so it is refused before any of them is decoded.
TEST_F(ReaderTest, AnSvgsEmbeddedPicturesCountTowardThePixelBound)
{
    // Lays the pictures out four to a row in cells of 16: number 5 goes to x = 16, y = 16, and
    // sixteen of them fill the 64 × 64 area.
    const auto svgWith = [](const QByteArray& jpeg, int count) {
        QByteArray inner;
        for (int n = 0; n < count; ++n)
            inner += "<image x=\"" + QByteArray::number(n % 4 * 16) + "\" y=\"" + QByteArray::number(n / 4 * 16)
                + "\" width=\"16\" height=\"16\" xlink:href=\"data:image/jpeg;base64," + jpeg.toBase64() + "\"/>";
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" "
               "height=\"64\">" + inner + "</svg>";
    };
    const QByteArray huge = jpegClaiming({8000, 8000});
    // Keeps the premise of the test: the data is tiny, so a refusal must come from the declared
    // size and not from the number of bytes.
    ASSERT_LT(huge.size(), 1200);
    ScopedLogCapture log;
    resetPeakMemory();
    const qint64 before = peakMemory();
    board.simulateCopy({rep(kGif, svgWith(huge, 16)), rep(kPng, "garbage")});
    std::optional<ClipboardReader::Picture> picture;
    QElapsedTimer clock;
    clock.start();
    // Passing &picture asks for the deferred route: the read hands the picture over unfinished and
    // returns no item.
    EXPECT_FALSE(reader.read(board, std::nullopt, settings, &written, &picture));
    const qint64 mainThread = clock.elapsed();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, PictureContent::Format::svg) << "taken as it is, read on the worker";
    clock.restart();
    // Runs on the test's own thread, in place of a worker. The two times are printed and not
    // asserted, as they depend on the machine; memory and the log are what is checked.
    const ClipboardReader::PictureOutcome outcome = ClipboardReader::finishPicture(*picture, reader.hashFunction());
    const qint64 worker = clock.elapsed();
    const qint64 grown = peakMemory() - before;
    std::cout << "16 embedded 8000 x 8000 JPEGs: main thread " << mainThread << " ms, worker " << worker
              << " ms, peak memory grown " << (grown >> 20) << " MiB\n";
    EXPECT_FALSE(outcome.item);
    EXPECT_TRUE(outcome.writtenFiles.isEmpty());
    EXPECT_LT(grown, qint64(64) << 20) << "one such JPEG decoded would take 244 MiB";
    // The document is refused once as a whole, not once for each embedded picture.
    EXPECT_EQ(log.logged().filter(QStringLiteral("embedded pictures is larger")).size(), 1);

    // Small embedded pictures in all are drawn as before.
    const std::optional<ClipboardItem> small = read({rep(kPng, svgWith(jpegClaiming({8, 8}), 16))});
    ASSERT_TRUE(small && small->imagePath);
    EXPECT_EQ(QImage(*small->imagePath).size(), QSize(64, 64));
    // An embedded picture whose size cannot be told is refused with it.
    EXPECT_FALSE(read({rep(kPng, svgWith(huge.left(20), 1))}));
}

// A progressive JPEG whose thousands of scans would take the decoder many seconds: it is stopped
// at the decoding bound and refused with a log line.
TEST_F(ReaderTest, APictureThatDecodesTooLongIsRefusedAtTheBound)
{
    constexpr int bound = 300;
    // Applies to the whole process, so it is set back straight after the timed call, before the
    // expectations run.
    PictureContent::setDecodeMillisecondsForTesting(bound);
    const QByteArray jpeg = jpegWithScans({2048, 2048}, 20000);
    // An empty array would be refused as undecodable, and the time bound would not be tested.
    ASSERT_FALSE(jpeg.isEmpty());
    ScopedLogCapture log;
    board.simulateCopy({rep(kPng, jpeg)});
    std::optional<ClipboardReader::Picture> picture;
    EXPECT_FALSE(reader.read(board, std::nullopt, settings, &written, &picture));
    ASSERT_TRUE(picture);
    QElapsedTimer clock;
    clock.start();
    const ClipboardReader::PictureOutcome outcome = ClipboardReader::finishPicture(*picture, reader.hashFunction());
    const qint64 elapsed = clock.elapsed();
    PictureContent::setDecodeMillisecondsForTesting(0);
    std::cout << jpeg.size() / 1024 << " KiB of 20000 scans: refused after " << elapsed << " ms\n";
    EXPECT_FALSE(outcome.item);
    EXPECT_TRUE(outcome.writtenFiles.isEmpty());
    // Ten times the bound, 3000 ms, leaves room for a slow machine and for the decoder to reach a
    // point where it can stop.
    EXPECT_LT(elapsed, 10 * bound) << "about 100 s without the bound";
    // The text contains the bound, so a change to `bound` needs the same change here.
    EXPECT_EQ(log.logged().filter(QStringLiteral("took longer than 300 ms to decode")).size(), 1);
    // Within the bound the same picture with a few scans is kept.
    EXPECT_TRUE(read({rep(kPng, jpegWithScans({64, 64}, 3))}));
}
