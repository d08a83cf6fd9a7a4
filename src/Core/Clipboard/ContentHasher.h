#pragma once

#include <QByteArray>
#include <QString>

namespace pastrelo::ContentHasher {

// SHA-256 as 64 lower-case hexadecimal digits.
QString hash(const QByteArray& bytes);
QString hash(const QString& text); // over the text's UTF-8 bytes

} // namespace pastrelo::ContentHasher
