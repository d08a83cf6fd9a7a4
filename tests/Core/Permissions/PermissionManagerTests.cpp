#include "Core/Permissions/PermissionManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

// The platform as a script: what it answers and what it was asked to do.
struct FakePlatform {
    bool trusted = false;
    bool captureAccess = false;
    bool panesOpen = false;
    int prompts = 0;
    int captureRequests = 0;
    QStringList opened;

    PermissionManager::Backend backend()
    {
        return PermissionManager::Backend{
            [this] { return trusted; },
            [this] { ++prompts; return trusted; },
            [this] { return captureAccess; },
            [this] { ++captureRequests; },
            [this] { opened << QStringLiteral("accessibility"); return panesOpen; },
            [this] { opened << QStringLiteral("screenRecording"); return panesOpen; },
            [this] { opened << QStringLiteral("privacy"); return panesOpen; },
        };
    }
};

} // namespace

TEST(PermissionManager, ChecksAtCreationAndPublishesOnlyChanges)
{
    FakePlatform platform;
    platform.trusted = true;
    PermissionManager manager(platform.backend());
    EXPECT_TRUE(manager.isAccessibilityGranted());
    EXPECT_FALSE(manager.isScreenRecordingGranted());

    QSignalSpy accessibility(&manager, &PermissionManager::accessibilityGrantedChanged);
    QSignalSpy screen(&manager, &PermissionManager::screenRecordingGrantedChanged);
    manager.checkPermissions();
    EXPECT_EQ(accessibility.count(), 0);
    EXPECT_EQ(screen.count(), 0);

    // A revoked permission shows only at the next check.
    platform.trusted = false;
    platform.captureAccess = true;
    EXPECT_TRUE(manager.isAccessibilityGranted());
    manager.checkPermissions();
    ASSERT_EQ(accessibility.count(), 1);
    EXPECT_FALSE(accessibility.at(0).at(0).toBool());
    ASSERT_EQ(screen.count(), 1);
    EXPECT_TRUE(manager.isScreenRecordingGranted());

    // Direct writes (the onboarding's own re-reads) follow the same rule.
    manager.setScreenRecordingGranted(true);
    EXPECT_EQ(screen.count(), 1);
    manager.setScreenRecordingGranted(false);
    EXPECT_EQ(screen.count(), 2);
    // The property system sees the same flags.
    EXPECT_FALSE(manager.property("isScreenRecordingGranted").toBool());
}

TEST(PermissionManager, RequestsOpenThePaneOnlyWhenMissing)
{
    FakePlatform platform;
    PermissionManager manager(platform.backend());

    platform.trusted = true;
    manager.requestAccessibility();
    EXPECT_TRUE(manager.isAccessibilityGranted());
    EXPECT_EQ(platform.prompts, 1);
    EXPECT_TRUE(platform.opened.isEmpty());

    // Refused: the pane, then its fallback when it cannot be shown; the flag is not cleared.
    platform.trusted = false;
    manager.requestAccessibility();
    EXPECT_TRUE(manager.isAccessibilityGranted());
    EXPECT_EQ(platform.opened, QStringList({QStringLiteral("accessibility"), QStringLiteral("privacy")}));

    platform.opened.clear();
    manager.requestScreenRecording();
    EXPECT_EQ(platform.captureRequests, 1);
    EXPECT_EQ(platform.opened, QStringList({QStringLiteral("screenRecording"), QStringLiteral("privacy")}));
    EXPECT_FALSE(manager.isScreenRecordingGranted());

    // A pane that opens needs no fallback.
    platform.opened.clear();
    platform.panesOpen = true;
    manager.openScreenRecordingSettings();
    EXPECT_EQ(platform.opened, QStringList({QStringLiteral("screenRecording")}));

    platform.opened.clear();
    platform.captureAccess = true;
    manager.requestScreenRecording();
    EXPECT_TRUE(manager.isScreenRecordingGranted());
    EXPECT_EQ(platform.captureRequests, 1);
    EXPECT_TRUE(platform.opened.isEmpty());
}

// This test process has no X display: nothing is granted.
TEST(PermissionManager, SystemBackendWithoutX11GrantsNothing)
{
    PermissionManager& manager = PermissionManager::shared();
    EXPECT_FALSE(manager.isAccessibilityGranted());
    EXPECT_FALSE(manager.isScreenRecordingGranted());
    manager.requestAccessibility();
    EXPECT_FALSE(manager.isAccessibilityGranted());
}
