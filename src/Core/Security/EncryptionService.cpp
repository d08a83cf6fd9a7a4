#include "EncryptionService.h"

#include "Platform/SecretStore.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"

#include <QMutexLocker>
#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

#ifndef PASTRELO_ENCRYPTION_SALT
#error "PASTRELO_ENCRYPTION_SALT must be defined by the build"
#endif

namespace pastrelo {
namespace {

constexpr int kKeyLength = 32;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;

const QByteArray kSalt = QByteArrayLiteral(PASTRELO_ENCRYPTION_SALT);
const QByteArray kDataKeyInfo = QByteArrayLiteral("com.pastrelo.master_encryption_key");
const QByteArray kHashKeyInfo = QByteArrayLiteral("com.pastrelo.content_hash_key");

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

void wipe(std::optional<QByteArray>& secret)
{
    if (secret && !secret->isEmpty())
        OPENSSL_cleanse(secret->data(), static_cast<size_t>(secret->size()));
    secret.reset();
}

// Fetched once: an implicit fetch on every operation costs more than the AES work of a short text.
const EVP_CIPHER* aesGcm()
{
    static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    return cipher.get();
}

// HKDF-SHA-256 (RFC 5869). None unless exactly `length` bytes came out.
std::optional<QByteArray> hkdf(QByteArray keyMaterial, QByteArray salt, QByteArray info, int length)
{
    if (keyMaterial.isEmpty() || salt.isEmpty() || info.isEmpty())
        return std::nullopt;
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        return std::nullopt;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, keyMaterial.data(), static_cast<size_t>(keyMaterial.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), static_cast<size_t>(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(length, '\0');
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), static_cast<size_t>(length), params) != 1
        || key.size() != length) {
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        return std::nullopt;
    }
    OPENSSL_cleanse(keyMaterial.data(), static_cast<size_t>(keyMaterial.size()));
    return key;
}

// EVP takes int lengths: feed large buffers in pieces.
template <typename Update>
bool feed(const QByteArray& input, unsigned char* output, Update update)
{
    constexpr qsizetype kChunk = 1 << 30;
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    qsizetype done = 0;
    while (done < input.size()) {
        const int piece = static_cast<int>(std::min(kChunk, input.size() - done));
        int written = 0;
        if (update(output + done, &written, in + done, piece) != 1 || written != piece)
            return false;
        done += piece;
    }
    return true;
}

// RFC 4648 alphabet with "=" padding, whole quanta only, nothing else (no line breaks or spaces).
bool isStrictBase64(const QString& text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'=') {
            if (i < length - 2)
                return false;
            ++padding;
            continue;
        }
        if (padding > 0)
            return false;
        const bool inAlphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
        if (!inAlphabet)
            return false;
    }
    return true;
}

// Whether the sealed bytes open under this key, without a log line: a candidate key is tried.
bool opensUnder(const QByteArray& key, const QByteArray& combined)
{
    if (combined.size() < kNonceLength + kTagLength || combined.size() - kNonceLength - kTagLength > INT_MAX)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const EVP_CIPHER* cipher = aesGcm();
    if (!ctx || !cipher)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(combined.constData());
    const int bodyLength = static_cast<int>(combined.size() - kNonceLength - kTagLength);
    QByteArray plain(bodyLength + kTagLength, '\0');
    std::array<unsigned char, kTagLength> tag;
    std::memcpy(tag.data(), bytes + kNonceLength + bodyLength, kTagLength);
    int written = 0;
    int finalLength = 0;
    const bool opened = EVP_DecryptInit_ex2(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex2(ctx.get(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes,
                               nullptr) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written, bytes + kNonceLength,
                             bodyLength) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &finalLength) == 1;
    OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    return opened;
}

} // namespace

EncryptionService::CryptoException::CryptoException(CryptoError e)
    : std::runtime_error(EncryptionService::description(e).toStdString())
    , error(e)
{
}

QString EncryptionService::description(CryptoError error)
{
    switch (error) {
    case CryptoError::encryptionFailed:
        return QStringLiteral("Failed to seal data with AES-GCM");
    case CryptoError::keyUnavailable:
        return QStringLiteral("The encryption key is not available");
    case CryptoError::sealedDataTooShort:
        return QStringLiteral("The sealed data is too short");
    case CryptoError::authenticationFailed:
        return QStringLiteral("The sealed data failed authentication");
    }
    return QString();
}

EncryptionService& EncryptionService::shared()
{
    // Recovery from a locked keyring is driven by EncryptionKeyWatcher, off the main thread; the
    // implicit attempts of encryption calls only need to notice a keyring opened long ago.
    static EncryptionService instance(SecretStore::system(), nullptr, std::chrono::seconds(30));
    return instance;
}

