#pragma once

#include "ClipboardType.h"
#include "ContentHash.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace pastrelo {

// One entry of the clipboard history; a plain value. Equality covers every field, so two
// snapshots of one entry (before and after a pin, say) differ: compare `id` for "same entry".
struct ClipboardItem {
    ClipboardItem(QUuid id, ClipboardType type, QDateTime createdAt, QDateTime updatedAt,
                  std::optional<QString> text, std::optional<QString> imagePath,
                  std::optional<QString> filePath, std::optional<QString> sourceAppName,
                  std::optional<QString> sourceBundleIdentifier, bool isPinned, bool isFavorite,
                  bool isSensitive, std::optional<ContentHash> contentHash);

    QUuid id;
    ClipboardType type;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> text;
    std::optional<QString> imagePath;
    std::optional<QString> filePath;
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceBundleIdentifier;
    bool isPinned;
    bool isFavorite;
    bool isSensitive;
    std::optional<ContentHash> contentHash;

    // The item's GIF link, computed from `text` at each read.
    std::optional<QString> gifURLString() const;
    bool isGif() const;

    // Canonical upper-case text of the id, as stored and shown.
    QString idString() const;

    bool operator==(const ClipboardItem&) const = default;
};

std::size_t qHash(const ClipboardItem& item, std::size_t seed = 0) noexcept;

// Canonical upper-case UUID text (no braces).
QString uuidString(const QUuid& uuid);

} // namespace pastrelo
