// Stand-ins for the encryption service and media storage until their real implementations
// land on this branch; removed then.
#include "Core/Security/EncryptionService.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

namespace pastrelo {

QString EncryptionService::description(CryptoError) { return QStringLiteral("Failed to seal data with AES-GCM"); }

EncryptionService& EncryptionService::shared()
{
    static EncryptionService service;
    return service;
}

std::optional<QString> EncryptionService::encrypt(const QString& text)
{
    return QString::fromLatin1(("FAKE" + text.toUtf8()).toBase64());
}

std::optional<QString> EncryptionService::decrypt(const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith("FAKE"))
        return std::nullopt;
    return QString::fromUtf8(decoded.decoded.mid(4));
}

namespace FileStorage {

void deleteFile(const QString& path) { QFile::remove(path); }

QString imagesDirectory()
{
    const QString path = Paths::dataHome() + QStringLiteral("/Pastrelo/Media/Images");
    return Paths::ensurePrivateDir(path) ? path : QString();
}

} // namespace FileStorage
} // namespace pastrelo
