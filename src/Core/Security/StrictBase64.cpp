#include "StrictBase64.h"

#include <array>

namespace pastrelo {

namespace {

constexpr std::array<qint8, 256> decodingTable()
{
    std::array<qint8, 256> values{};
    for (qint8& value : values)
        value = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);
    return values;
}

} // namespace

// Works on the column's bytes directly, so a full history load does not spend most of its time
// converting texts back and forth.
bool decodeStrictBase64(QByteArrayView text, QByteArray& out)
{
    static constexpr std::array<qint8, 256> table = decodingTable();
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return false;
    qsizetype padding = 0;
    if (length > 0 && text[length - 1] == '=')
        padding = text[length - 2] == '=' ? 2 : 1;
    out.resize(length / 4 * 3 - padding);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Whole quanta first, four characters at a time; a "=" anywhere but at the end is no digit.
    const qsizetype whole = padding > 0 ? length - 4 : length;
    for (qsizetype i = 0; i < whole; i += 4) {
        const qint8 a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
        if ((a | b | c | d) < 0)
            return false;
        const auto bits = static_cast<quint32>(a) << 18 | static_cast<quint32>(b) << 12 | static_cast<quint32>(c) << 6
            | static_cast<quint32>(d);
        *o++ = static_cast<char>(bits >> 16);
        *o++ = static_cast<char>(bits >> 8);
        *o++ = static_cast<char>(bits);
    }
    if (padding > 0) {
        const qint8 a = table[in[whole]], b = table[in[whole + 1]];
        const qint8 c = padding == 1 ? table[in[whole + 2]] : qint8(0);
        if ((a | b | c) < 0)
            return false;
        const auto bits = static_cast<quint32>(a) << 18 | static_cast<quint32>(b) << 12 | static_cast<quint32>(c) << 6;
        *o++ = static_cast<char>(bits >> 16);
        if (padding == 1)
            *o++ = static_cast<char>(bits >> 8);
    }
    return true;
}

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    QByteArray out;
    if (!decodeStrictBase64(text, out))
        return std::nullopt;
    return out;
}

} // namespace pastrelo
