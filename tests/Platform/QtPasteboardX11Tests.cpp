#include "Platform/QtPasteboard.h"
#include "Platform/SystemLog.h"
#include "X11TestSupport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <signal.h>

using namespace pastrelo;
using namespace std::chrono_literals;

namespace {

const QString kXclip = QStringLiteral("xclip");

// Bytes of a literal, embedded NULs included.
template <std::size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    static const QString dir = test::makeTempDir(QStringLiteral("clip"));
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A real PNG of noise, so it neither compresses nor fits one X request: about 21 MB.
const QByteArray& bigPng()
{
    static const QByteArray png = [] {
        QImage image(2700, 2700, QImage::Format_RGB888);
        quint32 state = 12345;
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width() * 3; ++x) {
                state = state * 1664525u + 1013904223u;
                line[x] = static_cast<uchar>(state >> 24);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 0);
        return bytes;
    }();
    return png;
}

// Another client copies with xclip (kept in the foreground so we can stop it by its pid).
struct ForeignCopy {
    test::ChildProcess process;
    bool started = false;

    // type "xsel" copies text with xsel instead.
    ForeignCopy(QtPasteboard& board, const QString& type, const QByteArray& bytes)
    {
        const qint64 before = board.changeCount();
        if (type == QLatin1String("xsel")) {
            started = process.start(QStringLiteral("xsel"),
                                    {QStringLiteral("--clipboard"), QStringLiteral("--input"), QStringLiteral("--nodetach")},
                                    bytes);
        } else {
            QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")};
            if (!type.isEmpty())
                args << QStringLiteral("-t") << type;
            args << QStringLiteral("-i") << writeFile(QStringLiteral("copy.bin"), bytes);
            started = process.start(kXclip, args);
        }
        started = started && test::waitUntil([&] { return board.changeCount() > before; }, 10s);
    }

    // Ends the copy and waits for the notice of the owner's exit, so that notice cannot be
    // taken for the next copy.
    bool end(QtPasteboard& board)
    {
        const qint64 before = board.changeCount();
        process.stop();
        return test::waitUntil([&] { return board.changeCount() > before; }, 5s);
    }
};

// Notices of owners that went away in earlier tests may still be on their way.
void settle()
{
    test::waitUntil([] { return false; }, 300ms);
}

QByteArray xclipOut(const QString& target)
{
    QByteArray output;
    const int status = test::runProcess(kXclip,
                                        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-t"), target},
                                        &output, {}, 60s);
    return status == 0 ? output : QByteArray("<xclip failed>");
}

} // namespace

TEST(QtPasteboardX11, CopiesOfOtherClientsAreSeenWithTheirTypesAndBytes)
{
    QtPasteboard board;
    settle();
    const QByteArray gif = bytesOf("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
                                   "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;");
    struct Case {
        const char* what;
        QString xclipTarget;  // empty: xclip's default, UTF8_STRING; "xsel": a text copied with xsel
        QByteArray bytes;
        QString type;         // the declared type to read back
    };
    const Case cases[] = {
        {"UTF-8 text", {}, QByteArray("Grüße – ünïcode ✓"), QStringLiteral("text/plain")},
        {"text from xsel", QStringLiteral("xsel"), QByteArray("line one\nline two ✓"), QStringLiteral("text/plain")},
        {"rich text", QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\ansi hello}"), QStringLiteral("text/rtf")},
        {"GIF", QStringLiteral("image/gif"), gif, QStringLiteral("image/gif")},
        {"file list", QStringLiteral("text/uri-list"), QByteArray("file:///etc/hosts\r\nfile:///tmp/a%20b\r\n"),
         QStringLiteral("text/uri-list")},
        {"20 MB PNG", QStringLiteral("image/png"), bigPng(), QStringLiteral("image/png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = board.changeCount();
        ForeignCopy copy(board, c.xclipTarget, c.bytes);
        ASSERT_TRUE(copy.started);
        EXPECT_EQ(board.changeCount(), before + 1);
        EXPECT_EQ(board.types(), QStringList{c.type});
        const auto bytes = board.data(c.type);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), c.bytes.size());
        EXPECT_TRUE(*bytes == c.bytes);
        // xclip answers any target with its one content: we must only ask for what it offers.
        const QString other = c.type == QLatin1String("image/png") ? QStringLiteral("text/plain") : QStringLiteral("image/png");
        EXPECT_EQ(board.data(other), std::nullopt);
        if (c.type == QLatin1String("text/plain"))
            EXPECT_EQ(board.string(), QString::fromUtf8(c.bytes));
        else
            EXPECT_EQ(board.string(), std::nullopt);
        ASSERT_TRUE(copy.end(board));
        EXPECT_TRUE(board.types().isEmpty());
    }
    EXPECT_GT(bigPng().size(), 20'000'000);
}

