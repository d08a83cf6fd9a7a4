#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace pastrelo {

// Who holds the X11 CLIPBOARD, followed through XFixes on Qt's own connection. Each time the
// clipboard gets an owner (or is set to none) a new generation begins; when the owner of a
// generation ends without giving the clipboard up (its window destroyed, its client gone) the X
// clipboard is left empty, and ownerVanished() says so. Main thread only.
class ClipboardOwnerWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // On the application's X connection, created on first use and owned by the application.
    static ClipboardOwnerWatcher& shared();

    bool isAvailable() const { return m_connection != nullptr; }
    // Owner changes seen since start, this program's own included.
    std::uint64_t generation() const { return m_generation; }
    // Whether nobody holds the clipboard now (asks the server).
    bool hasNoOwner() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The owner of that generation went away and took the content with it. Emitted on a later
    // turn of the event loop, never from inside the X event handling.
    void ownerVanished(std::uint64_t generation);

private:
    explicit ClipboardOwnerWatcher(QObject* parent);
    ~ClipboardOwnerWatcher() override;

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_clipboard = 0;
    std::uint8_t m_notifyEvent = 0;
    std::uint64_t m_generation = 0;
};

} // namespace pastrelo
