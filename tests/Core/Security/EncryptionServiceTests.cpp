/*
 * Exercises the encryption service over an in-memory secret store and a temporary settings file,
 * and checks its output with a separate OpenSSL derivation and decryption. The fixture keeps the
 * file, the defaults and the store, while each launch() builds a new service over them, so text
 * sealed by one service and opened by the next shows that the identifier survived. The first tests
 * cover the stored form, the keys, damaged input and threads; the later ones change the store's
 * state between launches to see where the identifier goes. Tests that change the settings file
 * behind the fixture's defaults call reload() before the next launch.
 */
#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "FakeSecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace pastrelo;
using pastrelo::test::FakeSecretStore;
using State = SecretStore::State;

namespace {

// The entry that holds the identifier itself in the defaults. After a move to the secret store the
// tests expect it gone, with only InstallationIdentifier::markerKey left there.
const QString kIdKey = QStringLiteral("com.pastrelo.anonymous_instance_id");

int countStartingWith(const QStringList& lines, const QString& prefix)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// Independent HKDF-SHA-256, to check which inputs the service really uses.
QByteArray referenceKey(const QByteArray& identifier, const QByteArray& info)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // OSSL_PARAM keeps pointers and not copies, and its constructors want writable memory, so the
    // inputs are copied into locals that live until the derivation is done. The salt is a
    // build-time macro: the test must be built with the same value as the service.
    QByteArray ikm = identifier, salt = QByteArrayLiteral(PASTRELO_ENCRYPTION_SALT), inf = info;
    // A writable array for the same reason; the length 0 passed with it makes OpenSSL measure the
    // string itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), static_cast<size_t>(ikm.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, inf.data(), static_cast<size_t>(inf.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(32, '\0');
    const int ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(key.data()), 32, params);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return ok == 1 ? key : QByteArray();
}

// Opens nonce, ciphertext and tag with AES-256-GCM without going through the service, so a
// matching mistake in its encrypt and decrypt cannot hide. The input must hold at least 28 bytes.
QByteArray referenceOpen(const QByteArray& key, const QByteArray& combined)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // 28 is the 12-byte nonce in front plus the 16-byte tag at the end. For the 12 bytes of "known
    // answer" the whole is 40 bytes and n is 12.
    const qsizetype n = combined.size() - 28;
    QByteArray plain(n + 16, '\0');
    QByteArray tag = combined.right(16);
    int len = 0, fin = 0;
    // The chain stops at the first step that fails. The nonce is read from the first 12 bytes,
    // GCM's default length, and the tag has to be set before the final call, which is where
    // authentication is decided.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                 reinterpret_cast<const unsigned char*>(combined.constData())) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                             reinterpret_cast<const unsigned char*>(combined.constData()) + 12, static_cast<int>(n)) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // A visible marker instead of an empty result, so a failed authentication cannot be taken for
    // an empty plaintext.
    return ok ? plain.left(n) : QByteArray("<failed>");
}

// Services get a raw pointer to the defaults, so none may be used after the fixture replaces or
// destroys them. The store is shared, and its entries and counters carry over from one launch to
// the next.
class EncryptionServiceTest : public ::testing::Test {
protected:
    // Also called by hand at the top of two loops, to give each case its own file and an empty,
    // available store. Services made in an earlier round are gone by then, because they are local
    // to the loop body.
    void SetUp() override
    {
        defaultsPath = pastrelo::test::makeTempDir(QStringLiteral("enc")) + QStringLiteral("/defaults.json");
        defaults = std::make_unique<UserDefaults>(defaultsPath);
        store = std::make_shared<FakeSecretStore>();
    }

    // A fresh service over the same defaults and store: what a new launch of the program sees.
    std::unique_ptr<EncryptionService> launch(std::chrono::milliseconds retryDelay = std::chrono::milliseconds(0))
    {
        // With the default delay of zero a launch may try for the key again at once; tests that
        // must see a single attempt pass an hour.
        return std::make_unique<EncryptionService>(store, defaults.get(), retryDelay);
    }

    QString defaultsPath;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeSecretStore> store;
};

