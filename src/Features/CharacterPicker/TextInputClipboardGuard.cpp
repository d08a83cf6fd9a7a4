#include "TextInputClipboardGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaMethod>

namespace pastrelo {

TextInputClipboardGuard::TextInputClipboardGuard(QObject* parent)
    : QObject(parent)
{
}

void TextInputClipboardGuard::setTarget(QObject* target)
{
    if (target == m_target)
        return;
    m_target = target;
    m_detached = false;
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && target) {
        m_detached = QObject::disconnect(clipboard, QMetaMethod::fromSignal(&QClipboard::dataChanged), target,
                                         QMetaMethod());
    }
    Q_EMIT targetChanged();
}

} // namespace pastrelo
