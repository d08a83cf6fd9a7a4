#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace pastrelo {

// Standard Base64 as the encryption service writes it: RFC 4648 alphabet, "=" padding, whole
// quanta, nothing else (no line breaks or spaces). None for anything else.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);
// The same into `out`, whose buffer is reused from one call to the next; false for anything else.
bool decodeStrictBase64(QByteArrayView text, QByteArray& out);

} // namespace pastrelo