TEST_F(EncryptionServiceTest, StoredFormIsNonceCiphertextTagInStrictBase64)
{
    auto service = launch();
    // Empty, one byte, plain ASCII, long, and multi-byte text. The size check below counts UTF-8
    // bytes, not QString units, so the last sample would expose a mix-up of the two.
    const QString samples[] = {QString(), QStringLiteral("a"), QStringLiteral("hello world"),
                               QString(1000, QLatin1Char('x')), QStringLiteral("Grüße, 日本語")};
    for (const QString& text : samples) {
        const std::optional<QString> sealed = service->encrypt(text);
        ASSERT_TRUE(sealed);
        // The 1000-character sample seals to 1028 bytes, or 1372 Base64 characters, long enough
        // for an encoder that wraps lines to show itself. A line break would make the text
        // unreadable, since decrypt refuses it.
        EXPECT_FALSE(sealed->contains(QLatin1Char('\n')));
        const QByteArray bytes = QByteArray::fromBase64(sealed->toLatin1());
        // GCM does not pad, so the sealed size is the plaintext plus 28: "a" gives 29 bytes.
        EXPECT_EQ(bytes.size(), text.toUtf8().size() + 28) << text.toStdString();
        EXPECT_EQ(service->decrypt(*sealed), text);
    }
    // Empty text still carries nonce and tag: 28 bytes are nine groups of three and one byte over,
    // hence ten groups of four characters, 40 in all, ending in "==".
    const QString empty = *service->encrypt(QString());
    EXPECT_EQ(empty.size(), 40);
    EXPECT_TRUE(empty.endsWith(QStringLiteral("==")));
    // Compares with a present but empty string; a decrypt that gave nothing would not be equal to
    // it.
    EXPECT_EQ(service->decrypt(empty), QString());
}

// Pins the derivation itself. Salt, info strings and identifier together decide the key, so
// changing one of them would leave texts already sealed unreadable, even though encrypt and
// decrypt still agreed with each other.
TEST_F(EncryptionServiceTest, KeyIsHkdfOfTheIdentifierWithTheBuildSaltAndInfo)
{
    // Has to be in place before the service first needs a key, so that it takes this identifier
    // instead of making one.
    defaults->setString(kIdKey, QStringLiteral("11111111-2222-3333-4444-555555555555"));
    auto service = launch();
    const QByteArray combined = service->encryptData(QByteArrayLiteral("known answer"));
    const QByteArray key = referenceKey("11111111-2222-3333-4444-555555555555", "com.pastrelo.master_encryption_key");
    ASSERT_EQ(key.size(), 32);
    EXPECT_EQ(referenceOpen(key, combined), QByteArrayLiteral("known answer"));

    // The content-hash key is a second HKDF output of the same identifier; the hash is its HMAC-SHA-256.
    const QByteArray hashKey = referenceKey("11111111-2222-3333-4444-555555555555", "com.pastrelo.content_hash_key");
    EXPECT_EQ(service->contentHashKey(), hashKey);
    unsigned char mac[32];
    size_t macLength = 0;
    // A one-shot HMAC over the four bytes of "1234". The service is expected to return it as
    // lowercase hex, 64 characters for 32 bytes.
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, hashKey.constData(), 32,
              reinterpret_cast<const unsigned char*>("1234"), 4, mac, sizeof mac, &macLength);
    EXPECT_EQ(service->keyedContentHash(QStringLiteral("1234")),
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), 32).toHex()));
    EXPECT_NE(service->keyedContentHash(QStringLiteral("1234")), service->keyedContentHash(QStringLiteral("1235")));
}

// The nonce differs for each call, so equal texts cannot be recognised by their stored forms;
// keyedContentHash is the value that stays equal for equal text.
TEST_F(EncryptionServiceTest, SameTextTwiceGivesDifferentStoredForms)
{
    auto service = launch();
    const QString first = *service->encrypt(QStringLiteral("same text"));
    const QString second = *service->encrypt(QStringLiteral("same text"));
    EXPECT_NE(first, second);
    EXPECT_EQ(service->decrypt(first), QStringLiteral("same text"));
    EXPECT_EQ(service->decrypt(second), QStringLiteral("same text"));
}

