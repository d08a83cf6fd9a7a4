#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <sys/stat.h>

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

namespace {

// A record the user chose: no limit, never delete, and a few other choices to see kept.
AppSettings keepEverythingRecord()
{
    AppSettings s;
    s.historyLimit = 0;
    s.autoDeleteHistory = AutoDeleteHistory::never;
    s.theme = AppTheme::dark;
    s.windowShape = WindowShape::broad;
    s.excludedBundleIdentifiers = {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("приложение.日本")};
    s.quickClipboardShortcut = {9, AppShortcut::controlMask | AppShortcut::optionMask, QStringLiteral("⌃⌥V")};
    return s;
}

// Neither sweep can delete anything on what load() gives.
bool deletesNothing(const AppSettings& loaded)
{
    SettingsRepository& repository = SettingsRepository::shared();
    const bool limitHarmless = loaded.historyLimit <= 0 || repository.isLost(QStringLiteral("historyLimit"));
    const bool retentionHarmless = loaded.autoDeleteHistory == AutoDeleteHistory::never
        || repository.isLost(QStringLiteral("autoDeleteHistory"));
    return limitHarmless && retentionHarmless;
}

} // namespace

// One bad byte anywhere in the stored record's text, as the settings file holds it: whatever is
// lost, neither the limit nor the retention deletes on a value the user never chose, and most
// fields are still read.
TEST_F(SettingsRepositoryTest, OneBadByteInTheStoredRecordDeletesNothing)
{
    repository().save(keepEverythingRecord());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const qsizetype from = whole.indexOf("\"data\":\"") + 8;
    const qsizetype to = whole.indexOf('"', from);
    ASSERT_GT(to - from, 500);

    test::ScopedNoticeCapture notices;
    int fallsBack = 0;
    int cases = 0;
    // A byte that is no Base64 letter, a quote, a backslash, and one that is no UTF-8.
    for (const char bad : {'!', '"', '\\', '\xff'}) {
        const qsizetype step = bad == '\xff' ? 41 : 11; // a damaged file is copied aside each time
        for (qsizetype at = from; at < to; at += step) {
            QByteArray damaged = whole;
            damaged[at] = bad;
            test::writeFile(m_path, damaged);
            UserDefaults::resetStandard(m_path);
            const AppSettings loaded = repository().load();
            ++cases;
            ASSERT_TRUE(deletesNothing(loaded)) << "byte " << at - from << " set to " << int(uchar(bad));
            const QStringList lost = repository().lostFields();
            // A backslash escapes the letter after it, which the file's reader drops: the rest
            // of the text is out of step, and lost (the pause of the sweeps covers it).
            if (bad != '\\') {
                EXPECT_LE(lost.size(), 3) << "byte " << at - from << " set to " << int(uchar(bad)) << ": "
                                          << lost.join(QLatin1Char(',')).toStdString();
                if (loaded == AppSettings())
                    ++fallsBack;
            }
            if (!lost.contains(QStringLiteral("theme"))) {
                EXPECT_EQ(loaded.theme, AppTheme::dark);
            }
            if (!lost.contains(QStringLiteral("excludedBundleIdentifiers"))) {
                EXPECT_EQ(loaded.excludedBundleIdentifiers, keepEverythingRecord().excludedBundleIdentifiers);
            }
            // The next start salvages the same: the damaged text stays until a save.
            UserDefaults::resetStandard(m_path);
            EXPECT_EQ(repository().load(), loaded) << "byte " << at - from;
        }
    }
    EXPECT_EQ(fallsBack, 0) << "of " << cases;
    ASSERT_FALSE(notices.notices().isEmpty());
    const UserNotice::Notice& told = notices.notices().last();
    EXPECT_TRUE(told.message.contains(QStringLiteral("Nothing was deleted"))) << told.message.toStdString();

    // A save from the settings window writes a whole record again.
    AppSettings chosen = repository().load();
    chosen.historyLimit = 200;
    repository().save(chosen);
    UserDefaults::resetStandard(m_path);
    EXPECT_EQ(repository().load(), chosen);
    EXPECT_TRUE(repository().lostFields().isEmpty());
}

