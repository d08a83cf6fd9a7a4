/*
 * Builds a one-button message box from the alert and blocks in its own event loop until it is
 * closed.
 */
#include "PermissionAlert.h"

#include "Platform/PlainTextWidgets.h"

#include <QMessageBox>
#include <QPushButton>

namespace pastrelo {

void runPermissionAlert(const PermissionAlert& alert)
{
    QMessageBox box(alert.style == PermissionAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                    alert.title, alert.title);
    box.setInformativeText(alert.message);
    setPlainTextOnly(box);
    QPushButton* button = box.addButton(alert.button, QMessageBox::AcceptRole);
    box.setDefaultButton(button);
    // Makes Escape and the window's close button act like the only button.
    box.setEscapeButton(button);
    box.exec();
}

} // namespace pastrelo
