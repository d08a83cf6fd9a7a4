#include "Core/System/LaunchAtLoginManager.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

QString makeProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

std::optional<QStringList> execOfEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.startsWith(QLatin1String("Exec=")))
            return LoginItems::parseExecValue(line.mid(5));
    }
    return std::nullopt;
}

const QString kTarget = QStringLiteral("[LaunchAtLogin] Target enabled: %1, Current SMAppService status: %2");

// A login item that can be put in any state, for the states an autostart entry never reaches.
struct FakeLoginItem {
    LoginItems::Status current = LoginItems::Status::notRegistered;
    LoginItems::Status afterFailure = LoginItems::Status::notRegistered;
    std::optional<QString> failure;
    int registrations = 0;
    int unregistrations = 0;
    int settingsOpened = 0;

    LaunchAtLoginManager::Backend backend()
    {
        return LaunchAtLoginManager::Backend{
            [this] { return current; },
            [this]() -> std::optional<QString> {
                ++registrations;
                if (failure) {
                    current = afterFailure;
                    return failure;
                }
                current = LoginItems::Status::enabled;
                return std::nullopt;
            },
            [this]() -> std::optional<QString> {
                ++unregistrations;
                current = LoginItems::Status::notRegistered;
                return std::nullopt;
            },
            [this] { ++settingsOpened; return false; },
        };
    }
};

} // namespace

TEST(LaunchAtLoginManager, EnableStatusDisableWithAnAwkwardPath)
{
    const QString program =
        makeProgram(test::makeTempDir(QStringLiteral("apps")) + QStringLiteral("/My Apps/it's \"Pastrelo\"/pastrelo"));
    const LoginItems item(QStringLiteral("pastrelo-manager"), program, QStringLiteral("Pastrelo"));
    ASSERT_TRUE(item.entryPath().startsWith(test::testRoot() + QLatin1Char('/')));
    LaunchAtLoginManager manager(LaunchAtLoginManager::Backend::fromLoginItems(item));
    ScopedLogCapture log;

    EXPECT_FALSE(manager.isEnabled());
    EXPECT_EQ(manager.statusDescription(), QStringLiteral("notRegistered"));

    EXPECT_TRUE(manager.setLaunchAtLogin(true));
    EXPECT_EQ(log.logged(), QStringList({kTarget.arg(1).arg(QStringLiteral("notRegistered")),
                                         QStringLiteral("[LaunchAtLogin] Successfully registered to launch at login. "
                                                        "New status: enabled")}));
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_EQ(execOfEntry(item.entryPath()), std::optional<QStringList>(QStringList{program}));

    // Already enabled: only the first line.
    log.clear();
    EXPECT_TRUE(manager.setLaunchAtLogin(true));
    EXPECT_EQ(log.logged(), QStringList({kTarget.arg(1).arg(QStringLiteral("enabled"))}));

    log.clear();
    EXPECT_TRUE(manager.setLaunchAtLogin(false));
    EXPECT_EQ(log.logged(), QStringList({kTarget.arg(0).arg(QStringLiteral("enabled")),
                                         QStringLiteral("[LaunchAtLogin] Successfully unregistered from launch at "
                                                        "login. New status: notRegistered")}));
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
    EXPECT_FALSE(manager.isEnabled());

    log.clear();
    EXPECT_TRUE(manager.setLaunchAtLogin(false));
    EXPECT_EQ(log.logged(), QStringList({kTarget.arg(0).arg(QStringLiteral("notRegistered"))}));

    // An entry the user switched off is off; enabling writes it afresh.
    ASSERT_TRUE(manager.setLaunchAtLogin(true));
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_TRUE(manager.setLaunchAtLogin(true));
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(manager.setLaunchAtLogin(false));
}

TEST(LaunchAtLoginManager, AFailedWriteIsLoggedAndReported)
{
    // The autostart folder's place is taken by a file, so the entry cannot be written.
    const QString config = test::makeTempDir(QStringLiteral("config"));
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    QFile blocker(config + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString program = makeProgram(test::makeTempDir(QStringLiteral("apps")) + QStringLiteral("/pastrelo"));
    LaunchAtLoginManager manager(
        LaunchAtLoginManager::Backend::fromLoginItems(LoginItems(QStringLiteral("blocked"), program, QStringLiteral("P"))));
    ScopedLogCapture log;
    EXPECT_FALSE(manager.setLaunchAtLogin(true));
    qputenv("XDG_CONFIG_HOME", previous);

    ASSERT_EQ(log.logged().size(), 2);
    EXPECT_EQ(log.logged().at(0), kTarget.arg(1).arg(QStringLiteral("notRegistered")));
    EXPECT_TRUE(log.logged().at(1).startsWith(QStringLiteral("[LaunchAtLogin] Failed to set launch at login: ")));
    EXPECT_GT(log.logged().at(1).size(), QStringLiteral("[LaunchAtLogin] Failed to set launch at login: ").size());
}

TEST(LaunchAtLoginManager, ApprovalStates)
{
    ScopedLogCapture log;
    {
        // Enabling while approval is pending only shows the settings.
        FakeLoginItem item;
        item.current = LoginItems::Status::requiresApproval;
        LaunchAtLoginManager manager(item.backend());
        EXPECT_TRUE(manager.setLaunchAtLogin(true));
        EXPECT_EQ(item.settingsOpened, 1);
        EXPECT_EQ(item.registrations, 0);
        EXPECT_EQ(log.logged(), QStringList({kTarget.arg(1).arg(QStringLiteral("requiresApproval"))}));
    }
    {
        // Disabling while approval is pending unregisters.
        FakeLoginItem item;
        item.current = LoginItems::Status::requiresApproval;
        LaunchAtLoginManager manager(item.backend());
        EXPECT_TRUE(manager.setLaunchAtLogin(false));
        EXPECT_EQ(item.unregistrations, 1);
        EXPECT_EQ(item.settingsOpened, 0);
    }
    {
        // Disabling when the item is not found does nothing.
        FakeLoginItem item;
        item.current = LoginItems::Status::notFound;
        LaunchAtLoginManager manager(item.backend());
        EXPECT_TRUE(manager.setLaunchAtLogin(false));
        EXPECT_EQ(item.unregistrations, 0);
    }
    for (const LoginItems::Status after : {LoginItems::Status::requiresApproval, LoginItems::Status::notRegistered}) {
        // A failed registration opens the settings only when approval is then required.
        FakeLoginItem item;
        item.failure = QStringLiteral("Operation not permitted");
        item.afterFailure = after;
        LaunchAtLoginManager manager(item.backend());
        log.clear();
        EXPECT_FALSE(manager.setLaunchAtLogin(true));
        EXPECT_EQ(item.settingsOpened, after == LoginItems::Status::requiresApproval ? 1 : 0);
        EXPECT_EQ(log.logged().last(),
                  QStringLiteral("[LaunchAtLogin] Failed to set launch at login: Operation not permitted"));
    }
    EXPECT_EQ(LaunchAtLoginManager::describe(static_cast<LoginItems::Status>(7)), QStringLiteral("unknown(7)"));
}
