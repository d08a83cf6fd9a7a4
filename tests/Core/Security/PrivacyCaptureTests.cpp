// The privacy manager's two capture-time questions, over the real settings storage.
#include "Core/Security/PrivacyManager.h"
#include "Repositories/SettingsRepository.h"

#include <gtest/gtest.h>

using namespace pastrelo;

namespace {

void saveSettings(const std::function<void(AppSettings&)>& change)
{
    AppSettings settings;
    change(settings);
    SettingsRepository::shared().save(settings);
}

const std::optional<QString> none;

} // namespace

TEST(PrivacyCapture, CanRecordFollowsHistorySwitchAndExactExclusions)
{
    PrivacyManager manager;
    saveSettings([](AppSettings& s) {
        s.excludedBundleIdentifiers = {QStringLiteral("org.example.Vault"), QStringLiteral("firefox")};
    });
    EXPECT_TRUE(manager.canRecord(none));
    EXPECT_TRUE(manager.canRecord(QStringLiteral("org.example.editor")));
    EXPECT_FALSE(manager.canRecord(QStringLiteral("org.example.Vault")));
    EXPECT_FALSE(manager.canRecord(QStringLiteral("firefox")));
    // Whole, case-sensitive entries only.
    EXPECT_TRUE(manager.canRecord(QStringLiteral("org.example.vault")));
    EXPECT_TRUE(manager.canRecord(QStringLiteral("org.example.Vault2")));
    EXPECT_TRUE(manager.canRecord(QString()));

    saveSettings([](AppSettings& s) {
        s.enableHistory = false;
        s.excludedBundleIdentifiers = {QStringLiteral("org.example.Vault")};
    });
    EXPECT_FALSE(manager.canRecord(none));
    EXPECT_FALSE(manager.canRecord(QStringLiteral("org.example.editor")));
}

TEST(PrivacyCapture, SensitiveContentNeedsDetectionOn)
{
    PrivacyManager manager;
    const QString card = QStringLiteral("card 4111111111111111 exp 12/29");
    const QString harmless = QStringLiteral("see you at noon");
    const QString keepass = QStringLiteral("org.keepassxc.KeePassXC");

    saveSettings([](AppSettings& s) { s.sensitiveContentDetection = true; });
    EXPECT_TRUE(manager.containsSensitiveContent(card, none));
    EXPECT_FALSE(manager.containsSensitiveContent(harmless, none));
    EXPECT_FALSE(manager.containsSensitiveContent(QString(), none));
    // A password manager's copy is sensitive whatever it holds.
    EXPECT_TRUE(manager.containsSensitiveContent(harmless, keepass));
    EXPECT_TRUE(manager.containsSensitiveContent(QString(), QStringLiteral("COM.Bitwarden.desktop")));
    EXPECT_FALSE(manager.containsSensitiveContent(harmless, QStringLiteral("org.example.editor")));

    saveSettings([](AppSettings& s) { s.sensitiveContentDetection = false; });
    EXPECT_FALSE(manager.containsSensitiveContent(card, none));
    EXPECT_FALSE(manager.containsSensitiveContent(harmless, keepass));
}