EncryptionService::EncryptionService(std::shared_ptr<SecretStore> store, UserDefaults* defaults,
                                     std::chrono::milliseconds retryDelay)
    : m_identifier(std::move(store),
                   [defaults]() -> UserDefaults& { return defaults ? *defaults : UserDefaults::standard(); })
    , m_retryDelay(retryDelay)
{
    // Called with m_lock held (from identifierLocked): reads only m_samples.
    m_identifier.setHistoryCheck([this](const QString& identifier) -> std::optional<bool> {
        const QList<QByteArray> samples = m_samples ? m_samples() : QList<QByteArray>();
        if (samples.isEmpty())
            return std::nullopt;
        std::optional<QByteArray> key = hkdf(identifier.toUtf8(), kSalt, kDataKeyInfo, kKeyLength);
        if (!key)
            return false;
        bool opens = false;
        for (const QByteArray& sample : samples)
            opens = opens || opensUnder(*key, sample);
        wipe(key);
        return opens;
    });
}

void EncryptionService::setSealedSamples(SealedSamples samples)
{
    QMutexLocker locker(&m_lock);
    m_samples = std::move(samples);
}

bool EncryptionService::replacedLostIdentifier()
{
    QMutexLocker locker(&m_lock);
    return m_identifier.replacedLostIdentifier();
}

EncryptionService::~EncryptionService()
{
    resetForTesting();
}

void EncryptionService::resetForTesting()
{
    QMutexLocker locker(&m_lock);
    wipe(m_cachedKey);
    wipe(m_cachedHashKey);
    m_cachedIdentifier.reset();
    m_retryAfter = QDeadlineTimer();
}

std::optional<QString> EncryptionService::getAppInstanceID()
{
    QMutexLocker locker(&m_lock);
    return identifierLocked();
}

std::optional<QString> EncryptionService::identifierLocked()
{
    if (m_cachedIdentifier)
        return m_cachedIdentifier;
    if (!m_retryAfter.hasExpired())
        return std::nullopt;
    QString failure;
    std::optional<QString> identifier = m_identifier.get(&failure);
    if (!identifier || identifier->isEmpty()) {
        m_retryAfter = QDeadlineTimer(m_retryDelay);
        m_keyFailure = failure.isEmpty() ? QStringLiteral("the installation identifier cannot be had") : failure;
        return std::nullopt;
    }
    m_keyFailure.clear();
    m_cachedIdentifier = identifier;
    return identifier;
}

QString EncryptionService::keyLocation()
{
    QMutexLocker locker(&m_lock);
    return m_identifier.location();
}

bool EncryptionService::hasKey()
{
    QMutexLocker locker(&m_lock);
    return m_cachedIdentifier.has_value();
}

QString EncryptionService::keyFailure()
{
    QMutexLocker locker(&m_lock);
    return m_cachedKey ? QString() : m_keyFailure;
}

bool EncryptionService::keyAvailable()
{
    return getOrCreateKey().has_value();
}

bool EncryptionService::obtainKey()
{
    {
        QMutexLocker locker(&m_lock);
        m_retryAfter = QDeadlineTimer();
    }
    return getOrCreateKey().has_value();
}

std::function<bool()> EncryptionService::keyProbe()
{
    QMutexLocker locker(&m_lock);
    if (m_cachedIdentifier)
        return [] { return true; };
    return m_identifier.probe();
}

std::optional<QByteArray> EncryptionService::derivedKey(std::optional<QByteArray>& cache, const QByteArray& info)
{
    QMutexLocker locker(&m_lock);
    if (cache)
        return cache;
    const std::optional<QString> identifier = identifierLocked();
    if (!identifier)
        return std::nullopt;
    cache = hkdf(identifier->toUtf8(), kSalt, info, kKeyLength);
    return cache;
}

std::optional<QByteArray> EncryptionService::getOrCreateKey()
{
    return derivedKey(m_cachedKey, kDataKeyInfo);
}

std::optional<QByteArray> EncryptionService::contentHashKey()
{
    return derivedKey(m_cachedHashKey, kHashKeyInfo);
}

QByteArray EncryptionService::encryptData(const QByteArray& data)
{
    const std::optional<QByteArray> key = getOrCreateKey();
    if (!key)
        throw CryptoException(CryptoError::keyUnavailable);
    const EVP_CIPHER* cipher = aesGcm();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        throw CryptoException(CryptoError::encryptionFailed);

    QByteArray combined(kNonceLength + data.size() + kTagLength, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(combined.data());
    unsigned char* body = nonce + kNonceLength;
    unsigned char* tag = body + data.size();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->constData());

    int finalLength = 0;
    const bool sealed = RAND_bytes(nonce, kNonceLength) == 1
        && EVP_EncryptInit_ex2(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_EncryptInit_ex2(ctx.get(), nullptr, keyBytes, nonce, nullptr) == 1
        && feed(data, body,
                [&](unsigned char* out, int* outLength, const unsigned char* in, int inLength) {
                    return EVP_EncryptUpdate(ctx.get(), out, outLength, in, inLength);
                })
        && EVP_EncryptFinal_ex(ctx.get(), tag, &finalLength) == 1 && finalLength == 0
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag) == 1;
    if (!sealed)
        throw CryptoException(CryptoError::encryptionFailed);
    return combined;
}

