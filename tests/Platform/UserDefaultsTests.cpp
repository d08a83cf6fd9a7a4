#include "Platform/JsonSalvage.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pastrelo;

namespace {

QString freshPath()
{
    return test::makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/Pastrelo/defaults.json");
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(UserDefaults, TypedValuesSurviveAReload)
{
    const QString path = freshPath();
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.setString(QStringLiteral("s"), QStringLiteral("héllo 😀")));
        EXPECT_TRUE(defaults.setNumber(QStringLiteral("n"), 42.5));
        EXPECT_TRUE(defaults.setBoolean(QStringLiteral("b"), true));
        EXPECT_TRUE(defaults.setData(QStringLiteral("d"), QByteArray("\x00\x01\xff", 3)));
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("s")), QStringLiteral("héllo 😀"));
    EXPECT_EQ(reread.number(QStringLiteral("n")), 42.5);
    EXPECT_EQ(reread.boolean(QStringLiteral("b")), true);
    EXPECT_EQ(reread.data(QStringLiteral("d")), QByteArray("\x00\x01\xff", 3));
    // A value of another type is none for the other getters.
    EXPECT_FALSE(reread.data(QStringLiteral("s")).has_value());
    EXPECT_FALSE(reread.string(QStringLiteral("d")).has_value());
    EXPECT_FALSE(reread.boolean(QStringLiteral("n")).has_value());
    EXPECT_TRUE(reread.remove(QStringLiteral("s")));
    EXPECT_FALSE(UserDefaults(path).contains(QStringLiteral("s")));
}

TEST(UserDefaults, FileIsPrivate)
{
    const QString path = freshPath();
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setBoolean(QStringLiteral("x"), false));
    EXPECT_EQ(test::modeOf(path), 0600);
    EXPECT_EQ(test::modeOf(QFileInfo(path).absolutePath()), 0700);

    // A folder of ours made wider is narrowed again; a shared one like /tmp is left alone and
    // nothing is written into it.
    const QString wide = test::makeTempDir(QStringLiteral("wide"));
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    EXPECT_TRUE(UserDefaults(wide + QStringLiteral("/defaults.json")).setBoolean(QStringLiteral("x"), true));
    EXPECT_EQ(test::modeOf(wide), 0700);
    const QString shared = test::makeTempDir(QStringLiteral("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    EXPECT_FALSE(UserDefaults(shared + QStringLiteral("/defaults.json")).setBoolean(QStringLiteral("x"), true));
    EXPECT_EQ(test::modeOf(shared), 01777);
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("/defaults.json")));
}

