#pragma once

#include <QObject>

#include <cstdint>

namespace pastrelo {

class ClipboardMonitor;
class ClipboardStore;
class Pasteboard;

// On X11 the clipboard's content lives in the program that copied it and is gone when that
// program ends; users expect it to stay, as it does elsewhere. When the owner goes away without
// clearing the clipboard, the content is offered again from the history: only when the newest
// history item is what that very owner offered (so nothing else is ever put in its place), only
// when the item is not sensitive, and only while nobody else has taken the clipboard since. A
// clear on purpose (no owner, or an empty content, as password managers do) is left alone. The
// write is bracketed like the paste service's, so the monitor does not record it again.
class ClipboardKeeper : public QObject {
    Q_OBJECT
public:
    ClipboardKeeper(ClipboardStore& store, ClipboardMonitor& monitor, Pasteboard& pasteboard, QObject* parent = nullptr);

    // The owner of that generation ended; `clipboardIsEmpty`: nobody holds the clipboard now.
    // True when the item was offered again.
    bool ownerVanished(std::uint64_t generation, bool clipboardIsEmpty);

    // On the system clipboard, followed through ClipboardOwnerWatcher; a child of the monitor.
    // Nothing without X11.
    static ClipboardKeeper* attachToSystemClipboard(ClipboardStore& store, ClipboardMonitor& monitor);

private:
    ClipboardStore& m_store;
    ClipboardMonitor& m_monitor;
    Pasteboard& m_pasteboard;
};

} // namespace pastrelo
