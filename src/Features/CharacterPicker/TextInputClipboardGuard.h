#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// Qt Quick's text fields ask the clipboard for its formats at every clipboard change, only to
// keep their canPaste property current; an owner that never answers then blocks the main
// thread for seconds, panel hidden or not. Our fields never read canPaste, so this cuts a
// field off from those change reports:
//     TextInput { id: field }
//     TextInputClipboardGuard { target: field }
// Pasting into the field (Ctrl+V, middle click) still reads the clipboard when it happens.
class TextInputClipboardGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
    // False when the field was still listening after the guard was set (nothing was cut).
    Q_PROPERTY(bool detached READ isDetached NOTIFY targetChanged)
public:
    explicit TextInputClipboardGuard(QObject* parent = nullptr);

    QObject* target() const { return m_target; }
    void setTarget(QObject* target);
    bool isDetached() const { return m_detached; }

Q_SIGNALS:
    void targetChanged();

private:
    QPointer<QObject> m_target;
    bool m_detached = false;
};

} // namespace pastrelo
