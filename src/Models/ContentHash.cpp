#include "ContentHash.h"

#include <QHashFunctions>

namespace pastrelo {
namespace {

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

ContentHash::ContentHash(const QString& text)
{
    Digest digest{};
    bool isDigest = text.size() == qsizetype(2 * digest.size());
    for (std::size_t i = 0; isDigest && i < digest.size(); ++i) {
        const int high = hexDigit(text[qsizetype(2 * i)].unicode());
        const int low = hexDigit(text[qsizetype(2 * i + 1)].unicode());
        isDigest = high >= 0 && low >= 0;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (isDigest)
        m_value = digest;
    else
        m_value = text;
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
