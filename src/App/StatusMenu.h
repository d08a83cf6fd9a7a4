#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace pastrelo::StatusMenu {

enum class Action { openMainWindow, openSettings, checkForUpdates, terminate };

struct Entry {
    bool isSeparator = false;
    QString title;
    Action action = Action::openMainWindow;
    QKeySequence keyEquivalent; // shown beside the title, works while the menu is open
};

// The tray icon's menu, top to bottom.
const QList<Entry>& entries();

// Replaces whatever the menu held with the entries; choosing one calls the handler.
void populate(QMenu& menu, const std::function<void(Action)>& handler);

} // namespace pastrelo::StatusMenu
