#include "ContentHasher.h"

#include <openssl/evp.h>

namespace pastrelo::ContentHasher {

QString hash(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest with SHA-256 cannot fail on valid input; an empty result would be a bug.
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

QString hash(const QString& text)
{
    return hash(text.toUtf8());
}

} // namespace pastrelo::ContentHasher
