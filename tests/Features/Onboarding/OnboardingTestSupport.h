#pragma once

#include "Core/Permissions/PermissionManager.h"
#include "Features/Onboarding/OnboardingViewModel.h"
#include "Platform/UserDefaults.h"
#include "Services/ManualScheduler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace pastrelo::test {

// The two permissions as the system would answer them, and what was asked of it.
struct FakePermissionPlatform {
    bool accessibility = false;
    bool screenRecording = false;
    int accessibilityReads = 0;
    int prompts = 0;
    int screenRequests = 0;

    // What the permissions slide reads directly.
    OnboardingPermissionsSlide::Checks checks()
    {
        return {[this] { ++accessibilityReads; return accessibility; }, [this] { return screenRecording; }};
    }
    // What the permission manager asks.
    PermissionManager::Backend backend()
    {
        return {[this] { return accessibility; },
                [this] { ++prompts; return accessibility; },
                [this] { return screenRecording; },
                [this] { ++screenRequests; },
                [] { return false; },
                [] { return false; },
                [] { return false; }};
    }
};

// Private user defaults, a virtual clock, fake permissions and a count of activations.
class OnboardingFixture : public ::testing::Test {
protected:
    void SetUp() override { resetDefaults(); }
    void resetDefaults()
    {
        UserDefaults::resetStandard(makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json"));
    }

    std::unique_ptr<OnboardingViewModel> makeModel(std::function<bool(bool)> setLaunchAtLogin = {}, bool reduceMotion = false)
    {
        OnboardingViewModel::Environment environment;
        environment.scheduler = &scheduler;
        environment.permissionChecks = platform.checks();
        environment.permissionManager = &manager;
        environment.setLaunchAtLogin = setLaunchAtLogin ? std::move(setLaunchAtLogin) : [](bool) { return true; };
        environment.reduceMotion = reduceMotion;
        environment.followsApplicationFocus = false;
        auto model = std::make_unique<OnboardingViewModel>(std::move(environment));
        model->setActivateApplication([this] { ++activations; });
        return model;
    }

    ManualScheduler scheduler;
    FakePermissionPlatform platform;
    PermissionManager manager{platform.backend()};
    int activations = 0;
};

} // namespace pastrelo::test
