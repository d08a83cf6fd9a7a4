#include "Core/System/AppEnvironment.h"

#include <gtest/gtest.h>

using namespace pastrelo;

TEST(AppEnvironment, VersionAndBuildComeFromTheBuild)
{
    EXPECT_EQ(AppEnvironment::shared().appVersion(), QStringLiteral(PASTRELO_EXPECTED_VERSION));
    const QString build = QStringLiteral(PASTRELO_EXPECTED_BUILD);
    EXPECT_EQ(AppEnvironment::shared().buildNumber(), build.isEmpty() ? QStringLiteral("1") : build);

    const AppEnvironment missing{QString(), QStringLiteral(" ")};
    EXPECT_EQ(missing.appVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(missing.buildNumber(), QStringLiteral("1"));
}
