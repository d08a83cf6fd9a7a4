#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <optional>
#include <stdexcept>

namespace pastrelo {

// AES-256-GCM encryption of item texts under one data key per installation, derived with
// HKDF-SHA-256 from the installation identifier and cached for the life of the process.
// Stored form: standard Base64 (no line breaks) of nonce(12) | ciphertext | tag(16).
class EncryptionService {
public:
    enum class CryptoError { encryptionFailed };
    struct CryptoException : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    static QString description(CryptoError error); // "Failed to seal data with AES-GCM"

    static EncryptionService& shared();

    std::optional<QString> encrypt(const QString& text);          // logs "Encryption error: ..." on failure
    QByteArray encryptData(const QByteArray& data);                // throws CryptoException
    std::optional<QString> decrypt(const QString& base64);         // silent on invalid Base64
    std::optional<QString> decryptData(const QByteArray& combined); // logs "Decryption error: ..." on failure

    // Key for the keyed content hash of items (HKDF info "com.pastrelo.content_hash_key"), cached.
    // None when it cannot be derived.
    std::optional<QByteArray> contentHashKey();

    // The installation identifier, created on first call (see the .cpp for where it is kept).
    QString getAppInstanceID();

    // Tests: forget the cached keys so the next use derives them again.
    void resetForTesting();

private:
    EncryptionService() = default;
    std::optional<QByteArray> getOrCreateKey();

    QMutex m_lock;
    std::optional<QByteArray> m_cachedKey;
    std::optional<QByteArray> m_cachedHashKey;
};

} // namespace pastrelo
