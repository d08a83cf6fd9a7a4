#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace pastrelo {

// Failures of the database layer. what() is the readable description (UTF-8), the text that
// the store prints and the start-up logs.
class DatabaseError : public std::exception {
public:
    enum class Kind { connectionFailed, queryFailed, migrationFailed };

    // `engineCode` is the engine's extended result code of the failed call, 0 when there is none.
    static DatabaseError connectionFailed(const QString& message, int engineCode = 0);
    static DatabaseError queryFailed(const QString& message, int engineCode = 0);
    static DatabaseError migrationFailed(const QString& message, int engineCode = 0);

    Kind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }
    int engineCode() const noexcept { return m_engineCode; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    DatabaseError(Kind kind, QString message, int engineCode);

    Kind m_kind;
    QString m_message;
    int m_engineCode;
    QByteArray m_what;
};

} // namespace pastrelo
