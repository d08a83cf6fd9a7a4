#pragma once

#include "Models/ClipboardItem.h"
#include "Platform/Pasteboard.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace pastrelo {

// The typed forms of one item as the program offers it to other applications, in the order
// they are offered. Text is "text/plain" (offered under the X text names too), a file is a
// "text/uri-list" entry plus the file managers' "x-special/gnome-copied-files" copy form, images
// are "image/png" and GIF files also "image/gif".
class PasteboardItem {
public:
    static inline const QString kPngType = QStringLiteral("image/png");
    static inline const QString kGifType = QStringLiteral("image/gif");

    void setString(const QString& text);
    void setFileURL(const QUrl& url);
    void setData(const QString& type, const QByteArray& data);

    std::optional<QString> string() const { return m_text; }
    const QList<QUrl>& fileURLs() const { return m_fileURLs; }
    bool isEmpty() const { return !m_text && m_fileURLs.isEmpty() && m_data.isEmpty(); }

    // What one item puts on the clipboard.
    QList<PasteboardRepresentation> representations() const;

    // Several items in one clipboard content, which holds one form per type: the texts joined
    // with the separator, every file in one list, and the image of the first item that has one.
    static QList<PasteboardRepresentation> merged(const QList<PasteboardItem>& items, const QString& textSeparator);

    // The item's text, file or image; none when it has nothing that can be offered.
    static std::optional<PasteboardItem> make(const ClipboardItem& item);

    // An item pasted on its own: its text when it is not an image (a file item gives its name),
    // otherwise make().
    static std::optional<PasteboardItem> makeSingle(const ClipboardItem& item);

    // A text, link or rich-text item whose text is all it carries.
    static bool isPlainText(const ClipboardItem& item);

    static bool isImageExtension(const QString& lowerCaseExtension);

private:
    enum class Kind { text, fileURL, data };
    struct Entry {
        Kind kind;
        QString type; // for data
    };

    std::optional<QString> m_text;
    QList<QUrl> m_fileURLs;
    QList<PasteboardRepresentation> m_data;
    QList<Entry> m_order;
};

} // namespace pastrelo
