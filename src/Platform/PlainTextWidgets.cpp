#include "PlainTextWidgets.h"

#include <QLabel>
#include <QMessageBox>

namespace pastrelo {

void setPlainTextOnly(QWidget& window)
{
    if (auto* box = qobject_cast<QMessageBox*>(&window))
        box->setTextFormat(Qt::PlainText);
    auto labels = window.findChildren<QLabel*>();
    if (auto* label = qobject_cast<QLabel*>(&window))
        labels.append(label);
    for (QLabel* label : labels) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

} // namespace pastrelo
