#include "StatusMenu.h"

#include <QAction>
#include <QMenu>

namespace pastrelo::StatusMenu {

const QList<Entry>& entries()
{
    static const QList<Entry> list{
        {false, QStringLiteral("Open Pastrelo"), Action::openMainWindow, QKeySequence()},
        {true, {}, Action::openMainWindow, QKeySequence()},
        {false, QStringLiteral("Settings..."), Action::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {false, QStringLiteral("Check for Updates..."), Action::checkForUpdates, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {true, {}, Action::openMainWindow, QKeySequence()},
        {false, QStringLiteral("Quit Pastrelo"), Action::terminate, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    return list;
}

void populate(QMenu& menu, const std::function<void(Action)>& handler)
{
    menu.clear(); // deletes the actions it owns
    for (const Entry& entry : entries()) {
        if (entry.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setShortcut(entry.keyEquivalent);
        // The titles use full stops, not an ellipsis, and no accelerator letters.
        action->setIconVisibleInMenu(false);
        const Action what = entry.action;
        QObject::connect(action, &QAction::triggered, &menu, [handler, what] {
            if (handler)
                handler(what);
        });
    }
}

} // namespace pastrelo::StatusMenu
