#pragma once

#include "Models/AppSettings.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace pastrelo {

// Keeps the one settings record in the standard user defaults as JSON data. Every load() reads
// the stored data anew, so a save is seen by the next reader without any notification; callers
// never keep the result. Main thread only.
//
// A stored record that cannot be read whole (a damaged byte in its text, a settings file that
// cannot be read or lost the record with its damage) is salvaged field by field: each field that
// still reads is kept, the others are at their new-record values and count as lost. The user is
// told once which settings were lost. A lost history limit or retention period is no choice of
// the user's: the sweeps that delete ask isLost() and do not run on it. The damaged text stays as
// it is until the next save writes a whole record.
class SettingsRepository {
public:
    static SettingsRepository& shared();

    static QString key();       // "Pastrelo.AppSettings"
    static QString legacyKey(); // the key under the program's earlier name, read as a fallback
    // Posted (no user info) on the default notification centre after each save, for views
    // that keep something worked out from the record.
    static QString savedNotification(); // "Pastrelo.settingsSaved"

    // The stored record, or a new record when nothing usable is stored. Never fails.
    AppSettings load() const;
    // Replaces the stored record and posts savedNotification(); a record that cannot be encoded
    // leaves the stored one as it was and posts nothing.
    void save(const AppSettings& settings);

    // Whether this field (its JSON key) of the record as load() gives it could not be read.
    bool isLost(const QString& field) const;
    QStringList lostFields() const;

    SettingsRepository(const SettingsRepository&) = delete;
    SettingsRepository& operator=(const SettingsRepository&) = delete;

private:
    SettingsRepository() = default;

    struct Reading {
        AppSettings settings;
        QStringList lost;
    };
    const Reading& current() const;
    Reading read() const;
    void tell(const Reading& reading) const;

    // Decoding is the cost of a load; the stored value last read and its result are remembered
    // so an unchanged record is only compared, never parsed again.
    mutable QJsonValue m_lastValue;
    mutable quint64 m_lastReadings = 0;
    mutable Reading m_lastReading;
    mutable bool m_hasLast = false;
    mutable QStringList m_toldLost;
};

} // namespace pastrelo
