#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
}

TEST(UserDefaults, DamagedFileReadsEmptyAndIsKeptUntilReplaced)
{
    for (const QByteArray& damaged : {QByteArray("{\"a\": tr"), QByteArray("\x89PNG garbage"), QByteArray("[1,2]")}) {
        const QString path = freshPath();
        writeRaw(path, damaged);
        ScopedLogCapture capture;
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        EXPECT_EQ(capture.logged().size(), 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged) << "a damaged file must not be deleted or rewritten on read";
        file.close();

        ASSERT_TRUE(defaults.setString(QStringLiteral("a"), QStringLiteral("b")));
        EXPECT_EQ(UserDefaults(path).string(QStringLiteral("a")), QStringLiteral("b"));
        EXPECT_EQ(test::modeOf(path), 0600);
    }
}
