#pragma once

#include <QByteArray>
#include <QString>

namespace pastrelo {

// A typed secret (a password) as UTF-8, wiped when it goes away. Move-only, so the bytes exist
// once; it is never converted back into a QString.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(QByteArray&& utf8) noexcept;
    ~SecretText();

    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // Takes the text out of a QString: converts it, overwrites the string's own characters
    // (also seen by every QString sharing them, such as a line edit's copy) and clears it.
    static SecretText takeFrom(QString& text);
    // Overwrites a QString's characters in place where it owns writable storage, then clears it.
    static void wipe(QString& text);

    const char* data() const { return m_bytes.constData(); }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    void wipe();

private:
    QByteArray m_bytes;
};

} // namespace pastrelo
