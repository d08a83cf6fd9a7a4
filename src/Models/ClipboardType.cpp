#include "ClipboardType.h"

namespace pastrelo {

QString rawValue(ClipboardType type)
{
    switch (type) {
    case ClipboardType::text: return QStringLiteral("text");
    case ClipboardType::richText: return QStringLiteral("richText");
    case ClipboardType::url: return QStringLiteral("url");
    case ClipboardType::image: return QStringLiteral("image");
    case ClipboardType::file: return QStringLiteral("file");
    case ClipboardType::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

ClipboardType clipboardTypeFromRawValue(const QString& raw)
{
    for (ClipboardType type : allClipboardTypes) {
        if (rawValue(type) == raw)
            return type;
    }
    return ClipboardType::unknown;
}

} // namespace pastrelo
