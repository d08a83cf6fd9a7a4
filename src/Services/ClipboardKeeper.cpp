#include "ClipboardKeeper.h"

#include "PasteboardItem.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Platform/ClipboardOwnerWatcher.h"
#include "Platform/NotificationCenter.h"
#include "Platform/QtPasteboard.h"
#include "Platform/SystemLog.h"

namespace pastrelo {

ClipboardKeeper::ClipboardKeeper(ClipboardStore& store, ClipboardMonitor& monitor, Pasteboard& pasteboard, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_monitor(monitor)
    , m_pasteboard(pasteboard)
{
}

ClipboardKeeper* ClipboardKeeper::attachToSystemClipboard(ClipboardStore& store, ClipboardMonitor& monitor)
{
    ClipboardOwnerWatcher& watcher = ClipboardOwnerWatcher::shared();
    if (!watcher.isAvailable())
        return nullptr;
    monitor.setOwnerGenerationSource([&watcher] { return watcher.generation(); });
    auto* keeper = new ClipboardKeeper(store, monitor, QtPasteboard::shared(), &monitor);
    connect(&watcher, &ClipboardOwnerWatcher::ownerVanished, keeper, [keeper, &watcher](std::uint64_t generation) {
        keeper->ownerVanished(generation, watcher.hasNoOwner());
    });
    return keeper;
}

bool ClipboardKeeper::ownerVanished(std::uint64_t generation, bool clipboardIsEmpty)
{
    const std::optional<ClipboardMonitor::Recorded>& recorded = m_monitor.lastRecorded();
    if (!clipboardIsEmpty || !recorded || recorded->ownerGeneration != generation || m_store.items().isEmpty())
        return false;
    const ClipboardItem& newest = m_store.items().first();
    if (newest.id != recorded->itemId || newest.isSensitive)
        return false;
    const std::optional<PasteboardItem> offered = PasteboardItem::make(newest);
    if (!offered || offered->isEmpty())
        return false;

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(Notifications::willWriteToPasteboard);
    const bool written = m_pasteboard.write(offered->representations());
    center.post(Notifications::didWriteToPasteboard);
    if (written)
        SystemLog::log(QStringLiteral("[Pasteboard] The program that copied last has ended; its copy is offered again from the history"));
    return written;
}

} // namespace pastrelo
