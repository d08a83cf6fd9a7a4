#pragma once

#include "Models/AppSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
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

public:
    const AppSettings& settings() const { return m_settings; }
    bool isClosed() const { return m_closed; }
    Q_INVOKABLE void close();

Q_SIGNALS:
    // Any field of the copy changed; every property of a pane notifies through it.
    void settingsChanged();
    void closedChanged();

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
    // gives one that another program held a new try.
    void recordShortcut(AppShortcut AppSettings::*field, const AppShortcut& shortcut,
                        const std::function<void()>& rebindHotkeys);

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
    AppSettings m_settings;
    bool m_closed = false;
};

} // namespace pastrelo