// Never overwritten: a copy of the damaged file is kept byte for byte, what is still whole in it
// is kept, and the file is written anew from that. The user is told once.
TEST(UserDefaults, ADamagedFileIsKeptAsideAndWhatCanBeReadIsKept)
{
    struct Case {
        QByteArray damaged;
        QStringList kept;
    };
    const QList<Case> cases{
        {QByteArray(R"({"a": "b", "n": 4, "c": tr)"), {QStringLiteral("a"), QStringLiteral("n")}},
        {QByteArray("\x89PNG garbage"), {}},
        {QByteArray("[1,2]"), {}},
        {QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged.toStdString());
        const QString path = freshPath();
        writeRaw(path, c.damaged);
        ScopedLogCapture capture;
        test::ScopedNoticeCapture notices;
        UserDefaults defaults(path);
        QStringList keys;
        for (const QString& key : {QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("c")}) {
            if (defaults.contains(key))
                keys << key;
        }
        EXPECT_EQ(keys, c.kept);
        ASSERT_EQ(capture.logged().size(), 1);
        EXPECT_TRUE(capture.logged().first().contains(path));
        EXPECT_EQ(notices.count(), 1);

        const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("defaults.json.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first();
        QFile copy(asidePath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.damaged);
        EXPECT_EQ(test::modeOf(asidePath), 0600);
        EXPECT_TRUE(notices.notices().first().message.contains(asidePath));

        // The file holds what was kept, and reads without a word.
        capture.clear();
        UserDefaults reread(path);
        EXPECT_EQ(reread.contains(QStringLiteral("a")), c.kept.contains(QStringLiteral("a")));
        EXPECT_TRUE(capture.logged().isEmpty());
        EXPECT_EQ(notices.count(), 1);
        EXPECT_EQ(test::modeOf(path), 0600);
    }
}

// When not even a copy can be kept (here: no file may grow), the damaged file is the only one
// there is: it is left exactly as it is, and nothing is written over it.
TEST(UserDefaults, ADamagedFileThatCannotBeCopiedIsNeverWritten)
{
    const QString path = freshPath();
    const QByteArray damaged = QByteArray(R"({"com.pastrelo.anonymous_instance_id": "ABC", "x": )").repeated(40);
    writeRaw(path, damaged);
    test::ScopedNoticeCapture notices;
    std::optional<UserDefaults> defaults;
    {
        test::ScopedFileSizeLimit limit(16);
        defaults.emplace(path);
    }
    EXPECT_EQ(defaults->string(QStringLiteral("com.pastrelo.anonymous_instance_id")), QStringLiteral("ABC"));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_FALSE(defaults->setString(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(defaults->string(QStringLiteral("a")), QStringLiteral("b")); // in memory only
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}

// A settings file that is there but cannot be read must not be written over at the next change:
// it still holds every setting and the identifier of the history's key. Root reads any file, so
// the unreadable file (mode 0200) belongs to an ordinary user, who runs this test's own program
// for that part. A FIFO in its place is unreadable for root too, and must not hang the start.
TEST(UserDefaults, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const QByteArray kept = QByteArray(R"({"com.pastrelo.anonymous_instance_id":"6F0C1A52-0F3B-4F6E-9C43-3A1E7D2B8C11",)"
                                       R"("note":"«Привет» 你好 👋"})");
    const auto changeAndCheck = [&](const QString& path) {
        test::ScopedNoticeCapture notices;
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("note")));
        EXPECT_FALSE(defaults.setBoolean(QStringLiteral("hasCompletedOnboarding"), true));
        EXPECT_EQ(defaults.boolean(QStringLiteral("hasCompletedOnboarding")), true); // in memory only
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.notices().first().title, QStringLiteral("Settings not saved"));
        EXPECT_TRUE(notices.notices().first().message.contains(path));
    };

    if (const QByteArray child = qgetenv("PASTRELO_UNREADABLE_DEFAULTS"); !child.isEmpty()) {
        changeAndCheck(QFile::decodeName(child));
        return;
    }

    const QString fifo = freshPath();
    QFileInfo(fifo).absoluteDir().mkpath(QStringLiteral("."));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    changeAndCheck(fifo);
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    if (::geteuid() != 0) {
        const QString path = freshPath();
        writeRaw(path, kept);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
        changeAndCheck(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(test::readFile(path), kept);
        return;
    }
    constexpr uid_t kNobody = 65534;
    char folderTemplate[] = "/tmp/pastrelo-unreadable-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const QString folder = QString::fromLatin1(folderTemplate);
    const QString path = folder + QStringLiteral("/config/Pastrelo/defaults.json");
    writeRaw(path, kept);
    for (const QString& entry : {folder, folder + QStringLiteral("/config"), folder + QStringLiteral("/config/Pastrelo"), path})
        ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), kNobody, kNobody), 0);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PASTRELO_UNREADABLE_DEFAULTS"), path);
    environment.insert(QStringLiteral("PASTRELO_TEST_TMP"), folder);
    environment.insert(QStringLiteral("HOME"), folder);
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    // setpriv, as the monitor's twin of this test does: a program started after a bare setuid()
    // cannot reach this one when the build sits in a folder only root may enter.
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                   QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=UserDefaults.AFileThatCannotBeReadIsNeverWrittenOver")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("1 test")) << output.toStdString();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(test::readFile(path), kept);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("defaults.json")});
    QDir(folder).removeRecursively();
}

TEST(JsonSalvage, EveryWholeMemberIsKept)
{
    struct Case {
        const char* text;
        const char* kept; // the members kept, as a JSON object
    };
    const Case cases[] = {
        {R"({"a": 1, "b": "two", "c": [3, {"d": 4}]})", R"({"a": 1, "b": "two", "c": [3, {"d": 4}]})"},
        {R"({"a": 1, "b": "tw)", R"({"a": 1})"},                     // cut inside a text
        {R"({"a": 1, "b": 23)", R"({"a": 1})"},                      // a number cut at the very end
        {R"({"a": {"x": [1, 2)", R"({})"},                           // cut inside a nested value
        {R"({"a": "say \"}\", then", "b": true, "c)", R"({"a": "say \"}\", then", "b": true})"}, // quotes inside texts
        {R"({"a": 1, "a": 2, "b": nul)", R"({"a": 2})"},             // a later duplicate wins
        {R"({"a": 1, "b": bogus, "c": 3})", R"({"a": 1, "c": 3})"},  // damage in the middle costs only its member
        // A stray quote inside a large first member (the settings record), then the identifier.
        {R"({"A": {"data": "eyJ0aGVt"ZSI6"}, "id": "5C1F-Ж", "z": false})", R"({"id": "5C1F-Ж", "z": false})"},
        {R"({"A": {"data": "eyJ"0aGVt"ZSI6"}, "id": "5C1F", "z": 1})", R"({"id": "5C1F", "z": 1})"}, // two stray quotes
        {"{\"A\": {\"data\": \"eyJ\xff" "0aGVt\"}, \"id\": \"5C1F\"}", R"({"id": "5C1F"})"}, // a byte that is not UTF-8
        {R"({"A": {"x": 1, "y": 2}}, "id": "5C1F"})", R"({"A": {"x": 1, "y": 2}, "id": "5C1F"})"}, // a stray brace
        {R"({"a": 1, "id": "5C1F")", R"({"a": 1, "id": "5C1F"})"},   // cut right after a text
        {R"({"a": [1], "b": true)", R"({"a": [1], "b": true})"},     // a word cannot be a cut longer one
        {R"(  {"a": 1,)", R"({"a": 1})"},
        {R"([{"a": 1}])", R"({})"},
        {"", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonSalvage::objectMembers(QByteArray(c.text)), QJsonDocument::fromJson(c.kept).object());
    }
}
