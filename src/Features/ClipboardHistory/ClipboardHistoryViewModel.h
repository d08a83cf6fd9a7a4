#pragma once

#include "Core/Clipboard/ClipboardStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The history tab's state, kept by the panel's root for the whole run. For now it only holds
// the store; selection and the rest come with the history list.
class ClipboardHistoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::ClipboardStore* store READ store WRITE setStore NOTIFY storeChanged)
public:
    explicit ClipboardHistoryViewModel(QObject* parent = nullptr);

    ClipboardStore* store() const { return m_store; }
    void setStore(ClipboardStore* store);

    // Ends the multi-selection and closes an open action row.
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void storeChanged();

private:
    QPointer<ClipboardStore> m_store;
};

} // namespace pastrelo
