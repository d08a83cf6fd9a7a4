#pragma once

#include "Models/AppSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pastrelo {

// Keeps the one settings record in the standard user defaults as JSON data. Every load() reads
// the stored data anew, so a save is seen by the next reader without any notification; callers
// never keep the result. Main thread only.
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

    SettingsRepository(const SettingsRepository&) = delete;
    SettingsRepository& operator=(const SettingsRepository&) = delete;

private:
    SettingsRepository() = default;

    // Decoding is the cost of a load; the last decoded bytes and their result are remembered so
    // an unchanged record is only compared, never parsed again.
    mutable QByteArray m_lastBytes;
    mutable std::optional<AppSettings> m_lastDecoded;
    mutable bool m_hasLast = false;
};

} // namespace pastrelo
