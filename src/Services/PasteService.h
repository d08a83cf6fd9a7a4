#pragma once

#include "Models/ClipboardItem.h"
#include "PasteEnvironment.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace pastrelo {

class KeyboardEvents;

// The one way stored items leave the program: writes them to the clipboard and, when this
// process may post keystrokes, pastes them into the application that was frontmost before the
// panel opened (panel hidden, that application activated, Ctrl+V). The keystroke goes only to
// the window that was activated for it: when there is none (the application is gone, or none
// was remembered) or another window is in front by then, no key is pressed and the item stays
// on the clipboard. Its own writes are bracketed by the will-write and did-write notifications
// so the monitor does not record them. Calls return at once; the rest runs in delayed calls.
// Main thread only.
class PasteService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceInterval{350};
    static constexpr std::chrono::milliseconds keystrokeDelay{220};
    static constexpr std::chrono::milliseconds plainTextsKeystrokeDelay{180};
    static constexpr std::chrono::milliseconds keyUpDelay{30};
    static constexpr std::chrono::milliseconds settleAfterKeystroke{150};
    static constexpr std::chrono::milliseconds settleWithoutKeystroke{150};
    static constexpr std::chrono::milliseconds settleAfterCopy{100};
    static constexpr std::chrono::milliseconds itemInterval{350};
    static constexpr std::chrono::milliseconds finalWriteDelay{500}; // after the last item's slot start, n*0.35 + 0.5
    static constexpr std::chrono::milliseconds settleAfterFinalWrite{100};
    // A window manager slower than the keystroke delay gets this much longer to activate the
    // target, asked every poll interval, before the keystroke is given up.
    static constexpr std::chrono::milliseconds activationGrace{400};
    static constexpr std::chrono::milliseconds activationPoll{20};

    static const QString pasteReason;  // "paste sensitive clipboard content"
    static const QString copyReason;   // "copy sensitive clipboard content"
    static const PermissionAlert singleItemAlert;
    static const PermissionAlert multiItemAlert;

    static PasteService& shared();

    explicit PasteService(PasteEnvironment environment, QObject* parent = nullptr);
    // Releases a pasted key still held down: a lost key-up leaves Ctrl and V pressed on the
    // X server, repeating, for every application.
    ~PasteService() override;

    void paste(const ClipboardItem& item);
    void paste(const QList<ClipboardItem>& items, const QString& textSeparator);
    // Writes without pasting; true when the clipboard write succeeded.
    bool copy(const QList<ClipboardItem>& items, const QString& textSeparator);

    bool isPasting() const { return m_isPasting; }
    // A paste whose keystroke is still to come: a panel opened now would receive it.
    bool isKeystrokeAhead() const { return m_isPasting && !m_keystrokeDone; }
    PasteEnvironment& environment() { return m_env; }

private:
    enum class Entry { single, multiple, copy };

    // True when nothing is locked; otherwise starts the prompt, which calls `retry` on success.
    bool passesSensitiveGate(const AppSettings& settings, const QList<ClipboardItem>& items, Entry entry,
                             std::function<void()> retry);
    bool acceptsPaste();
    bool isTrusted() const;
    bool autoPasteAllowed(const AppSettings& settings) const;
    void showPermissionAlert(const PermissionAlert& alert);

    bool writeToPasteboard(const QList<ClipboardItem>& items, const QString& textSeparator);
    bool writeSingleItemToPasteboard(const ClipboardItem& item);
    void dismissAndRestoreFocus();
    bool targetIsActive() const;
    // Ctrl+V into the target once it is in front (waiting up to activationGrace), then `done`.
    void pasteIntoTarget(std::function<void()> done, std::chrono::milliseconds waited = std::chrono::milliseconds(0));
    void giveUpKeystroke();
    void triggerCmdV();
    void releasePasteKeys();

    void postWillWrite();
    void postDidWrite();
    void finishPaste();
    void after(std::chrono::milliseconds delay, std::function<void()> work);

    PasteEnvironment m_env;
    bool m_isPasting = false;
    bool m_keystrokeDone = false;
    KeyboardEvents* m_heldKeyboard = nullptr; // set between a key-down and its key-up
    std::optional<std::uint32_t> m_target;    // the window activated for this paste
    std::optional<std::chrono::milliseconds> m_lastPasteTime;
};

} // namespace pastrelo
