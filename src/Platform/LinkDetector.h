#pragma once

#include <QString>
#include <QUrl>

#include <vector>

namespace pastrelo {

struct LinkMatch {
    qsizetype position = 0; // in UTF-16 units of the searched text
    qsizetype length = 0;
    QUrl url;
};

// Finds links in free text: scheme links (http, https, ftp, mailto), "www." names and bare
// domain names with a known top-level domain, and e-mail addresses (as mailto: links).
// Links without a scheme get "http://". Trailing sentence punctuation and unbalanced closing
// brackets are not part of a link.
namespace LinkDetector {

std::vector<LinkMatch> links(const QString& text);

// The whole text is an address as written: a scheme, "://", a host of letters, digits, dots and
// hyphens (or a bracketed IP address), an optional port, then nothing or a path, query or
// fragment without white space. "https:/Awww.example.org" (a misread "//") is none.
bool isWellFormedAddress(const QString& text);

} // namespace LinkDetector
} // namespace pastrelo
