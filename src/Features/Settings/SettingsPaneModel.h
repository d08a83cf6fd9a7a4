#pragma once

#include "Models/AppSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace pastrelo {

// What every settings pane's view model shares: its own copy of the settings record, loaded
// when the pane is built and written whole after every change of one of its controls. Panes do
// not watch each other or the storage; the last save wins.
//
// A pane is closed the moment it leaves the window (its QML calls close()): from then on it
// changes and saves nothing, and steps it deferred are dropped. Main thread only.
class SettingsPaneModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isClosed READ isClosed NOTIFY closedChanged)
    // What is wrong with the global shortcuts, in the user's words: a recorded combination that
    // another of the shortcuts already has (refused, nothing saved), or shortcuts that could not
    // be registered. Empty when all is well.
    Q_PROPERTY(QString shortcutProblemText READ shortcutProblemText NOTIFY shortcutProblemChanged)

public:
    using RefusedHotkeys = std::function<QList<std::uint32_t>()>;
    // Runs the callback, in the context's life, whenever the refused shortcuts may have changed.
    using WatchRefusedHotkeys = std::function<void(QObject* context, std::function<void()> changed)>;
    // The hot-key manager's answers.
    static RefusedHotkeys systemRefusedHotkeys();
    static WatchRefusedHotkeys systemWatchRefusedHotkeys();

    const AppSettings& settings() const { return m_settings; }
    bool isClosed() const { return m_closed; }
    Q_INVOKABLE void close();
    QString shortcutProblemText() const { return m_shortcutProblem; }
    bool isShortcutRefused(std::uint32_t hotkeyID) const { return m_refusedShortcuts.contains(hotkeyID); }

Q_SIGNALS:
    // Any field of the copy changed; every property of a pane notifies through it.
    void settingsChanged();
    void closedChanged();
    void shortcutProblemChanged();

protected:
    explicit SettingsPaneModel(QObject* parent = nullptr);

    AppSettings& mutableSettings() { return m_settings; }
    // Writes the whole copy through the settings repository.
    void save();
    // save(), then tells the view that the copy changed.
    void commit();

    // A control's change of one field, the usual way: nothing when the value is the same (or
    // the pane is closed); otherwise write, save, announce, then the field's side effect.
    template <typename T, typename U>
    bool change(T AppSettings::*field, U&& value, const std::function<void()>& sideEffect = {})
    {
        if (m_closed || m_settings.*field == value)
            return false;
        m_settings.*field = std::forward<U>(value);
        commit();
        if (sideEffect)
            sideEffect();
        return true;
    }

    // A newly recorded global shortcut: saved first, as re-registering reads the stored record,
    // then the shortcuts are registered again. Also for the same combination: registering again
    // gives one that another program held a new try. A combination another of the three
    // shortcuts has is refused: nothing is saved, and the problem text says which one has it.
    void recordShortcut(AppShortcut AppSettings::*field, const AppShortcut& shortcut,
                        const std::function<void()>& rebindHotkeys, const RefusedHotkeys& refused = {});
    // Reads which shortcuts the system refused and says so in the problem text; with a watch,
    // again whenever that changes (registration waits while a recorder records).
    void showRefusedShortcuts(const RefusedHotkeys& refused, const WatchRefusedHotkeys& watch = {});
    // A new recording began: the last one's refusal is no longer the news.
    void forgetShortcutClash();

    // Menus show a fixed list of choices and report the chosen position.
    template <typename T, std::size_t N>
    static int choiceIndex(const std::array<T, N>& choices, const T& value)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (choices[i] == value)
                return static_cast<int>(i);
        }
        return -1; // a stored value that is none of them: the menu shows no choice
    }
    template <typename T, std::size_t N>
    static std::optional<T> choiceAt(const std::array<T, N>& choices, int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= N)
            return std::nullopt;
        return choices[static_cast<std::size_t>(index)];
    }

    // A step for a later turn of the event loop that belongs to this pane: it never runs once
    // the pane is closed or gone.
    void later(std::function<void()> step);

private:
    void updateShortcutProblem();

    AppSettings m_settings;
    bool m_closed = false;
    QString m_shortcutProblem;
    QString m_shortcutClash; // the last recording's, until the next one is saved
    QList<std::uint32_t> m_refusedShortcuts;
};

} // namespace pastrelo
