#include "StatusItem.h"

#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>

namespace pastrelo {

QIcon StatusItem::menuBarIcon()
{
    if (!QFile::exists(resourcePath))
        return {};
    QIcon icon(resourcePath);
    if (icon.pixmap(QSize(22, 22)).isNull())
        return {}; // no SVG support installed
    // A single-colour glyph meant to be tinted by the bar, where the desktop does that.
    icon.setIsMask(true);
    return icon;
}

StatusItem::StatusItem(QObject* parent)
    : QObject(parent), m_trayIcon(std::make_unique<QSystemTrayIcon>()), m_menu(std::make_unique<QMenu>())
{
    QIcon icon = menuBarIcon();
    m_usesOwnIcon = !icon.isNull();
    if (!m_usesOwnIcon)
        icon = QIcon::fromTheme(QStringLiteral("edit-paste"));
    m_trayIcon->setIcon(icon);
    m_trayIcon->setToolTip(QStringLiteral("Pastrelo"));
    m_menu->setAccessibleName(QStringLiteral("Pastrelo"));
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            Q_EMIT clicked();
    });
    m_trayIcon->show();
}

StatusItem::~StatusItem()
{
    m_menu->close();
    m_trayIcon->hide();
}

void StatusItem::popUpMenu(const std::function<void(StatusMenu::Action)>& handler)
{
    StatusMenu::populate(*m_menu, handler);
    m_menu->popup(QCursor::pos());
}

} // namespace pastrelo