TEST(QtPasteboardX11, FileListAndPasswordHintOfAQtOwner)
{
    QtPasteboard board;
    settle();
    {
        const qint64 before = board.changeCount();
        test::ChildProcess owner;
        ASSERT_TRUE(owner.start(test::platformTestHelper(),
                                {QStringLiteral("own"), QStringLiteral("text/plain"),
                                 writeFile(QStringLiteral("secret.txt"), "s3cr3t-Päss"),
                                 QStringLiteral("x-kde-passwordManagerHint"), writeFile(QStringLiteral("hint"), "secret")}));
        ASSERT_FALSE(owner.waitForLine("ready").isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return board.changeCount() > before; }));
        const QStringList types = board.types();
        EXPECT_EQ(types, (QStringList{QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")}));
        EXPECT_EQ(board.string(), QString::fromUtf8("s3cr3t-Päss"));
        EXPECT_EQ(board.data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

        // The owner goes away: one more change, and nothing is left.
        const qint64 during = board.changeCount();
        owner.stop();
        ASSERT_TRUE(test::waitUntil([&] { return board.changeCount() > during; }));
        EXPECT_TRUE(board.types().isEmpty());
        EXPECT_EQ(board.string(), std::nullopt);
    }
    {
        // A file manager's cut: reading its cut target would make it drop the pending cut.
        const qint64 before = board.changeCount();
        test::ChildProcess owner;
        ASSERT_TRUE(owner.start(test::platformTestHelper(),
                                {QStringLiteral("own"), QStringLiteral("text/uri-list"),
                                 writeFile(QStringLiteral("uris"), bytesOf("file:///etc/hosts\r\nfile:///etc/passwd\0")),
                                 Pasteboard::kGnomeCopiedFilesType,
                                 writeFile(QStringLiteral("cut"), bytesOf("cut\nfile:///etc/hosts\nfile:///etc/passwd\0"))}));
        ASSERT_FALSE(owner.waitForLine("ready").isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return board.changeCount() > before; }));
        EXPECT_TRUE(board.types().contains(Pasteboard::kGnomeCopiedFilesType));
        EXPECT_EQ(board.fileURLs(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/etc/hosts")),
                                                 QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))}));
        EXPECT_EQ(board.data(Pasteboard::kGnomeCopiedFilesType), std::nullopt);
        EXPECT_FALSE(owner.waitForLine("read text/uri-list", 2s).isEmpty());
        for (const QByteArray& line : owner.lines())
            EXPECT_NE(line, "read " + Pasteboard::kGnomeCopiedFilesType.toLatin1());
        const qint64 during = board.changeCount();
        owner.stop();
        ASSERT_TRUE(test::waitUntil([&] { return board.changeCount() > during; }));
    }
}

