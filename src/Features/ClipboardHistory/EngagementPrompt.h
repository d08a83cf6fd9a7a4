#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Once per installation, at the tenth paste from the history, the history asks the user to
// share the program. These are its keys, texts and share links; the counting lives in
// ClipboardHistoryViewModel.
namespace pastrelo::EngagementPrompt {

inline const QString successfulPasteCountKey = QStringLiteral("successfulPasteCount");
inline const QString hasSeenEngagementPromptKey = QStringLiteral("hasSeenEngagementPrompt");
constexpr int pastesBeforePrompt = 10;
constexpr std::chrono::milliseconds promptDelay{500};
// The alert comes up over the cards as the panel opens: its buttons take a click only once it
// has been on screen this long, so a click meant for a card does not share the program.
constexpr std::chrono::milliseconds buttonsArmDelay{500};

inline const QString title = QStringLiteral("You seem to be enjoying Pastrelo!");
inline const QString message = QStringLiteral("Would you mind sharing it with your friends?");
inline const QString shareOnRedditButton = QStringLiteral("Share on Reddit");
inline const QString shareOnFacebookButton = QStringLiteral("Share on Facebook");
inline const QString maybeLaterButton = QStringLiteral("Maybe Later");

inline const QString shareTitle = QStringLiteral("I found an amazing clipboard manager for Linux called Pastrelo");
inline const QString shareText = QStringLiteral(
    "I have been using Pastrelo to manage my clipboard history and it has completely transformed my workflow. "
    "It is incredibly fast, easy to use, and keeps all my copied text and images perfectly organized. "
    "Highly recommend checking it out if you want to boost your productivity!");

// The build's settings: the product's web site (https, no path) and the two services' hosts.
QString websiteAddress();
QString redditHost();
QString facebookHost();

// A text as one query value: everything but letters, digits and "-._~!$'()*,/:;?@" is
// percent-encoded, so a space is %20 and "&", "=", "+" and "#" cannot end the value.
QByteArray encodeQueryValue(const QString& text);

// https://<host>/submit?url=<website>&title=<title>&text=<text>; none when it does not parse.
std::optional<QUrl> redditShareLink(const QString& website = websiteAddress(), const QString& host = redditHost());
// https://<host>/sharer/sharer.php?u=<website>&quote=<text>; none when it does not parse.
std::optional<QUrl> facebookShareLink(const QString& website = websiteAddress(),
                                      const QString& host = facebookHost());

} // namespace pastrelo::EngagementPrompt
