#include "Platform/LoginItems.h"
#include "Platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

// A program that records the path it was started under.
QString makeRecorderProgram(const QString& folder, const QString& name)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$PASTRELO_MARKER\"\n");
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

const QStringList kAwkwardNames = {
    QStringLiteral("plain"),
    QStringLiteral("with space"),
    QStringLiteral("it's \"quoted\""),
    QStringLiteral("back\\slash and $HOME `id`"),
    QStringLiteral("100% %u"),
    QStringLiteral(";&|<>*?#()~"),
    QStringLiteral("tab\tand\nnewline"),
    QStringLiteral("ünïcødé"),
};

} // namespace

TEST(LoginItems, EntryLivesInThePrivateConfigHome)
{
    const LoginItems item = LoginItems::mainApp();
    EXPECT_TRUE(item.entryPath().startsWith(test::testRoot() + QLatin1Char('/'))) << item.entryPath().toStdString();
    EXPECT_EQ(item.entryPath(), Paths::configHome() + QStringLiteral("/autostart/pastrelo.desktop"));
}

TEST(LoginItems, EnableStatusDisable)
{
    const QString program = makeRecorderProgram(test::makeTempDir(QStringLiteral("bin")), QStringLiteral("pastrelo"));
    const LoginItems item(QStringLiteral("lifecycle"), program, QStringLiteral("Pastrelo"));
    const QString autostart = QFileInfo(item.entryPath()).absolutePath();
    ASSERT_FALSE(QFileInfo::exists(autostart));

    EXPECT_EQ(item.status(), LoginItems::Status::notRegistered);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItems::Status::enabled);
    EXPECT_EQ(test::modeOf(item.entryPath()), 0600);
    EXPECT_EQ(test::modeOf(autostart), 0700);
    const QString text = readAll(item.entryPath());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));

    // Registering again rewrites the same entry.
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItems::Status::enabled);

    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItems::Status::notRegistered);
    EXPECT_EQ(item.unregisterItem(), std::nullopt); // nothing left to remove is no error
}

TEST(LoginItems, SwitchedOffOrBrokenEntries)
{
    const QString program = makeRecorderProgram(test::makeTempDir(QStringLiteral("bin")), QStringLiteral("pastrelo"));
    const LoginItems item(QStringLiteral("states"), program, QStringLiteral("Pastrelo"));
    ASSERT_EQ(item.registerItem(), std::nullopt);
    const QByteArray entry = readAll(item.entryPath()).toUtf8();

    writeAll(item.entryPath(), entry + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItems::Status::notRegistered);
    writeAll(item.entryPath(), entry + "Hidden=false\n");
    EXPECT_EQ(item.status(), LoginItems::Status::enabled);
    // Hidden in another group does not switch the entry off.
    writeAll(item.entryPath(), entry + "[Desktop Action x]\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginItems::Status::enabled);
    writeAll(item.entryPath(), QByteArray(entry).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
    EXPECT_EQ(item.status(), LoginItems::Status::notRegistered);

    writeAll(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=\"/nonexistent/pastrelo\"\n");
    EXPECT_EQ(item.status(), LoginItems::Status::notFound);
    writeAll(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=\"unterminated\n");
    EXPECT_EQ(item.status(), LoginItems::Status::notFound);

    // Enabling repairs it.
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItems::Status::enabled);
}

TEST(LoginItems, ExecRoundTripsAwkwardArguments)
{
    for (const QString& name : kAwkwardNames) {
        const QStringList arguments{QStringLiteral("/opt/") + name + QStringLiteral("/pastrelo"), name, QString()};
        EXPECT_EQ(LoginItems::parseExecValue(LoginItems::execValue(arguments)), std::optional<QStringList>(arguments))
            << LoginItems::execValue(arguments).toStdString();
        // A key-file value is one line.
        EXPECT_FALSE(LoginItems::execValue(arguments).contains(QLatin1Char('\n')));
    }
    // Values written by others: field codes dropped, %% kept as one percent sign.
    EXPECT_EQ(LoginItems::parseExecValue(QStringLiteral("pastrelo --x=50%% %U")),
              std::optional<QStringList>({QStringLiteral("pastrelo"), QStringLiteral("--x=50%")}));
    EXPECT_EQ(LoginItems::parseExecValue(QStringLiteral("\"a b\" c")),
              std::optional<QStringList>({QStringLiteral("a b"), QStringLiteral("c")}));
    EXPECT_FALSE(LoginItems::parseExecValue(QStringLiteral("\"open")).has_value());
}

// An independent reader of desktop entries (GLib's launcher) must start exactly the program
// the entry was written for, whatever its path holds.
TEST(LoginItems, EntryStartsExactlyThatProgram)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    int n = 0;
    for (const QString& name : kAwkwardNames) {
        // GLib looks the program up before expanding "%%", so it cannot find a program whose
        // path holds a percent sign; the entry itself is right (see the round trip above).
        if (name.contains(QLatin1Char('%')))
            continue;
        const QString folder = test::makeTempDir(QStringLiteral("apps")) + QLatin1Char('/') + name;
        const QString program = makeRecorderProgram(folder, name + QStringLiteral(" run"));
        const LoginItems item(QStringLiteral("launch%1").arg(++n), program, name);
        ASSERT_EQ(item.registerItem(), std::nullopt);
        ASSERT_EQ(item.status(), LoginItems::Status::enabled) << name.toStdString();

        const QString marker = test::makeTempDir(QStringLiteral("marker")) + QStringLiteral("/started");
        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PASTRELO_MARKER"), marker);
        launcher.setProcessEnvironment(environment);
        launcher.start(gio, {QStringLiteral("launch"), item.entryPath()});
        ASSERT_TRUE(launcher.waitForFinished(10000));
        EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return readAll(marker) == program; }))
            << name.toStdString() << " started as: " << readAll(marker).toStdString();
    }
}

// The autostart entry shows the program as its installed desktop entry does.
TEST(LoginItems, TheProgramsEntryNamesAndDrawsItAsItsDesktopEntry)
{
    const auto fields = [](const QString& text) {
        QHash<QString, QString> values;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1));
        }
        return values;
    };
    const LoginItems item = LoginItems::mainApp();
    ASSERT_EQ(item.registerItem(), std::nullopt);
    const auto autostart = fields(readAll(item.entryPath()));
    const auto installed = fields(readAll(QStringLiteral(PASTRELO_SOURCE_DIR) + QStringLiteral("/resources/pastrelo.desktop")));
    for (const char* key : {"Type", "Name", "Comment", "Icon", "Terminal"}) {
        const QString name = QString::fromLatin1(key);
        EXPECT_FALSE(installed.value(name).isEmpty()) << key;
        EXPECT_EQ(autostart.value(name), installed.value(name)) << key;
    }
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
}
