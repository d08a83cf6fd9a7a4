#include "ClipboardHistoryViewModel.h"

namespace pastrelo {

ClipboardHistoryViewModel::ClipboardHistoryViewModel(QObject* parent)
    : QObject(parent)
{
}

void ClipboardHistoryViewModel::setStore(ClipboardStore* store)
{
    if (store == m_store)
        return;
    m_store = store;
    Q_EMIT storeChanged();
}

void ClipboardHistoryViewModel::clearSelection()
{
}

} // namespace pastrelo
