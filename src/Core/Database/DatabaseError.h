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

    static DatabaseError connectionFailed(const QString& message);
    static DatabaseError queryFailed(const QString& message);
    static DatabaseError migrationFailed(const QString& message);

    Kind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    DatabaseError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace pastrelo
