#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace pastrelo {

// Standard Base64 as the encryption service writes it: RFC 4648 alphabet, "=" padding, whole
// quanta, nothing else (no line breaks or spaces). None for anything else.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);

} // namespace pastrelo
