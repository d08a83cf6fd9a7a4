#include "ClipboardItem.h"

#include <QHashFunctions>

namespace pastrelo {
namespace {

// Configured at build time (PASTRELO_GIF_HOSTS); the path parts are fixed.
constexpr const char* kFirstMediaHost = PASTRELO_GIF_FIRST_MEDIA_HOST;
constexpr const char* kFirstImageHost = PASTRELO_GIF_FIRST_IMAGE_HOST;
constexpr const char* kSecondMediaHost = PASTRELO_GIF_SECOND_MEDIA_HOST;
constexpr const char* kSecondWebHost = PASTRELO_GIF_SECOND_WEB_HOST;

const QStringList& gifServicePatterns()
{
    static const QStringList patterns{
        QString::fromLatin1(kFirstMediaHost) + QStringLiteral("/media/"),
        QString::fromLatin1(kFirstImageHost) + QStringLiteral("/"),
        QString::fromLatin1(kSecondMediaHost) + QStringLiteral("/"),
        QString::fromLatin1(kSecondWebHost) + QStringLiteral("/view/"),
    };
    return patterns;
}

} // namespace

ClipboardItem::ClipboardItem(QUuid id_, ClipboardType type_, QDateTime createdAt_, QDateTime updatedAt_,
                             std::optional<QString> text_, std::optional<QString> imagePath_,
                             std::optional<QString> filePath_, std::optional<QString> sourceAppName_,
                             std::optional<QString> sourceBundleIdentifier_, bool isPinned_, bool isFavorite_,
                             bool isSensitive_, std::optional<ContentHash> contentHash_)
    : id(id_), type(type_), createdAt(std::move(createdAt_)), updatedAt(std::move(updatedAt_)),
      text(std::move(text_)), imagePath(std::move(imagePath_)), filePath(std::move(filePath_)),
      sourceAppName(std::move(sourceAppName_)), sourceBundleIdentifier(std::move(sourceBundleIdentifier_)),
      isPinned(isPinned_), isFavorite(isFavorite_), isSensitive(isSensitive_), contentHash(std::move(contentHash_))
{
}

std::optional<QString> ClipboardItem::gifURLString() const
{
    if (!text)
        return std::nullopt;
    // QString::trimmed strips Unicode white space, line breaks included.
    const QString trimmed = text->trimmed();
    const QString lower = trimmed.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return std::nullopt;
    bool qualifies = lower.endsWith(QLatin1String(".gif")) || lower.contains(QLatin1String(".gif?"));
    for (const QString& pattern : gifServicePatterns()) {
        if (qualifies)
            break;
        qualifies = lower.contains(pattern);
    }
    if (!qualifies)
        return std::nullopt;
    return trimmed;
}

bool ClipboardItem::isGif() const
{
    if (imagePath && imagePath->toLower().endsWith(QLatin1String(".gif")))
        return true;
    return gifURLString().has_value();
}

QString ClipboardItem::idString() const
{
    return uuidString(id);
}

QString uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::size_t qHash(const ClipboardItem& item, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    auto hashOptional = [](const std::optional<QString>& value) -> std::size_t {
        return value ? ::qHash(*value, 0) + 1 : 0;
    };
    seed = combine(seed, ::qHash(item.id, 0));
    seed = combine(seed, static_cast<std::size_t>(item.type));
    seed = combine(seed, ::qHash(item.createdAt.toMSecsSinceEpoch(), 0));
    seed = combine(seed, ::qHash(item.updatedAt.toMSecsSinceEpoch(), 0));
    seed = combine(seed, hashOptional(item.text));
    seed = combine(seed, hashOptional(item.imagePath));
    seed = combine(seed, hashOptional(item.filePath));
    seed = combine(seed, hashOptional(item.sourceAppName));
    seed = combine(seed, hashOptional(item.sourceBundleIdentifier));
    seed = combine(seed, static_cast<std::size_t>(item.isPinned));
    seed = combine(seed, static_cast<std::size_t>(item.isFavorite));
    seed = combine(seed, static_cast<std::size_t>(item.isSensitive));
    seed = combine(seed, item.contentHash ? qHash(*item.contentHash, 0) + 1 : 0);
    return seed;
}

} // namespace pastrelo
