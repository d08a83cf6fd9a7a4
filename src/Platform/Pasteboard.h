#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pastrelo {

// One typed form of the clipboard's content ("text/plain", "image/png", "text/uri-list", ...).
struct PasteboardRepresentation {
    QString type;
    QByteArray data;

    bool operator==(const PasteboardRepresentation&) const = default;
};

// The system clipboard (X11 CLIPBOARD selection) as the rest of the program sees it: one set of
// typed representations at a time, with a counter of changes. Types are MIME types plus marker
// names such as "x-kde-passwordManagerHint"; X protocol targets never appear. Main thread only.
class Pasteboard {
public:
    // The target a file manager treats as "the pending cut was pasted" when read: never read.
    static inline const QString kGnomeCopiedFilesType = QStringLiteral("x-special/gnome-copied-files");
    static inline const QString kPlainTextType = QStringLiteral("text/plain");
    static inline const QString kUriListType = QStringLiteral("text/uri-list");

    virtual ~Pasteboard() = default;

    // Changes seen since start, this program's own writes included (counted before the write returns).
    virtual qint64 changeCount() const = 0;
    // Declared types in the owner's order, deduplicated; empty when the clipboard is empty or its owner does not answer.
    virtual QStringList types() const = 0;
    // Bytes of one declared type ("text/plain" gives the best plain-text form as UTF-8); nullopt when undeclared, refused or not delivered.
    virtual std::optional<QByteArray> data(const QString& type) const = 0;
    // The plain text, UTF-8 forms preferred, trailing NULs dropped; nullopt without a text type.
    virtual std::optional<QString> string() const = 0;
    // The UTF-8 bytes string() decodes: the "text/plain" data without its trailing NULs.
    std::optional<QByteArray> plainTextBytes() const;
    // Local file URLs of the "text/uri-list" type, in order; comments, blank, malformed and non-file entries are skipped.
    virtual QList<QUrl> fileURLs() const;

    // Empties the clipboard (this program becomes its owner, with no types); returns the new change count.
    virtual qint64 clearContents() = 0;
    // Adds one representation to what this program wrote since its last clear or write (starting afresh when another owner holds the clipboard); one change.
    virtual bool setData(const QString& type, const QByteArray& data) = 0;
    // setData of "text/plain" (offered under the X text names too).
    virtual bool setString(const QString& text) = 0;
    // Replaces the whole content with these representations in one change; false for an empty list or when ownership could not be taken.
    virtual bool write(const QList<PasteboardRepresentation>& representations) = 0;

    // Parses a text/uri-list body (CRLF or LF separated, NUL-terminated or not) into local file URLs.
    static QList<QUrl> parseFileUriList(const QByteArray& uriList);
};

} // namespace pastrelo
