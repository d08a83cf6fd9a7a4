#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace pastrelo {

// One prepared statement: prepared in the constructor, finalized in the destructor.
// Bound values are copied, so the caller's buffers may go away before step().
class Statement {
public:
    enum class Step { row, done, error };

    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const noexcept { return m_stmt != nullptr; }
    // For copying values between statements as they are.
    sqlite3_stmt* handle() const noexcept { return m_stmt; }

    // Parameters are numbered from 1. Each returns false when the engine refuses the value.
    bool bindText(int index, const QString& text);
    bool bindText(int index, const std::optional<QString>& text); // none binds NULL
    // UTF-8 bytes bound without a copy: they must outlive the statement's next step or reset.
    bool bindUtf8NoCopy(int index, const QByteArray& utf8);
    bool bindDouble(int index, double value);
    bool bindInt64(int index, qint64 value);
    bool bindNull(int index);

    Step step();
    // Ready to run again with new values: resets the statement and clears its bindings.
    bool reset();

    // Columns are numbered from 0; valid after step() gave a row.
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;                  // NULL gives an empty text
    std::optional<QString> columnOptionalText(int column) const; // NULL gives none
    // The column's UTF-8 bytes, without a copy; valid until the next step, reset or read of
    // that column in another form.
    QByteArrayView columnBytes(int column) const;

    // Runs SQL with no result rows. On failure returns false and, when asked, the engine's
    // message ("Unknown error" when it gives none).
    static bool exec(sqlite3* db, const char* sql, QString* errorText = nullptr);

    // The engine's current message for a connection, or "Unknown error".
    static QString errorText(sqlite3* db);
    // The engine's extended result code of the connection's last call; 0 without a connection.
    static int errorCode(sqlite3* db);

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace pastrelo
