// Against the real Secret Service (gnome-keyring) of the test session that
// scripts/with-test-display.sh starts.
#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Platform/LibSecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

using namespace pastrelo;
using State = SecretStore::State;

namespace {

// The same string names the identifier in both stores: as a setting in the defaults and as the
// "key" attribute of its keyring entry.
const QString kIdKey = QStringLiteral("com.pastrelo.anonymous_instance_id");

// Holds no state of its own. The keyring is shared and outlives a run, so each test keeps its
// entries apart through a "profile" attribute that is new every time: a random UUID or a path in a
// fresh temporary folder.
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so without a session bus
        // no keyring call is tried.
        ASSERT_FALSE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty())
            << "run under scripts/with-test-display.sh, which provides the keyring";
    }
};

TEST_F(SecretServiceTest, StoresReplacesReadsAndClearsASecret)
{
    LibSecretStore store(QStringLiteral("com.pastrelo.Secret"));
    // The random profile makes the first lookup find nothing, even if an earlier run stopped
    // before it cleared its entry.
    const SecretStore::Attributes attributes{{QStringLiteral("key"), QStringLiteral("test")},
                                             {QStringLiteral("profile"), QUuid::createUuid().toString()}};
    // A missing entry is no error: the state is still available and just the value is empty, so
    // callers have to look at both.
    const SecretStore::Result missing = store.lookup(attributes);
    ASSERT_EQ(missing.state, State::available) << missing.message.toStdString();
    EXPECT_FALSE(missing.value);

    ASSERT_EQ(store.store(QStringLiteral("test"), attributes, "first").state, State::available);
    // The same attributes replace the first value. The bytes C3 A9 are "é" in UTF-8 and must come
    // back unchanged.
    ASSERT_EQ(store.store(QStringLiteral("test"), attributes, "second \xc3\xa9").state, State::available);
    EXPECT_EQ(store.lookup(attributes).value, QByteArray("second \xc3\xa9"));
    // Attributes address one entry exactly: another profile sees nothing.
    SecretStore::Attributes other = attributes;
    other[QStringLiteral("profile")] += QStringLiteral("-other");
    EXPECT_FALSE(store.lookup(other).value);

    EXPECT_EQ(store.clear(attributes).state, State::available);
    EXPECT_FALSE(store.lookup(attributes).value);
}

TEST_F(SecretServiceTest, IdentifierMovesFromTheDefaultsIntoTheKeyringAndServesLaterLaunches)
{
    // This path has two uses: the defaults are kept there, and it is the profile of the keyring
    // entry looked up further down.
    const QString path = pastrelo::test::makeTempDir(QStringLiteral("keyring")) + QStringLiteral("/defaults.json");
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UserDefaults defaults(path);
    // Set before any service exists, this is the starting state of an installation whose
    // identifier still lies in the defaults.
    defaults.setString(kIdKey, identifier);

    // Outlives the block because services built later have to open, or fail to open, what the
    // first one sealed.
    QString sealed;
    {
        // Starts before the service is built, so the message is caught whether the move happens on
        // construction or on the first encryption.
        ScopedLogCapture capture;
        EncryptionService service(SecretStore::system(), &defaults);
        sealed = service.encrypt(QStringLiteral("moved with its key")).value_or(QString());
        ASSERT_FALSE(sealed.isEmpty());
        EXPECT_EQ(capture.logged().filter(QStringLiteral("Moved the installation identifier")).size(), 1);
    }
    // A second object on the same path, so the checks do not lean on what the first one holds in
    // memory.
    UserDefaults after(path);
    EXPECT_FALSE(after.contains(kIdKey));
    EXPECT_EQ(after.boolean(InstallationIdentifier::markerKey), true);
    // Its copy beside the settings keeps only the mark now: the key material is in no plain file.
    const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/defaults.installation-id");
    EXPECT_TRUE(QFileInfo::exists(copy));
    for (const QString& file : QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files))
        EXPECT_FALSE(pastrelo::test::readFile(QFileInfo(path).absolutePath() + QLatin1Char('/') + file).contains(identifier.toUtf8()))
            << file.toStdString();

    LibSecretStore store(QStringLiteral("com.pastrelo.Secret"));
    const SecretStore::Attributes attributes{{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), path}};
    EXPECT_EQ(store.lookup(attributes).value, identifier.toUtf8());

    // A later launch reads the identifier from the keyring alone.
    EncryptionService later(SecretStore::system(), &after);
    EXPECT_EQ(later.getAppInstanceID(), identifier);
    EXPECT_EQ(later.decrypt(sealed), QStringLiteral("moved with its key"));

    // With the entry gone from a keyring that answers, waiting would not bring it back: a new
    // identifier is kept there for new texts, and those sealed before stay unread.
    ASSERT_EQ(store.clear(attributes).state, State::available);
    // The defaults still carry the mark while the entry is gone. The service is expected to make a
    // replacement, seal new texts with it and report this through replacedLostIdentifier().
    EncryptionService lost(SecretStore::system(), &after);
    const std::optional<QString> sealedAnew = lost.encrypt(QStringLiteral("sealed under a new key"));
    ASSERT_TRUE(sealedAnew);
    EXPECT_TRUE(lost.replacedLostIdentifier());
    EXPECT_FALSE(lost.decrypt(sealed));
    const std::optional<QByteArray> replacement = store.lookup(attributes).value;
    ASSERT_TRUE(replacement);
    EXPECT_NE(*replacement, identifier.toUtf8());
    EXPECT_FALSE(UserDefaults(path).contains(kIdKey));
    // Removing the temporary folder would not touch the keyring, so the replacement entry is
    // cleared here.
    store.clear(attributes);
}

TEST_F(SecretServiceTest, FirstLaunchKeepsANewIdentifierOnlyInTheKeyring)
{
    const QString path = pastrelo::test::makeTempDir(QStringLiteral("keyring")) + QStringLiteral("/defaults.json");
    UserDefaults defaults(path);
    EncryptionService service(SecretStore::system(), &defaults);
    const std::optional<QString> identifier = service.getAppInstanceID();
    ASSERT_TRUE(identifier);
    // 32 hexadecimal digits and four hyphens, so a UUID without braces.
    EXPECT_EQ(identifier->size(), 36);
    EXPECT_FALSE(UserDefaults(path).contains(kIdKey));

    LibSecretStore store(QStringLiteral("com.pastrelo.Secret"));
    const SecretStore::Attributes attributes{{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), path}};
    EXPECT_EQ(store.lookup(attributes).value, identifier->toUtf8());
    store.clear(attributes);
}

} // namespace
