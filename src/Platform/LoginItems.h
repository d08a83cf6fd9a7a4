#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pastrelo {

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<id>.desktop,
// that starts one program. Each answer is read from the file at the moment of the call.
class LoginItems {
public:
    // The numbering follows the login-item states the rest of the program knows; an autostart
    // entry never needs approval, so requiresApproval does not occur here.
    enum class Status {
        notRegistered = 0, // no entry, or one switched off (Hidden=true)
        enabled = 1,
        requiresApproval = 2,
        notFound = 3,      // an active entry whose program is missing or not executable
    };

    // The icon name and comment, when given, are written into the entry as well.
    LoginItems(QString entryId, QString programPath, QString displayName, QString iconName = {},
               QString comment = {});

    // This program, as "pastrelo.desktop", named, described and drawn as its installed
    // desktop entry (resources/pastrelo.desktop) is.
    static LoginItems mainApp();

    QString entryPath() const;
    Status status() const;

    // Both return an error description, or none on success.
    std::optional<QString> registerItem() const;   // writes the entry atomically, mode 0600
    std::optional<QString> unregisterItem() const; // removes the entry; no entry is no error

    // There is no settings page for autostart entries to show: always false.
    static bool openSystemSettingsLoginItems();

    // The Exec value for a program and its arguments, quoted per the Desktop Entry
    // specification and escaped as a key-file string, so any path runs exactly that program.
    static QString execValue(const QStringList& arguments);
    // The inverse: the arguments an Exec value (as stored in the file) names, or none when the
    // value is malformed. Field codes other than %% are dropped.
    static std::optional<QStringList> parseExecValue(const QString& value);

private:
    QString m_entryId;
    QString m_programPath;
    QString m_displayName;
    QString m_iconName;
    QString m_comment;
};

} // namespace pastrelo
