#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>
#include <variant>

namespace pastrelo {

// An item's content hash as the history keeps it in memory: the 32 bytes of the digest instead
// of its 64 lower-case hex digits, a fifth of the memory on a long history. It is written, shown
// and compared as that text; a text of any other shape (written by something else) is kept as
// it is, so nothing read from the database changes on its way back.
class ContentHash {
public:
    ContentHash() = default;
    // Implicit: hashes come and go as text (the database column, the digest functions).
    ContentHash(const QString& text); // NOLINT(google-explicit-constructor)
    // The same from the text's UTF-8 bytes (a database column), without making the text first.
    explicit ContentHash(QByteArrayView utf8);

    QString toString() const;
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor)

    bool operator==(const ContentHash&) const = default;
    friend bool operator==(const ContentHash& hash, const QString& text) { return hash == ContentHash(text); }

    friend std::size_t qHash(const ContentHash& hash, std::size_t seed) noexcept;

private:
    using Digest = std::array<unsigned char, 32>;
    std::variant<Digest, QString> m_value;
};

std::size_t qHash(const ContentHash& hash, std::size_t seed = 0) noexcept;

} // namespace pastrelo
