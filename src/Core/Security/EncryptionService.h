#pragma once

#include "InstallationIdentifier.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pastrelo {

class SecretStore;
class UserDefaults;

// AES-256-GCM encryption of item texts under one data key per installation, derived with
// HKDF-SHA-256 from the installation identifier and cached for the life of the process.
// Stored form: standard Base64 (no line breaks) of nonce(12) | ciphertext | tag(16).
class EncryptionService {
public:
    enum class CryptoError { encryptionFailed, keyUnavailable, sealedDataTooShort, authenticationFailed };
    struct CryptoException : std::runtime_error {
        explicit CryptoException(CryptoError error);
        CryptoError error;
    };
    static QString description(CryptoError error); // encryptionFailed: "Failed to seal data with AES-GCM"

    static EncryptionService& shared();

    // `defaults` null means UserDefaults::standard() at each use. After a failure to obtain the
    // identifier, further attempts wait `retryDelay` so a locked keyring is not asked once per row.
    explicit EncryptionService(std::shared_ptr<SecretStore> store, UserDefaults* defaults = nullptr,
                               std::chrono::milliseconds retryDelay = std::chrono::seconds(5));
    ~EncryptionService();
    EncryptionService(const EncryptionService&) = delete;
    EncryptionService& operator=(const EncryptionService&) = delete;

    std::optional<QString> encrypt(const QString& text);            // logs "Encryption error: ..." on failure
    QByteArray encryptData(const QByteArray& data);                  // throws CryptoException
    std::optional<QString> decrypt(const QString& base64);           // silent on invalid Base64
    std::optional<QString> decryptData(const QByteArray& combined);  // logs "Decryption error: ..." on failure

    // Opens many sealed texts in a row (a history being read): the data key is looked up once
    // and one cipher context keeps its key schedule, so each text costs only its own
    // decryption. For one thread at a time.
    class Opener {
    public:
        explicit Opener(EncryptionService& service);
        ~Opener();
        Opener(const Opener&) = delete;
        Opener& operator=(const Opener&) = delete;
        // As decryptData().
        std::optional<QString> open(QByteArrayView combined);

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    // Key for the keyed content hash of items (HKDF info "com.pastrelo.content_hash_key"), cached.
    // None when it cannot be derived.
    std::optional<QByteArray> contentHashKey();
    // HMAC-SHA-256 under contentHashKey() as 64 lower-case hex digits; none without the key.
    // This is the stored content hash of items: a plain hash of a short secret is easily reversed.
    std::optional<QString> keyedContentHash(const QByteArray& bytes);
    std::optional<QString> keyedContentHash(const QString& text); // over the UTF-8 bytes

    // The installation identifier, created on first use; none when it cannot be had (see
    // InstallationIdentifier for where it is kept and when a new one is made).
    std::optional<QString> getAppInstanceID();
    // Where the identifier behind the key is looked for, in words for the user. Main thread.
    QString keyLocation();

    // Whether the data key is at hand already (no look-up).
    bool hasKey();
    // Why the last attempt to have the key failed, in words for the log and the user ("the
    // default keyring is locked"); empty when none failed. Never the identifier itself.
    QString keyFailure();
    // Whether the data key can be had now: asks for the identifier unless an attempt failed
    // within the retry delay.
    bool keyAvailable();
    // Asks for the identifier now, also within the retry delay; true when the key is at hand.
    bool obtainKey();
    // A check that may run on any thread and may take as long as the Secret Service does: false
    // when asking for the identifier now would certainly fail (the keyring is locked, or the
    // Secret Service does not answer). Made on the main thread.
    std::function<bool()> keyProbe();

    // A few sealed texts of the stored history (decoded, newest first), read when an identifier has
    // to be told apart from another (see InstallationIdentifier). May be called on any thread, with
    // the service's lock held. Null: none.
    using SealedSamples = std::function<QList<QByteArray>()>;
    void setSealedSamples(SealedSamples samples);
    // A new identifier took the place of a lost one: texts stored before cannot be read.
    bool replacedLostIdentifier();

    // Tests: forget the cached keys so the next use derives them again.
    void resetForTesting();

private:
    std::optional<QByteArray> getOrCreateKey();
    std::optional<QByteArray> derivedKey(std::optional<QByteArray>& cache, const QByteArray& info);
    std::optional<QString> identifierLocked();

    QMutex m_lock;
    InstallationIdentifier m_identifier;
    SealedSamples m_samples;
    std::chrono::milliseconds m_retryDelay;
    QDeadlineTimer m_retryAfter; // expired unless an attempt failed recently
    std::optional<QString> m_cachedIdentifier;
    QString m_keyFailure;
    std::optional<QByteArray> m_cachedKey;
    std::optional<QByteArray> m_cachedHashKey;
};

} // namespace pastrelo
