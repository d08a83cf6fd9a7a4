#pragma once

#include "SettingsPaneModel.h"

#include <QStringList>

#include <functional>

namespace pastrelo {

// The General pane: history on or off, auto-paste, launch at login, the open-panel shortcut and
// the tray icon. Besides saving, auto-paste may ask for the accessibility permission, the login
// switch changes the login item, a new shortcut re-registers the global shortcuts and the tray
// switch announces itself so the shell shows or removes the icon.
class GeneralSettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enableHistory READ enableHistory WRITE setEnableHistory NOTIFY settingsChanged)
    Q_PROPERTY(bool assistiveAutoInsert READ assistiveAutoInsert WRITE setAssistiveAutoInsert NOTIFY settingsChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString quickClipboardShortcutText READ quickClipboardShortcutText NOTIFY settingsChanged)
    Q_PROPERTY(bool showInMenuBar READ showInMenuBar WRITE setShowInMenuBar NOTIFY settingsChanged)
    // Three menus that no setting backs: they always show their first-given choice.
    Q_PROPERTY(QStringList openingViewChoices READ openingViewChoices CONSTANT)
    Q_PROPERTY(int openingViewIndex READ openingViewIndex CONSTANT)
    Q_PROPERTY(QStringList menuBarClickChoices READ menuBarClickChoices CONSTANT)
    Q_PROPERTY(int menuBarClickIndex READ menuBarClickIndex CONSTANT)
    Q_PROPERTY(QStringList recentItemsChoices READ recentItemsChoices CONSTANT)
    Q_PROPERTY(int recentItemsIndex READ recentItemsIndex CONSTANT)

public:
    // What the pane calls beyond the settings; system() uses the program's shared services.
    struct Services {
        std::function<bool()> isAccessibilityGranted;
        std::function<void()> requestAccessibility;
        std::function<bool(bool enabled)> setLaunchAtLogin; // false when the change failed
        std::function<bool()> isLaunchAtLoginEnabled;
        std::function<void()> rebindHotkeys;
        RefusedHotkeys refusedHotkeys = {};
        WatchRefusedHotkeys watchRefusedHotkeys = {};
        static Services system();
    };

    explicit GeneralSettingsModel(QObject* parent = nullptr);
    GeneralSettingsModel(Services services, QObject* parent = nullptr);

    bool enableHistory() const { return settings().enableHistory; }
    void setEnableHistory(bool enabled);

    // Saved on every write, changed or not; turning it on without the permission asks for it.
    bool assistiveAutoInsert() const { return settings().assistiveAutoInsert; }
    void setAssistiveAutoInsert(bool enabled);

    // What the login switch shows: the stored setting until the pane appears, then the login
    // item's real state.
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool enabled);
    // The pane is on screen: the switch takes the login item's state.
    Q_INVOKABLE void appeared();

    QString quickClipboardShortcutText() const { return settings().quickClipboardShortcut.text(); }
    // The recorder wrote a new combination: saved first, then the global shortcuts re-registered
    // from the saved record.
    void setQuickClipboardShortcut(const AppShortcut& shortcut);
    Q_INVOKABLE void recordQuickClipboardShortcut(quint32 keyCode, quint32 modifiers, const QString& displayString);

    bool showInMenuBar() const { return settings().showInMenuBar; }
    void setShowInMenuBar(bool shown);

    static QStringList openingViewChoices();
    static int openingViewIndex() { return 0; }
    static QStringList menuBarClickChoices();
    static int menuBarClickIndex() { return 0; }
    static QStringList recentItemsChoices();
    static int recentItemsIndex() { return 1; }

Q_SIGNALS:
    void launchAtLoginChanged();

private:
    void setLaunchAtLoginState(bool enabled);
    void launchAtLoginStateChanged(bool enabled);
    void rereadLaunchAtLogin();

    Services m_services;
    bool m_launchAtLogin;
};

} // namespace pastrelo