std::optional<QString> EncryptionService::encrypt(const QString& text)
{
    try {
        return QString::fromLatin1(encryptData(text.toUtf8()).toBase64());
    } catch (const CryptoException& error) {
        SystemLog::log(QStringLiteral("Encryption error: ") + description(error.error));
        return std::nullopt;
    }
}

std::optional<QString> EncryptionService::decrypt(const QString& base64)
{
    if (!isStrictBase64(base64))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decryptData(*decoded);
}

std::optional<QString> EncryptionService::decryptData(const QByteArray& combined)
{
    return Opener(*this).open(combined);
}

struct EncryptionService::Opener::State {
    std::optional<QByteArray> key;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx;
    bool keyed = false;
    QByteArray plain; // reused from one text to the next, wiped after each
    // Keeps a leading byte-order mark: it is part of the text that was copied.
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

EncryptionService::Opener::Opener(EncryptionService& service)
    : m_state(std::make_unique<State>())
{
    m_state->key = service.getOrCreateKey();
    const EVP_CIPHER* cipher = aesGcm();
    m_state->ctx.reset(EVP_CIPHER_CTX_new());
    if (!m_state->key || !cipher || !m_state->ctx)
        return;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(m_state->key->constData());
    m_state->keyed = EVP_DecryptInit_ex2(m_state->ctx.get(), cipher, nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(m_state->ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex2(m_state->ctx.get(), nullptr, keyBytes, nullptr, nullptr) == 1;
}

EncryptionService::Opener::~Opener() = default;

std::optional<QString> EncryptionService::Opener::open(QByteArrayView combined)
{
    const auto fail = [](CryptoError error) -> std::optional<QString> {
        SystemLog::log(QStringLiteral("Decryption error: ") + description(error));
        return std::nullopt;
    };
    if (!m_state->key)
        return fail(CryptoError::keyUnavailable);
    if (combined.size() < kNonceLength + kTagLength)
        return fail(CryptoError::sealedDataTooShort);
    if (!m_state->keyed)
        return fail(CryptoError::authenticationFailed);

    EVP_CIPHER_CTX* ctx = m_state->ctx.get();
    const auto* nonce = reinterpret_cast<const unsigned char*>(combined.data());
    const qsizetype bodyLength = combined.size() - kNonceLength - kTagLength;
    const QByteArray body = QByteArray::fromRawData(combined.data() + kNonceLength, bodyLength);
    std::array<unsigned char, kTagLength> tag;
    std::memcpy(tag.data(), combined.data() + kNonceLength + bodyLength, kTagLength);

    QByteArray& plain = m_state->plain;
    plain.resize(bodyLength);
    int finalLength = 0;
    // A new nonce on the context set up with the key: the key schedule stays.
    const bool opened = EVP_DecryptInit_ex2(ctx, nullptr, nullptr, nonce, nullptr) == 1
        && feed(body, reinterpret_cast<unsigned char*>(plain.data()),
                [&](unsigned char* out, int* outLength, const unsigned char* in, int inLength) {
                    return EVP_DecryptUpdate(ctx, out, outLength, in, inLength);
                })
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + bodyLength, &finalLength) == 1
        && finalLength == 0;
    const auto cleansePlain = [&plain] { OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size())); };
    if (!opened) {
        cleansePlain();
        return fail(CryptoError::authenticationFailed);
    }
    m_state->decoder.resetState();
    QString text = m_state->decoder.decode(plain);
    cleansePlain();
    if (m_state->decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> EncryptionService::keyedContentHash(const QByteArray& bytes)
{
    std::optional<QByteArray> key = contentHashKey();
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac)
        return std::nullopt;
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        return std::nullopt;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t outLength = 0;
    const bool done = EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key->constData()),
                                   static_cast<size_t>(key->size()), params) == 1
        && EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<size_t>(bytes.size())) == 1
        && EVP_MAC_final(ctx.get(), out, &outLength, sizeof out) == 1 && outLength == 32;
    wipe(key);
    if (!done)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), 32).toHex());
}

std::optional<QString> EncryptionService::keyedContentHash(const QString& text)
{
    return keyedContentHash(text.toUtf8());
}

} // namespace pastrelo