TEST(QtPasteboardX11, OwnWritesCountAtOnceAndOtherClientsReadThem)
{
    QtPasteboard board;
    settle();
    qint64 count = board.changeCount();

    ASSERT_TRUE(board.setString(QString::fromUtf8("héllo ✓")));
    EXPECT_EQ(board.changeCount(), ++count);
    EXPECT_EQ(xclipOut(QStringLiteral("UTF8_STRING")), QByteArray("héllo ✓"));
    EXPECT_EQ(board.string(), QString::fromUtf8("héllo ✓"));

    // One call puts a whole set on the clipboard, as a paste of files does.
    const QByteArray uris("file:///etc/hosts\r\n");
    const QByteArray copied("copy\nfile:///etc/hosts");
    ASSERT_TRUE(board.write({{QStringLiteral("text/plain"), "hosts"},
                             {QStringLiteral("text/uri-list"), uris},
                             {Pasteboard::kGnomeCopiedFilesType, copied}}));
    EXPECT_EQ(board.changeCount(), ++count);
    const QByteArray targets = xclipOut(QStringLiteral("TARGETS"));
    for (const char* target : {"text/plain", "UTF8_STRING", "text/uri-list", "x-special/gnome-copied-files"})
        EXPECT_TRUE(targets.split('\n').contains(QByteArray(target))) << target;
    EXPECT_EQ(xclipOut(QStringLiteral("text/uri-list")), uris);
    EXPECT_EQ(xclipOut(QStringLiteral("x-special/gnome-copied-files")), copied);
    EXPECT_EQ(xclipOut(QStringLiteral("UTF8_STRING")), QByteArray("hosts"));
    EXPECT_EQ(board.fileURLs(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/etc/hosts"))});

    // A clear leaves us owning nothing, and no late second notice follows.
    EXPECT_EQ(board.clearContents(), ++count);
    EXPECT_TRUE(board.types().isEmpty());
    test::waitUntil([] { return false; }, 400ms);
    EXPECT_EQ(board.changeCount(), count);

    // setData adds to our own set, one change each.
    ASSERT_TRUE(board.setString(QStringLiteral("caption")));
    ASSERT_TRUE(board.setData(QStringLiteral("image/png"), bigPng()));
    count += 2;
    EXPECT_EQ(board.changeCount(), count);
    EXPECT_EQ(board.types(), (QStringList{QStringLiteral("text/plain"), QStringLiteral("image/png")}));
    const QByteArray png = xclipOut(QStringLiteral("image/png"));
    EXPECT_EQ(png.size(), bigPng().size());
    EXPECT_TRUE(png == bigPng());
    EXPECT_EQ(xclipOut(QStringLiteral("UTF8_STRING")), QByteArray("caption"));

    // Someone else copies: our next setData starts afresh instead of adding to their content.
    ForeignCopy other(board, {}, "theirs");
    ASSERT_TRUE(other.started);
    ASSERT_TRUE(board.setData(QStringLiteral("text/rtf"), "{\\rtf1 x}"));
    EXPECT_EQ(board.types(), QStringList{QStringLiteral("text/rtf")});
}

TEST(QtPasteboardX11, AnOwnerThatNeverAnswersCostsOneShortWaitAndLosesNoLaterCopy)
{
    QtPasteboard board;
    settle();
    ScopedLogCapture log;
    ForeignCopy hung(board, {}, "from a hung program");
    ASSERT_TRUE(hung.started);
    ASSERT_EQ(::kill(static_cast<pid_t>(hung.process.pid()), SIGSTOP), 0);

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(board.types().isEmpty());
    const qint64 firstWait = timer.elapsed();
    EXPECT_LT(firstWait, 3000);  // Qt alone would take 5 s here, and 15 s for the text
    EXPECT_TRUE(board.ownerIsUnresponsive());
    EXPECT_EQ(log.logged().size(), 1);

    // The rest of this change does not wait again.
    timer.restart();
    EXPECT_EQ(board.string(), std::nullopt);
    EXPECT_EQ(board.data(QStringLiteral("text/plain")), std::nullopt);
    EXPECT_TRUE(board.types().isEmpty());
    EXPECT_LT(timer.elapsed(), 500);

    // The next copy of another program is read normally.
    ForeignCopy later(board, {}, "a later copy");
    ASSERT_TRUE(later.started);
    EXPECT_FALSE(board.ownerIsUnresponsive());
    EXPECT_EQ(board.string(), QStringLiteral("a later copy"));
    EXPECT_TRUE(later.end(board));
}
