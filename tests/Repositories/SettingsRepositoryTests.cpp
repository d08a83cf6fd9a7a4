#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pastrelo;

namespace {

// Each test works on a user-defaults file of its own.
class SettingsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = test::makeTempDir(QStringLiteral("settings")) + QStringLiteral("/Pastrelo/defaults.json");
        UserDefaults::resetStandard(m_path);
    }
    void TearDown() override { UserDefaults::resetStandard(QString()); }

    static UserDefaults& defaults() { return UserDefaults::standard(); }
    static SettingsRepository& repository() { return SettingsRepository::shared(); }

    QString m_path;
};

AppSettings darkRecord()
{
    AppSettings s;
    s.theme = AppTheme::dark;
    s.historyLimit = 42;
    return s;
}

} // namespace

TEST_F(SettingsRepositoryTest, NothingStoredGivesANewRecord)
{
    EXPECT_EQ(SettingsRepository::key(), QStringLiteral("Pastrelo.AppSettings"));
    EXPECT_EQ(SettingsRepository::legacyKey(), QStringLiteral("Jotwheel.AppSettings"));
    const AppSettings loaded = repository().load();
    EXPECT_EQ(loaded, AppSettings());
    EXPECT_TRUE(loaded.assistiveAutoInsert);
    EXPECT_FALSE(defaults().contains(SettingsRepository::key())) << "loading writes nothing";
}

TEST_F(SettingsRepositoryTest, LegacyRecordIsReadUntilTheFirstSave)
{
    const QByteArray legacy = *darkRecord().encode();
    defaults().setData(SettingsRepository::legacyKey(), legacy);
    EXPECT_EQ(repository().load(), darkRecord());
    EXPECT_FALSE(defaults().contains(SettingsRepository::key()));

    AppSettings changed = repository().load();
    changed.saveFiles = false;
    repository().save(changed);
    EXPECT_EQ(repository().load(), changed);
    EXPECT_EQ(AppSettings::decode(*defaults().data(SettingsRepository::key())), changed);
    EXPECT_EQ(defaults().data(SettingsRepository::legacyKey()), legacy) << "the legacy entry stays untouched";
}

TEST_F(SettingsRepositoryTest, DamagedCurrentDataDoesNotFallBackToLegacy)
{
    defaults().setData(SettingsRepository::legacyKey(), *darkRecord().encode());
    for (const QByteArray& damaged : {QByteArray("{\"theme\": "), QByteArray(), QByteArray(R"({"theme": "Sepia"})")}) {
        defaults().setData(SettingsRepository::key(), damaged);
        EXPECT_EQ(repository().load(), AppSettings()) << damaged.constData();
    }
    // Damaged data stays in place until a save replaces it.
    EXPECT_EQ(defaults().data(SettingsRepository::key()), QByteArray(R"({"theme": "Sepia"})"));
}

TEST_F(SettingsRepositoryTest, CurrentValueThatIsNotDataCountsAsNone)
{
    defaults().setData(SettingsRepository::legacyKey(), *darkRecord().encode());
    defaults().setString(SettingsRepository::key(), QString::fromLatin1(*darkRecord().encode()));
    EXPECT_EQ(repository().load(), darkRecord());
}

TEST_F(SettingsRepositoryTest, StoredRecordWithoutAutoInsertReadsFalse)
{
    defaults().setData(SettingsRepository::key(), R"({"theme": "Light"})");
    const AppSettings loaded = repository().load();
    EXPECT_EQ(loaded.theme, AppTheme::light);
    EXPECT_FALSE(loaded.assistiveAutoInsert);
}

TEST_F(SettingsRepositoryTest, EverySaveIsSeenAtOnceAndLastSaveWins)
{
    AppSettings first = repository().load();
    AppSettings second = repository().load();
    first.theme = AppTheme::dark;
    repository().save(first);
    EXPECT_EQ(repository().load().theme, AppTheme::dark);

    second.historyLimit = 10;
    repository().save(second);
    const AppSettings loaded = repository().load();
    EXPECT_EQ(loaded.historyLimit, 10);
    EXPECT_EQ(loaded.theme, AppTheme::system) << "the second writer's copy replaced the first change";

    // A written record survives a restart (a fresh read of the file).
    UserDefaults::resetStandard(m_path);
    EXPECT_EQ(repository().load(), second);
}

TEST_F(SettingsRepositoryTest, EachLoadIsAFreshCopy)
{
    repository().save(darkRecord());
    AppSettings a = repository().load();
    a.theme = AppTheme::light;
    a.excludedBundleIdentifiers.append(QStringLiteral("org.example.App"));
    EXPECT_EQ(repository().load(), darkRecord());

    // Another writer of the defaults (not through the repository) is seen too.
    AppSettings b = darkRecord();
    b.showInMenuBar = false;
    defaults().setData(SettingsRepository::key(), *b.encode());
    EXPECT_EQ(repository().load(), b);
}

TEST_F(SettingsRepositoryTest, UnencodableRecordLeavesTheStoredOne)
{
    repository().save(darkRecord());
    AppSettings bad = darkRecord();
    bad.windowScale = std::nan("");
    bad.theme = AppTheme::light;
    repository().save(bad);
    EXPECT_EQ(repository().load(), darkRecord());
}
