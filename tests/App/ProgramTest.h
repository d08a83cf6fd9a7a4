#pragma once

#include "App/ProgramHarness.h"
#include "Platform/UserDefaults.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace pastrelo::test {

// A test of the real program on the test display, past its onboarding; when the test fails,
// the program's standard error is printed.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test display";
        UserDefaults defaults(program.configHome() + QStringLiteral("/Pastrelo/defaults.json"));
        ASSERT_TRUE(defaults.setBoolean(QStringLiteral("hasCompletedOnboarding"), true));
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "program's standard error:\n%s\n", program.standardError().constData());
    }
    QRect panelFrame() const { return rectOf(panelOf(program.state()).value(QStringLiteral("frame"))); }

    ProgramHarness program;
};

} // namespace pastrelo::test
