#pragma once

#include <QString>

#include <array>

namespace pastrelo {

enum class ClipboardType { text, richText, url, image, file, unknown };

inline constexpr std::array<ClipboardType, 6> allClipboardTypes{
    ClipboardType::text, ClipboardType::richText, ClipboardType::url,
    ClipboardType::image, ClipboardType::file, ClipboardType::unknown};

// The stored form is the case name; anything unrecognised reads back as unknown.
QString rawValue(ClipboardType type);
ClipboardType clipboardTypeFromRawValue(const QString& raw);

} // namespace pastrelo