// GCM authenticates nonce, ciphertext and tag alike, so no position may be tolerated. "secret"
// seals to 34 bytes, which makes 272 damaged variants.
TEST_F(EncryptionServiceTest, EveryFlippedBitFailsWithOneDecryptionErrorLine)
{
    auto service = launch();
    const QByteArray combined = QByteArray::fromBase64(service->encrypt(QStringLiteral("secret"))->toLatin1());
    ScopedLogCapture capture;
    for (qsizetype byte = 0; byte < combined.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = combined;
            damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
            // Cleared for each variant, so the size of 1 below means one line per failed decrypt
            // and not one for the whole loop.
            capture.clear();
            EXPECT_FALSE(service->decrypt(QString::fromLatin1(damaged.toBase64()))) << byte << ":" << bit;
            ASSERT_EQ(capture.logged().size(), 1);
            EXPECT_TRUE(capture.logged().first().startsWith(QStringLiteral("Decryption error: ")));
        }
    }
    // Valid Base64 too short to hold a nonce and a tag is a decryption error as well.
    capture.clear();
    // Decodes to three bytes, well under the 28 needed. It is logged because it is valid Base64;
    // text that is not strict Base64 stays silent, as the next test shows.
    EXPECT_FALSE(service->decrypt(QStringLiteral("AAAA")));
    EXPECT_EQ(countStartingWith(capture.logged(), QStringLiteral("Decryption error: ")), 1);
}

TEST_F(EncryptionServiceTest, TextThatIsNotStrictBase64GivesNothingSilently)
{
    auto service = launch();
    const QString sealed = *service->encrypt(QStringLiteral("some longer text to seal"));
    // The sealed text is random and may contain neither '+' nor '/', so the URL-safe case appends
    // "-_" to be sure of characters outside the standard alphabet. The 24-byte sample seals to 72
    // characters; dropping one leaves 71, not a multiple of four.
    const QString cases[] = {
        sealed.left(20) + QLatin1Char('\n') + sealed.mid(20),
        sealed.left(20) + QStringLiteral("\r\n") + sealed.mid(20),
        sealed + QLatin1Char('\n'),
        QStringLiteral("An ordinary sentence with spaces."),
        QString(sealed).replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral("-_"),
        sealed.left(sealed.size() - 1),            // not whole quanta
        QStringLiteral("QUJD=REV"),                // padding inside
        QStringLiteral("QQ==="),
    };
    // Starts after the sealing, so lines logged while the key was first made do not count.
    ScopedLogCapture capture;
    for (const QString& text : cases)
        EXPECT_FALSE(service->decrypt(text)) << text.toStdString();
    EXPECT_TRUE(capture.logged().isEmpty());
}

TEST_F(EncryptionServiceTest, CharactersOutsideTheBasicPlaneSurvive)
{
    auto service = launch();
    // Each text catches a different shortcut: joined emoji need surrogate pairs and joiners kept
    // in order, a decoder that strips a byte-order mark would lose the first character, and a C
    // string would end at the NUL.
    const QString texts[] = {QStringLiteral("😀👨‍👩‍👧🇫🇷 ❤️‍🔥"), QStringLiteral("\uFEFFstarts with a byte-order mark"),
                             QStringLiteral("tab\tnul\u0000end")};
    for (const QString& text : texts)
        EXPECT_EQ(service->decrypt(*service->encrypt(text)), text);
}

TEST_F(EncryptionServiceTest, PlaintextThatIsNotUtf8GivesNothingWithoutLog)
{
    auto service = launch();
    // encryptData takes raw bytes, so it can seal what encrypt never would. Authentication then
    // succeeds and only the conversion to text fails, which is why no decryption error is logged.
    const QByteArray sealed = service->encryptData(QByteArray("\xff\xfe\x80", 3));
    ScopedLogCapture capture;
    EXPECT_FALSE(service->decryptData(sealed));
    EXPECT_TRUE(capture.logged().isEmpty());
}

TEST_F(EncryptionServiceTest, FirstUseOnSeveralThreadsMakesOneIdentifierAndOneKey)
{
    auto service = launch();
    // Sized before the threads start: each writes only its own element, and the vector does not
    // move, so no lock is needed.
    std::vector<QString> sealed(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. A failed encrypt leaves
    // an empty string, which then fails the comparison below.
    for (std::size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] { sealed[i] = service->encrypt(QStringLiteral("text %1").arg(i)).value_or(QString()); });
    for (auto& t : threads)
        t.join();
    // One write means one identifier. The loop after it opens each text with a new service, which
    // would fail for a thread that had sealed under a different key.
    EXPECT_EQ(store->stores, 1);
    for (std::size_t i = 0; i < sealed.size(); ++i)
        EXPECT_EQ(launch()->decrypt(sealed[i]), QStringLiteral("text %1").arg(i));
}

// --- Where the installation identifier lives ---

