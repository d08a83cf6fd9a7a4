#pragma once

// The settings panes' view models on a private defaults file, with the stored record compared
// byte for byte: a save rewrites the stored bytes, so "unchanged" means "not saved".
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace pastrelo::test {

// A stored record that differs from a new one in fields no pane edits, so a save that wrote
// anything but the whole copy would show.
inline AppSettings storedRecord()
{
    AppSettings s;
    s.theme = AppTheme::dark;
    s.historyLimit = 1000;
    s.windowScale = 1.2;
    s.excludedBundleIdentifiers = {QStringLiteral("org.example.Vault")};
    s.fileStorageMode = FileStorageMode::copyContents;
    return s;
}

class SettingsPaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetStandard(makeTempDir(QStringLiteral("panes")) + QStringLiteral("/defaults.json"));
        store(storedRecord());
    }
    void TearDown() override { UserDefaults::resetStandard(QString()); }

    // Stored with extra white space, which any save rewrites.
    static void store(const AppSettings& settings)
    {
        const QJsonDocument document = QJsonDocument::fromJson(*settings.encode());
        UserDefaults::standard().setData(SettingsRepository::key(), document.toJson(QJsonDocument::Indented));
    }
    static QByteArray storedBytes() { return UserDefaults::standard().data(SettingsRepository::key()).value_or(QByteArray()); }
    static AppSettings stored() { return SettingsRepository::shared().load(); }
};

inline void processLaterTurns()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace pastrelo::test
