#include "ContentHash.h"

#include <QHashFunctions>

#include <array>
#include <optional>

namespace pastrelo {
namespace {

// The value of a lower-case hex digit, -1 for anything else; a table, since the digits of a hash
// follow no pattern a branch could guess (a history load reads a hundred thousand of them).
constexpr std::array<qint8, 128> hexValues()
{
    std::array<qint8, 128> values{};
    for (qint8& value : values)
        value = -1;
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<qint8>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<qint8>(c - 'a' + 10);
    return values;
}

int hexDigit(char16_t c)
{
    static constexpr std::array<qint8, 128> values = hexValues();
    return c < values.size() ? values[c] : -1;
}

char16_t unitOf(QChar c) { return c.unicode(); }
char16_t unitOf(char c) { return static_cast<unsigned char>(c); }

// The digest a text of 64 lower-case hex digits spells, read from its code units.
template <typename Units>
std::optional<std::array<unsigned char, 32>> digestOf(const Units& text)
{
    std::array<unsigned char, 32> digest{};
    if (text.size() != qsizetype(2 * digest.size()))
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hexDigit(unitOf(text[qsizetype(2 * i)]));
        const int low = hexDigit(unitOf(text[qsizetype(2 * i + 1)]));
        if ((high | low) < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

} // namespace

ContentHash::ContentHash(const QString& text)
{
    if (const std::optional<Digest> digest = digestOf(QStringView(text)))
        m_value = *digest;
    else
        m_value = text;
}

ContentHash::ContentHash(QByteArrayView utf8)
{
    if (const std::optional<Digest> digest = digestOf(utf8))
        m_value = *digest;
    else
        m_value = QString::fromUtf8(utf8);
}

QString ContentHash::toString() const
{
    if (const QString* text = std::get_if<QString>(&m_value))
        return *text;
    const Digest& digest = std::get<Digest>(m_value);
    static constexpr char16_t digits[] = u"0123456789abcdef";
    QString text(qsizetype(2 * digest.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const unsigned char byte : digest) {
        *out++ = QChar(digits[byte >> 4]);
        *out++ = QChar(digits[byte & 0xF]);
    }
    return text;
}

std::size_t qHash(const ContentHash& hash, std::size_t seed) noexcept
{
    if (const QString* text = std::get_if<QString>(&hash.m_value))
        return qHash(*text, seed);
    const ContentHash::Digest& digest = std::get<ContentHash::Digest>(hash.m_value);
    return qHashBits(digest.data(), digest.size(), seed);
}

} // namespace pastrelo
