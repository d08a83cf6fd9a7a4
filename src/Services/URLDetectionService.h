#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pastrelo::URLDetectionService {

// The link that a text as a whole is, if it is one: a scheme link taken as it stands when it is
// well formed (LinkDetector::isWellFormedAddress; a misread one is none), the
// first link found in the text when it covers all but at most two characters of it, or a
// "www." name with "https://" put in front. Any thread.
std::optional<QUrl> detectURL(const QString& text);

} // namespace pastrelo::URLDetectionService