TEST_F(SettingsRepositoryTest, TheUserIsToldOnceWhichSettingsWereLost)
{
    AppSettings record = keepEverythingRecord();
    QJsonObject object = *record.toJsonObject();
    object.insert(QStringLiteral("historyLimit"), QStringLiteral("zero")); // damaged to another type
    object.insert(QStringLiteral("theme"), QStringLiteral("Sepia"));
    defaults().setData(SettingsRepository::key(), QJsonDocument(object).toJson(QJsonDocument::Compact));

    test::ScopedNoticeCapture notices;
    for (int n = 0; n < 3; ++n)
        (void)repository().load();
    EXPECT_EQ(repository().lostFields(), (QStringList{QStringLiteral("historyLimit"), QStringLiteral("theme")}));
    const AppSettings loaded = repository().load();
    EXPECT_EQ(loaded.windowShape, WindowShape::broad) << "the fields that read are kept";
    EXPECT_EQ(loaded.autoDeleteHistory, AutoDeleteHistory::never);
    ASSERT_EQ(notices.notices().size(), 1);
    EXPECT_EQ(notices.notices().first().title, QStringLiteral("Some settings lost"));
    EXPECT_EQ(notices.notices().first().message,
              QStringLiteral("Pastrelo could not read part of its stored settings. These are at their defaults for now: "
                             "history limit, theme. Nothing was deleted from your history: the history limit and "
                             "automatic deletion delete nothing until you choose them again in Settings."));
}

// A damaged name inside the record reads as a field the record lacks: it is lost, not taken as
// the default the user never chose.
TEST_F(SettingsRepositoryTest, ADamagedFieldNameLosesThatField)
{
    QByteArray json = *keepEverythingRecord().encode();
    json.replace("\"historyLimit\"", "\"historyLimiu\"");
    defaults().setData(SettingsRepository::key(), json);
    EXPECT_TRUE(repository().isLost(QStringLiteral("historyLimit")));
    EXPECT_EQ(repository().load().theme, AppTheme::dark);
}

// The settings file is there but cannot be read (the reading process is another user; a FIFO
// stands in for it here, the capture tests read a real one as another user).
TEST_F(SettingsRepositoryTest, AnUnreadableFileLosesEveryFieldAndTheSweeps)
{
    repository().save(keepEverythingRecord());
    QFile::remove(m_path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
    test::ScopedNoticeCapture notices;
    UserDefaults::resetStandard(m_path);
    const AppSettings loaded = repository().load();
    EXPECT_TRUE(repository().isLost(QStringLiteral("historyLimit")));
    EXPECT_TRUE(repository().isLost(QStringLiteral("autoDeleteHistory")));
    EXPECT_EQ(loaded, AppSettings());
    bool told = false;
    for (const UserNotice::Notice& notice : notices.notices())
        told = told || (notice.title == QStringLiteral("Settings lost") && notice.message.contains(QStringLiteral("Nothing was deleted")));
    EXPECT_TRUE(told);
}

// The file's own damage took the record with it (a byte that is not UTF-8 in it): the record's
// text is found in the damaged file and put back, so this start and the next salvage its fields.
TEST_F(SettingsRepositoryTest, ARecordLostWithTheFilesDamageIsFoundInItsText)
{
    repository().save(keepEverythingRecord());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray damaged = file.readAll();
    file.close();
    damaged[damaged.indexOf("\"data\":\"") + 300] = '\xfe';
    test::writeFile(m_path, damaged);
    UserDefaults::resetStandard(m_path);
    const AppSettings loaded = repository().load();
    EXPECT_TRUE(deletesNothing(loaded));
    EXPECT_LE(repository().lostFields().size(), 2) << repository().lostFields().join(QLatin1Char(',')).toStdString()
                                                   << test::readFile(m_path).constData();
    UserDefaults::resetStandard(m_path);
    EXPECT_EQ(repository().load(), loaded);

    // Nothing of it left to find: every field is lost, at this start and the next.
    test::writeFile(m_path, QByteArray("{\"Pastrelo.AppSettings\":{\"da\xff"));
    UserDefaults::resetStandard(m_path);
    EXPECT_TRUE(repository().isLost(QStringLiteral("historyLimit")));
    UserDefaults::resetStandard(m_path);
    EXPECT_TRUE(repository().isLost(QStringLiteral("autoDeleteHistory")));
    repository().save(keepEverythingRecord());
    UserDefaults::resetStandard(m_path);
    EXPECT_TRUE(repository().lostFields().isEmpty());
}
