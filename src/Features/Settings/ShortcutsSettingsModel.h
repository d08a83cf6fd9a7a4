#pragma once

#include "SettingsPaneModel.h"

#include <functional>

namespace pastrelo {

// The Shortcuts pane: the three global shortcuts, each changed with a recorder. A recorded
// combination is saved with the whole record, then all three are registered again from it; one
// that another program holds is kept all the same, and shown as refused.
class ShortcutsSettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString quickClipboardShortcutText READ quickClipboardShortcutText NOTIFY settingsChanged)
    Q_PROPERTY(QString screenCaptureShortcutText READ screenCaptureShortcutText NOTIFY settingsChanged)
    Q_PROPERTY(QString screenCaptureImageOnlyShortcutText READ screenCaptureImageOnlyShortcutText NOTIFY settingsChanged)
    Q_PROPERTY(bool quickClipboardShortcutRefused READ quickClipboardShortcutRefused NOTIFY settingsChanged)
    Q_PROPERTY(bool screenCaptureShortcutRefused READ screenCaptureShortcutRefused NOTIFY settingsChanged)
    Q_PROPERTY(bool screenCaptureImageOnlyShortcutRefused READ screenCaptureImageOnlyShortcutRefused NOTIFY settingsChanged)

public:
    struct Services {
        std::function<void()> rebindHotkeys;
        RefusedHotkeys refusedHotkeys = {};
        WatchRefusedHotkeys watchRefusedHotkeys = {};
        static Services system();
    };

    explicit ShortcutsSettingsModel(QObject* parent = nullptr);
    ShortcutsSettingsModel(Services services, QObject* parent = nullptr);

    QString quickClipboardShortcutText() const { return settings().quickClipboardShortcut.text(); }
    QString screenCaptureShortcutText() const { return settings().screenCaptureShortcut.text(); }
    QString screenCaptureImageOnlyShortcutText() const { return settings().screenCaptureImageOnlyShortcut.text(); }

    bool quickClipboardShortcutRefused() const;
    bool screenCaptureShortcutRefused() const;
    bool screenCaptureImageOnlyShortcutRefused() const;

    Q_INVOKABLE void recordQuickClipboardShortcut(quint32 keyCode, quint32 modifiers, const QString& displayString);
    Q_INVOKABLE void recordScreenCaptureShortcut(quint32 keyCode, quint32 modifiers, const QString& displayString);
    Q_INVOKABLE void recordScreenCaptureImageOnlyShortcut(quint32 keyCode, quint32 modifiers, const QString& displayString);
    // Any of the recorders began a recording.
    Q_INVOKABLE void recordingStarted() { forgetShortcutClash(); }

private:
    Services m_services;
};

} // namespace pastrelo
