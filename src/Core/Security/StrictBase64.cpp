#include "StrictBase64.h"

#include <array>

namespace pastrelo {

// Works on the column's bytes directly, so a full history load does not spend most of its time
// converting texts back and forth.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    static const auto table = [] {
        std::array<qint8, 256> values{};
        values.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);
        return values;
    }();
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (length > 0 && text[length - 1] == '=')
        padding = text[length - 2] == '=' ? 2 : 1;
    QByteArray out(length / 4 * 3 - padding, Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype dataChars = length - padding;
    quint32 accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataChars; ++i) {
        const qint8 value = table[in[i]];
        if (value < 0)
            return std::nullopt; // includes a "=" anywhere but at the end
        accumulator = (accumulator << 6) | static_cast<quint32>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace pastrelo
