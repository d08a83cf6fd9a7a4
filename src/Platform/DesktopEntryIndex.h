#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pastrelo {

// The installed .desktop files of the XDG data folders, looked up by desktop-entry id and by
// StartupWMClass. Rescanned when one of the applications folders changes. Main thread only.
class DesktopEntryIndex {
public:
    struct Entry {
        QString id;    // file path below applications/ with '/' as '-', without ".desktop"
        QString name;  // Name, localised for the current locale when the entry has it
        QString startupWMClass;
    };

    // Folders searched, first wins: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
    // An explicit list is for tests.
    explicit DesktopEntryIndex(QStringList applicationDirs = {});

    std::optional<Entry> entryForId(const QString& id);
    // StartupWMClass equal to the class or the instance name; exact before case-insensitive.
    std::optional<Entry> entryForWindowClass(const QString& instanceName, const QString& className);

    static QStringList defaultApplicationDirs();
    // Parses one file; nullopt for files that are not shown applications (Hidden=true, other groups, no Name).
    static std::optional<Entry> parse(const QByteArray& contents, const QString& id, const QStringList& localeNames);

private:
    void refreshIfChanged();
    void scan();

    bool m_explicitDirs;
    QStringList m_dirs;
    QList<QDateTime> m_stamps;
    QDateTime m_scanTime;
    bool m_scanned = false;
    QHash<QString, Entry> m_byId;
    QList<Entry> m_withWMClass;  // in precedence order
};

} // namespace pastrelo
