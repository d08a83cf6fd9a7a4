#pragma once

// Included once by a test program that draws glyphs: the program's font preference is in
// place before any test lays out text, as main() puts it before the application object exists.
#include "Platform/FontPreferences.h"

#include <gtest/gtest.h>

namespace pastrelo::test {

class FontPreferencesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(FontPreferences::install()); }
};

inline ::testing::Environment* const fontPreferencesEnvironment =
    ::testing::AddGlobalTestEnvironment(new FontPreferencesEnvironment);

} // namespace pastrelo::test
