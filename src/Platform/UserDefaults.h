#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace pastrelo {

// Per-user key-value store of typed values (text, number, Boolean, binary data), kept in memory
// and written to one JSON file with an atomic replace, mode 0600 inside a 0700 folder.
//
// A file that cannot be parsed is never overwritten: a copy of it is kept byte for byte beside it
// (AsideFile), the entries that are still whole in it are kept (the installation identifier among
// them, so the history's key does not change), the file is rewritten from them, and the user is
// told once (UserNotice). When no copy can be kept, the file is left alone and nothing is written
// to it. A file that is there but cannot be read (no permission, a read error, not a regular file)
// is not written over either: the values start empty and stay in memory for the run. Main thread only.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);

    // The application's standard defaults: $XDG_CONFIG_HOME/Pastrelo/defaults.json.
    static UserDefaults& standard();
    // Tests: point the standard defaults at another file (re-read from it); the object stays the same.
    static void resetStandard(const QString& filePath);

    QString filePath() const { return m_filePath; }

    bool contains(const QString& key) const;
    // Each getter answers only for a value of its own type; another type counts as none.
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Setters write through to the file; false when the file could not be written
    // (the value is kept in memory all the same).
    bool setString(const QString& key, const QString& value);
    bool setNumber(const QString& key, double value);
    bool setBoolean(const QString& key, bool value);
    bool setData(const QString& key, const QByteArray& value);
    bool remove(const QString& key);

    // The stored value as it is, whatever its type (none: Undefined).
    QJsonValue value(const QString& key) const { return m_values.value(key); }
    // Stores a value as it is (a damaged record put back byte for byte); written through.
    bool setRawValue(const QString& key, const QJsonValue& value) { return setValue(key, value); }

    // The file is there but could not be read in this run: every value is missing for that reason.
    bool isUnreadable() const { return m_unreadable; }
    // The text of a file that could not be parsed in this run (what was salvaged from it is in
    // the values); empty otherwise. Lets an owner of one entry look for what the salvage lost.
    const QByteArray& damagedText() const { return m_damagedText; }
    // Counts the readings of the file: what was worked out from one holds until the next.
    quint64 readings() const { return m_readings; }

    // Re-reads the file (tests, or after another writer).
    void reload();

private:
    bool setValue(const QString& key, const QJsonValue& value);
    bool write() const;
    void recoverDamaged(const QByteArray& bytes, const QString& reason);

    QString m_filePath;
    QJsonObject m_values;
    // A damaged file that could not be copied aside: it must stay as it is.
    bool m_mustNotWrite = false;
    bool m_unreadable = false;
    QByteArray m_damagedText;
    quint64 m_readings = 0;
};

} // namespace pastrelo
