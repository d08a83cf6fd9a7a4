// Stored texts are strict Base64: the history's fast decoder must accept exactly the strict
// form and agree with Qt's decoder on it.
#include "FuzzSupport.h"

#include "Core/Security/StrictBase64.h"

using namespace pastrelo;

namespace {

// RFC 4648 with padding, whole quanta, nothing else: written plainly, as the reference.
bool isStrict(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return false;
    const qsizetype firstPad = text.indexOf('=');
    if (firstPad >= 0) {
        if (firstPad < text.size() - 2)
            return false;
        for (qsizetype i = firstPad; i < text.size(); ++i) {
            if (text[i] != '=')
                return false;
        }
    }
    const qsizetype end = firstPad >= 0 ? firstPad : text.size();
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    const std::optional<QByteArray> decoded = decodeStrictBase64(text);
    FUZZ_CHECK(decoded.has_value() == isStrict(text));
    if (!decoded)
        return 0;
    const auto reference = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    FUZZ_CHECK(reference.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
    FUZZ_CHECK(*decoded == reference.decoded);
    // Strict input of canonical form encodes back to itself.
    const QByteArray encoded = decoded->toBase64();
    FUZZ_CHECK(encoded.size() == text.size());
    return 0;
}