TEST_F(EncryptionServiceTest, NewIdentifierGoesToTheSecretStoreWithAMarkInTheDefaults)
{
    auto service = launch();
    const QString sealed = *service->encrypt(QStringLiteral("kept"));
    // onlyValue() is empty unless the store holds exactly one entry, so the pattern below also
    // fails if two identifiers were stored.
    const QString id = QString::fromUtf8(store->onlyValue());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(service->getAppInstanceID(), id);
    EXPECT_FALSE(defaults->contains(kIdKey));
    EXPECT_EQ(defaults->boolean(InstallationIdentifier::markerKey), true);
    // The mark reaches the file, and a new launch reads the same identifier back.
    UserDefaults reread(defaultsPath);
    EXPECT_EQ(reread.boolean(InstallationIdentifier::markerKey), true);
    EXPECT_FALSE(reread.contains(kIdKey));
    EXPECT_EQ(launch()->decrypt(sealed), QStringLiteral("kept"));
}

TEST_F(EncryptionServiceTest, IdentifierInTheDefaultsIsMovedToTheSecretStore)
{
    // Deliberately not shaped like a generated identifier: it must be moved byte for byte, since
    // the key is derived from it.
    defaults->setString(kIdKey, QStringLiteral("legacy-identifier"));
    const QString sealedBefore = *launch()->encrypt(QStringLiteral("old text")); // stays readable
    EXPECT_EQ(store->onlyValue(), QByteArrayLiteral("legacy-identifier"));
    EXPECT_FALSE(UserDefaults(defaultsPath).contains(kIdKey));
    EXPECT_EQ(UserDefaults(defaultsPath).boolean(InstallationIdentifier::markerKey), true);
    ScopedLogCapture capture;
    EXPECT_EQ(launch()->decrypt(sealedBefore), QStringLiteral("old text"));
    // Still the one write of the move: the second launch read the identifier from the store.
    EXPECT_EQ(store->stores, 1);
    EXPECT_EQ(countStartingWith(capture.logged(), QStringLiteral("Decryption error: ")), 0);
}

TEST_F(EncryptionServiceTest, WithoutSecretServiceTheIdentifierStaysInTheDefaults)
{
    store->state = State::unavailable;
    ScopedLogCapture capture;
    auto service = launch();
    const QString sealed = *service->encrypt(QStringLiteral("no keyring here"));
    const std::optional<QString> id = UserDefaults(defaultsPath).string(kIdKey);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36);
    // The mark would claim that the identifier lives in the secret store, and a later start would
    // then wait for the store instead of using the defaults.
    EXPECT_FALSE(defaults->contains(InstallationIdentifier::markerKey));
    EXPECT_EQ(capture.logged().filter(QStringLiteral("user defaults")).size(), 1);

    // Later launches keep using it; once a Secret Service appears it moves there.
    EXPECT_EQ(launch()->decrypt(sealed), QStringLiteral("no keyring here"));
    // The launch after this finds the identifier in the defaults and a store that answers, and
    // moves it: the same value ends up in the store and the entry leaves the defaults.
    store->state = State::available;
    EXPECT_EQ(launch()->decrypt(sealed), QStringLiteral("no keyring here"));
    EXPECT_EQ(store->onlyValue(), id->toUtf8());
    EXPECT_FALSE(defaults->contains(kIdKey));
}

// Kept in the settings file and its copy (no Secret Service), then lost from the file while the
// copy became garbage: the reason given is the copy, not a Secret Service there never was.
TEST_F(EncryptionServiceTest, AnIdentifierLostWithAGarbledCopyIsToldAsSuch)
{
    store->state = State::unavailable;
    ASSERT_TRUE(launch()->encrypt(QStringLiteral("earlier")));
    const QString copyPath = QFileInfo(defaultsPath).absolutePath() + QStringLiteral("/defaults.installation-id");
    // The copy has to be present though unreadable: it is the only sign left that an identifier
    // existed. With neither entry nor copy nor mark, a start without a Secret Service makes a new
    // one.
    test::writeFile(copyPath, QByteArrayLiteral("\xff\x00garbage"));
    defaults->remove(kIdKey);

    ScopedLogCapture capture;
    auto service = launch(std::chrono::hours(1));
    EXPECT_FALSE(service->encrypt(QStringLiteral("new")));
    EXPECT_TRUE(service->keyFailure().contains(copyPath)) << service->keyFailure().toStdString();
    EXPECT_FALSE(service->keyFailure().contains(QStringLiteral("Secret Service")));
    EXPECT_EQ(capture.logged().filter(QStringLiteral("cannot be read; a new one is not made")).size(), 1);
    EXPECT_FALSE(defaults->contains(kIdKey));
}

