#include "SecretText.h"

#include <cstring>
#include <utility>

namespace pastrelo {

SecretText::SecretText(QByteArray&& utf8) noexcept
    : m_bytes(std::move(utf8))
{
}

SecretText::~SecretText()
{
    wipe();
}

SecretText::SecretText(SecretText&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, QByteArray()))
{
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::exchange(other.m_bytes, QByteArray());
    }
    return *this;
}

SecretText SecretText::takeFrom(QString& text)
{
    QByteArray utf8 = text.toUtf8();
    wipe(text);
    return SecretText(std::move(utf8));
}

void SecretText::wipe(QString& text)
{
    // Write through the shared buffer on purpose: detaching would copy the secret and leave the
    // original behind. Static data (literals) has no writable storage and is left alone.
    if (!text.isEmpty() && text.data_ptr().isMutable())
        explicit_bzero(const_cast<QChar*>(text.constData()), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void SecretText::wipe()
{
    if (!m_bytes.isEmpty() && m_bytes.data_ptr().isMutable())
        explicit_bzero(const_cast<char*>(m_bytes.constData()), static_cast<size_t>(m_bytes.size()));
    m_bytes.clear();
}

} // namespace pastrelo
