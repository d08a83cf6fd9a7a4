#pragma once

#include "StatusMenu.h"

#include <QIcon>
#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace pastrelo {

// The program's icon in the desktop's tray (an XEmbed tray or a StatusNotifierItem host) with
// its menu. Either mouse button reports a click; the owner then builds and pops up the menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    static inline const QString resourcePath = QStringLiteral(":/Pastrelo/icons/MenuBarIcon.svg");

    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    QSystemTrayIcon& trayIcon() const { return *m_trayIcon; }
    QMenu& menu() const { return *m_menu; }
    bool usesOwnIcon() const { return m_usesOwnIcon; }

    // Rebuilds the menu from the entries and opens it at the pointer.
    void popUpMenu(const std::function<void(StatusMenu::Action)>& handler);

    // Our own glyph, or none when it cannot be drawn here.
    static QIcon menuBarIcon();

Q_SIGNALS:
    void clicked();

private:
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
    bool m_usesOwnIcon = false;
};

} // namespace pastrelo