// A new identifier made while the old one is merely out of reach would split the history between
// two keys. Each case must therefore refuse to encrypt and write nothing to the defaults, the file
// or the store.
TEST_F(EncryptionServiceTest, NoNewIdentifierWhileAnOldOneMayExist)
{
    struct Case {
        const char* name;
        State state;
        bool marked;          // the defaults say the identifier lives in the Secret Service
        bool storeHoldsOne;   // (hidden when locked)
    };
    const Case cases[] = {
        {"locked keyring looks empty", State::locked, false, true},
        {"locked keyring, marked", State::locked, true, true},
        {"store errors", State::failed, false, false},
        {"store gone, marked", State::unavailable, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QString sealedEarlier;
        if (c.storeHoldsOne) {
            // An earlier launch made the identifier while the keyring was open.
            UserDefaults earlierDefaults(defaultsPath);
            // Runs on its own defaults object over the same file, with the store still available,
            // so the fixture's object needs the reload below to see what was written.
            sealedEarlier = EncryptionService(store, &earlierDefaults).encrypt(QStringLiteral("earlier")).value_or(QString());
            ASSERT_FALSE(sealedEarlier.isEmpty());
            defaults->reload();
        }
        // Sets the mark as the case asks, whatever the earlier launch left: in the first case that
        // launch had set it, and it is removed here.
        if (c.marked)
            defaults->setBoolean(InstallationIdentifier::markerKey, true);
        else
            defaults->remove(InstallationIdentifier::markerKey); // e.g. the defaults file was reset
        const auto entriesBefore = store->entries;
        store->state = c.state;

        ScopedLogCapture capture;
        auto service = launch(std::chrono::hours(1));
        EXPECT_FALSE(service->encrypt(QStringLiteral("new text")));
        EXPECT_EQ(capture.logged().filter(QStringLiteral("Encryption error: The encryption key is not available")).size(), 1);
        EXPECT_FALSE(service->getAppInstanceID());
        EXPECT_FALSE(defaults->contains(kIdKey));
        EXPECT_FALSE(UserDefaults(defaultsPath).contains(kIdKey));
        EXPECT_EQ(store->entries, entriesBefore);

        // A failed attempt is not repeated for every row of a history load.
        const int lookups = store->lookups;
        // All within the hour's delay after the failed encrypt, so the lookup count must not move.
        for (int i = 0; i < 50; ++i)
            service->decrypt(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
        EXPECT_EQ(store->lookups, lookups);

        // A locked keyring is asked to open once in the service's life, however often it is tried.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(service->obtainKey());
        // Counts the failed encrypt and the three direct attempts together: one request when
        // locked, none in the other states.
        EXPECT_EQ(store->unlockRequests, c.state == State::locked ? 1 : 0);

        if (c.storeHoldsOne) {
            // Once the keyring opens, the old identifier is found and old texts read again.
            store->state = State::available;
            // A new service, because the one above is still inside its hour of delay.
            EXPECT_EQ(launch()->decrypt(sealedEarlier), QStringLiteral("earlier"));
        }
    }
}

// The settings file is rewritten by every setting change and read by a hand or a tool now and
// then; the identifier of the history's key must outlive whatever happens to it. Each kind of
// damage, with and without a keyring: the history stays readable over two restarts, the first
// of them without any Secret Service, and no new identifier is made anywhere.
TEST_F(EncryptionServiceTest, TheIdentifierOutlivesAnyDamageToTheSettingsFile)
{
    const QString settingsKey = QStringLiteral("Pastrelo.AppSettings");
    const QString text = QStringLiteral("«Привет», 你好, مرحبا 👋");
    struct Damage {
        const char* name;
        std::function<QByteArray(const QByteArray&)> apply;
    };
    // Overwrites one byte 200 past the start of the record's key. The record holds 3000 bytes, so
    // this falls inside its value and leaves the key name whole.
    const auto insideRecord = [settingsKey](const QByteArray& file, char byte) {
        QByteArray damaged = file;
        const qsizetype record = damaged.indexOf(settingsKey.toUtf8());
        damaged[record + 200] = byte;
        return damaged;
    };
    const Damage damages[] = {
        {"a byte that is not UTF-8 in the settings record", [&](const QByteArray& f) { return insideRecord(f, '\xff'); }},
        {"a stray quote in the settings record", [&](const QByteArray& f) { return insideRecord(f, '"'); }},
        // The identifier (or its mark) is the last member: cut right after its value.
        {"cut right after the identifier", [](const QByteArray& f) { return f.left(f.lastIndexOf('}')); }},
        {"reset to nothing", [](const QByteArray&) { return QByteArray("{}"); }},
        {"gone", [](const QByteArray&) { return QByteArray(); }},
    };
    for (const bool keyring : {false, true}) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.name) + (keyring ? ", keyring" : ", no keyring"));
            SetUp();
            test::ScopedNoticeCapture notices;
            store->state = keyring ? State::available : State::unavailable;
            // Keys are kept sorted: the large record comes before the identifier or its mark.
            defaults->setData(settingsKey, QByteArray(3000, 'x'));
            const QString sealed = *launch()->encrypt(text);
            const auto entries = store->entries;

            // An empty result stands for a missing file, so that case removes the file instead of
            // writing an empty one.
            const QByteArray damaged = damage.apply(test::readFile(defaultsPath));
            if (damaged.isEmpty())
                QFile::remove(defaultsPath);
            else
                test::writeFile(defaultsPath, damaged);
            defaults->reload();

            store->state = State::unavailable;
            // Kept for later because the expected result depends on the case: without a keyring
            // the copy beside the settings file supplies the identifier, while with one the
            // service has to wait.
            const std::optional<QString> first = launch()->decrypt(sealed);
            store->state = State::available;
            EXPECT_EQ(launch()->decrypt(sealed), text);
            if (keyring) {
                EXPECT_FALSE(first); // waits for the keyring, makes nothing new
            } else {
                EXPECT_EQ(first, text);
            }
            // Checked only with a keyring. In the other case the identifier moves into the store
            // once that becomes available, so the entries do change.
            if (keyring) {
                EXPECT_EQ(store->entries, entries);
            }
            EXPECT_EQ(launch()->decrypt(sealed), text);
        }
    }
}

