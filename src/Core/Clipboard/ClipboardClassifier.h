#pragma once

#include "Models/ClipboardType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pastrelo::ClipboardClassifier {

// Pasteboard types as the platform layer declares them (MIME types).
inline constexpr QLatin1String tiffType{"image/tiff"};
inline constexpr QLatin1String pngType{"image/png"};
inline constexpr QLatin1String gifType{"image/gif"};
inline constexpr QLatin1String rtfType{"text/rtf"};
inline constexpr QLatin1String plainTextType{"text/plain"};
inline constexpr QLatin1String fileURLType{"text/uri-list"};
// What a Qt password manager puts beside a copied secret on X11.
inline constexpr QLatin1String kdePasswordManagerHintType{"x-kde-passwordManagerHint"};

// Types that mark a copy as concealed, transient or generated (exact, case-sensitive).
const QStringList& markerTypes();

// Lower-case fragments of password-manager application identifiers.
const QStringList& passwordManagerFragments();

// Reads the pasteboard's plain string; none when there is none. Called at most once, and only
// when the types alone do not decide.
using PlainStringReader = std::function<std::optional<QString>()>;

// The item kind of a copy, from its declared types (first test that holds):
// TIFF, PNG -> image; RTF -> richText; plain string that is a link -> url; plain-text type -> text;
// file-URL type -> file; otherwise unknown. A GIF type alone does not make an image.
ClipboardType classify(const QStringList& types, const PlainStringReader& plainString);
ClipboardType classify(const QStringList& types, const std::optional<QString>& plainString);

// A web or FTP link: the trimmed text parses as an absolute URL whose scheme, as written, is
// "http", "https" or "ftp" (an upper-case scheme is not a link), followed by "//" and a host
// (LinkDetector::isWellFormedAddress).
bool isHTTPURL(const QString& text);

// Any declared type is a marker type.
bool isConcealed(const QStringList& types);

// The lower-cased identifier contains a password-manager fragment; none gives false.
bool isPasswordManagerBundleId(const std::optional<QString>& bundleId);

// A copy from a password field or a password manager.
bool isFieldEntryOrPassword(const QStringList& types, const std::optional<QString>& sourceBundleId);

} // namespace pastrelo::ClipboardClassifier