// The mark and the copy lost both (say, the whole settings folder removed while the keyring was
// away): a start without a Secret Service makes a new identifier, but once the keyring is back,
// the identifier it holds is never replaced by that newer one.
TEST_F(EncryptionServiceTest, AnIdentifierInTheSecretServiceIsNeverStoredOver)
{
    const QString older = *launch()->encrypt(QStringLiteral("older text"));
    const auto entries = store->entries;
    ASSERT_EQ(entries.size(), 1);
    QDir(QFileInfo(defaultsPath).absolutePath()).removeRecursively();
    defaults->reload();

    store->state = State::unavailable;
    // Nothing on disk hints at the older identifier any more and the store cannot be asked, so a
    // second one is made and kept in the defaults.
    const QString newer = *launch()->encrypt(QStringLiteral("newer text"));
    store->state = State::available;
    ScopedLogCapture capture;
    auto service = launch();
    // The newer identifier stays in use from the defaults, so its texts open, while the store
    // keeps the older one and the conflict is logged once.
    EXPECT_EQ(service->decrypt(newer), QStringLiteral("newer text"));
    EXPECT_EQ(store->entries, entries);
    EXPECT_EQ(capture.logged().filter(QStringLiteral("holds another installation identifier")).size(), 1);
    // The older identifier is still there for the texts sealed under it.
    defaults->remove(kIdKey);
    // With the entry and the copy both gone, the secret store is the only source left, and the
    // next launch goes back to the older identifier.
    QFile::remove(QFileInfo(defaultsPath).absolutePath() + QStringLiteral("/defaults.installation-id"));
    EXPECT_EQ(launch()->decrypt(older), QStringLiteral("older text"));
}

TEST(EncryptionServiceSystemStore, WithoutSessionBusTheIdentifierIsKeptInTheDefaults)
{
    // The variable belongs to the whole process and other tests may need it, so it is put back at
    // the end, and left unset if it was empty or absent.
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString path = pastrelo::test::makeTempDir(QStringLiteral("nobus")) + QStringLiteral("/defaults.json");
    UserDefaults defaults(path);
    ScopedLogCapture capture;
    {
        EncryptionService service(SecretStore::system(), &defaults);
        const std::optional<QString> sealed = service.encrypt(QStringLiteral("plain desktop"));
        ASSERT_TRUE(sealed);
        EXPECT_EQ(EncryptionService(SecretStore::system(), &defaults).decrypt(*sealed), QStringLiteral("plain desktop"));
    }
    EXPECT_EQ(UserDefaults(path).string(kIdKey).value_or(QString()).size(), 36);
    // One line from each of the two services made above.
    EXPECT_EQ(capture.logged().filter(QStringLiteral("No Secret Service is available")).size(), 2);
    if (!savedBus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}

} // namespace
