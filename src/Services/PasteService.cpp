/*
 * Puts clipboard items on the system clipboard and, where key presses can be sent, follows with a
 * synthetic Ctrl+V into the window that gets the focus back. A request first passes the
 * sensitive-content gate, which may hold it until the user authenticates; a paste must then also
 * pass the debounce, while a copy goes straight to writing. The later steps of a paste are chained
 * through the scheduler, so m_isPasting stays set over several event loop turns until
 * finishPaste() clears it. Will-write and did-write notifications enclose the clipboard writes,
 * and m_target carries the window to paste into from dismissAndRestoreFocus() to the keystroke.
 */
#include "PasteService.h"

#include "Core/Security/PrivacyManager.h"
#include "PasteboardItem.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Pasteboard.h"
#include "Platform/SystemLog.h"
#include "Scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace pastrelo {

using namespace std::chrono_literals;

const QString PasteService::pasteReason = QStringLiteral("paste sensitive clipboard content");
const QString PasteService::copyReason = QStringLiteral("copy sensitive clipboard content");

// Without the XTEST extension no key press can be sent; the setting, not the alert, is the way
// out: turned off, a click copies the item instead.
const PermissionAlert PasteService::singleItemAlert{
    PermissionAlert::Style::informational,
    QStringLiteral("Accessibility Permission Required for Auto-Paste"),
    QStringLiteral("Pastrelo needs the XTEST extension of the X server to automatically insert (Ctrl+V) content into "
                   "the active application. This X server does not offer it (or the session runs under Wayland), so "
                   "items can only be copied to the clipboard: turn off Auto-Paste on Click to copy them and paste "
                   "with Ctrl+V yourself."),
    QStringLiteral("OK"),
};

const PermissionAlert PasteService::multiItemAlert{
    PermissionAlert::Style::informational,
    QStringLiteral("Assistive Tools Permission Required"),
    QStringLiteral("Pastrelo includes assistive single-action insertion for users with motor impairments or difficulty "
                   "performing keyboard shortcuts (Ctrl+V). It needs the XTEST extension of the X server, which this "
                   "X server does not offer (or the session runs under Wayland), so items can only be copied to the "
                   "clipboard: turn off Assistive Auto-Insert to copy them and paste with Ctrl+V yourself."),
    QStringLiteral("OK"),
};

PasteService& PasteService::shared()
{
    // The application object owns the instance and deletes it; the QPointer then turns null
    // instead of dangling.
    static QPointer<PasteService> instance;
    if (!instance)
        instance = new PasteService(PasteEnvironment::system(), QCoreApplication::instance());
    return *instance;
}

PasteService::PasteService(PasteEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // The scheduler is used without a null check from here on, so it needs a fallback; the other
    // members of the environment are tested where they are used.
    if (!m_env.scheduler)
        m_env.scheduler = &Scheduler::system();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { releasePasteKeys(); });
}

PasteService::~PasteService()
{
    // The shared instance is deleted as a child of the application object, when instance() is
    // already null. For that one the aboutToQuit connection does the release.
    if (QCoreApplication::instance())
        releasePasteKeys();
}

// Sends the key-up that is still owed, if there is one. The pointer is cleared before posting, so
// the timer, the next key press, quitting and the destructor can all call this and one key-down
// gets one key-up. Without it, the keys would stay pressed for the other programs.
void PasteService::releasePasteKeys()
{
    if (KeyboardEvents* keyboard = std::exchange(m_heldKeyboard, nullptr))
        keyboard->postPasteKeyUp();
}

void PasteService::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    m_env.scheduler->after(delay, this, std::move(work));
}

void PasteService::postWillWrite()
{
    NotificationCenter::defaultCenter().post(Notifications::willWriteToPasteboard);
}

void PasteService::postDidWrite()
{
    NotificationCenter::defaultCenter().post(Notifications::didWriteToPasteboard);
}

// A paste that got through acceptsPaste() must end here or clear m_isPasting itself, as the alert
// paths do; otherwise every later paste is refused.
void PasteService::finishPaste()
{
    postDidWrite();
    m_isPasting = false;
}

bool PasteService::isTrusted() const
{
    return m_env.isTrusted && m_env.isTrusted();
}

// With the setting on but no permission this is still true, and the caller shows the alert. It is
// false only with both missing, which means writing to the clipboard without a keystroke.
bool PasteService::autoPasteAllowed(const AppSettings& settings) const
{
    // The keystroke goes out whenever the permission is there; the setting only decides what
    // happens without it.
    return settings.assistiveAutoInsert || isTrusted();
}

// True lets the caller go on at once. False means it must stop: either nobody can unlock the
// items, or authentication was requested and retry runs the whole call again once granted. A
// refusal drops the request silently.
bool PasteService::passesSensitiveGate(const AppSettings& settings, const QList<ClipboardItem>& items, Entry entry,
                                       std::function<void()> retry)
{
    const bool masks = settings.sensitiveContentAction == SensitiveContentAction::hide
        || settings.sensitiveContentAction == SensitiveContentAction::showFirstThree;
    if (!masks || !settings.requireAuthForSensitiveContent)
        return true;

    QList<QUuid> locked;
    for (const ClipboardItem& item : items) {
        // Text is tested again here, so an item stored without the sensitive flag is still caught
        // when the detector matches it now.
        const bool sensitive = item.isSensitive
            || (item.text && m_env.containsSensitiveContent
                && m_env.containsSensitiveContent(*item.text, item.sourceBundleIdentifier));
        if (sensitive && !(m_env.privacy && m_env.privacy->isItemAuthenticated(item.id)))
            locked.append(item.id);
    }
    if (locked.isEmpty())
        return true;
    // Without anyone to ask, a locked item stays locked.
    if (!m_env.privacy)
        return false;

    const QString& reason = entry == Entry::copy ? copyReason : pasteReason;
    QPointer<PrivacyManager> privacy(m_env.privacy);
    m_env.privacy->authenticateUser(reason, this, [privacy, locked, retry = std::move(retry)](bool granted) {
        if (!granted || !privacy)
            return;
        // Marked before the retry, because the retry goes through this same gate and would
        // otherwise ask again.
        for (const QUuid& id : locked)
            privacy->markItemAuthenticated(id);
        retry();
    });
    return false;
}

// Claims the paste slot, and changes nothing when it refuses. A gap exactly equal to
// debounceInterval is still refused. It comes after the gate, so a paste waiting for
// authentication does not hold the slot or count for its own retry's debounce.
bool PasteService::acceptsPaste()
{
    const std::chrono::milliseconds now = m_env.scheduler->now();
    if (m_isPasting || (m_lastPasteTime && now - *m_lastPasteTime <= debounceInterval))
        return false;
    m_isPasting = true;
    m_keystrokeDone = false;
    m_lastPasteTime = now;
    return true;
}

void PasteService::showPermissionAlert(const PermissionAlert& alert)
{
    if (m_env.runAlert)
        m_env.runAlert(alert);
}

void PasteService::paste(const ClipboardItem& item)
{
    const AppSettings settings = m_env.loadSettings ? m_env.loadSettings() : AppSettings{};
    // The retry captures the item by value, since the caller's reference may be gone by the time
    // the user answers.
    if (!passesSensitiveGate(settings, {item}, Entry::single, [this, item] { paste(item); }))
        return;
    if (!acceptsPaste())
        return;
    const bool autoPaste = autoPasteAllowed(settings);
    if (autoPaste && !isTrusted()) {
        // Cleared before the alert, which is modal and sends this path no further. The time of
        // this attempt stays recorded, so the debounce still applies to the next one.
        m_isPasting = false;
        showPermissionAlert(singleItemAlert);
        return;
    }

    postWillWrite();
    const std::optional<PasteboardItem> content = PasteboardItem::makeSingle(item);
    // A write that did not take the clipboard would paste whatever another program left there.
    if (!content || !m_env.pasteboard || !m_env.pasteboard->write(content->representations())) {
        // Emptied so that a Ctrl+V by hand does not paste older content in place of the chosen
        // item. The panel has not been dismissed at this point.
        if (m_env.pasteboard)
            m_env.pasteboard->clearContents();
        finishPaste();
        return;
    }
    dismissAndRestoreFocus();

    // The permission is asked again at the moment of use; if it has gone, the item simply stays on
    // the clipboard.
    if (autoPaste && isTrusted()) {
        after(keystrokeDelay, [this] { pasteIntoTarget([this] { after(settleAfterKeystroke, [this] { finishPaste(); }); }); });
    } else {
        after(settleWithoutKeystroke, [this] { finishPaste(); });
    }
}

void PasteService::paste(const QList<ClipboardItem>& items, const QString& textSeparator)
{
    if (items.isEmpty())
        return;
    // Handed over before the gate and the debounce, so each runs once; a second acceptsPaste()
    // here would refuse the paste.
    if (items.size() == 1) {
        paste(items.first());
        return;
    }
    const AppSettings settings = m_env.loadSettings ? m_env.loadSettings() : AppSettings{};
    if (!passesSensitiveGate(settings, items, Entry::multiple,
                             [this, items, textSeparator] { paste(items, textSeparator); }))
        return;
    if (!acceptsPaste())
        return;

    const bool trusted = isTrusted();
    if (!settings.assistiveAutoInsert && !trusted) {
        postWillWrite();
        writeToPasteboard(items, textSeparator);
        dismissAndRestoreFocus();
        after(settleWithoutKeystroke, [this] { finishPaste(); });
        return;
    }
    if (!trusted) {
        m_isPasting = false;
        showPermissionAlert(multiItemAlert);
        return;
    }

    // Plain texts are joined into one write and need a single keystroke.
    if (std::all_of(items.cbegin(), items.cend(), &PasteboardItem::isPlainText)) {
        postWillWrite();
        writeToPasteboard(items, textSeparator);
        dismissAndRestoreFocus();
        after(plainTextsKeystrokeDelay,
              [this] { pasteIntoTarget([this] { after(settleAfterKeystroke, [this] { finishPaste(); }); }); });
        return;
    }

    // Mixed content: one paste per item, each in its own slot; then everything together is
    // left on the clipboard. The monitor stays in its writing state throughout.
    dismissAndRestoreFocus();
    const auto n = static_cast<int>(items.size());
    // With three items the slots fall at 1, 2 and 3 times itemInterval, and the final write at 3
    // times itemInterval plus finalWriteDelay. All are scheduled now, so a slow slot does not push
    // back the others.
    for (int i = 0; i < n; ++i) {
        after(itemInterval * (i + 1), [this, item = items.at(i)] {
            postWillWrite();
            writeSingleItemToPasteboard(item);
            // Slots keep their times; one that finds another window in front presses nothing.
            if (targetIsActive())
                triggerCmdV();
            else
                giveUpKeystroke();
        });
    }
    after(itemInterval * n + finalWriteDelay, [this, items, textSeparator] {
        postWillWrite();
        writeToPasteboard(items, textSeparator);
        after(settleAfterFinalWrite, [this] { finishPaste(); });
    });
}

// Takes no paste slot, so it is neither debounced nor refused during a paste. False can also mean
// that authentication is pending; the result of the retried copy then reaches nobody.
bool PasteService::copy(const QList<ClipboardItem>& items, const QString& textSeparator)
{
    if (items.isEmpty())
        return false;
    const AppSettings settings = m_env.loadSettings ? m_env.loadSettings() : AppSettings{};
    if (!passesSensitiveGate(settings, items, Entry::copy,
                             [this, items, textSeparator] { copy(items, textSeparator); }))
        return false;

    postWillWrite();
    const bool written = writeToPasteboard(items, textSeparator);
    after(settleAfterCopy, [this] { postDidWrite(); });
    return written;
}

bool PasteService::writeToPasteboard(const QList<ClipboardItem>& items, const QString& textSeparator)
{
    if (!m_env.pasteboard)
        return false;
    Pasteboard& pasteboard = *m_env.pasteboard;
    // An empty list would count as all plain text and write an empty string; the callers rule it
    // out. Texts "a" and "b" with the separator ", " become the single text "a, b".
    if (std::all_of(items.cbegin(), items.cend(), &PasteboardItem::isPlainText)) {
        QStringList texts;
        for (const ClipboardItem& item : items)
            texts.append(*item.text);
        return pasteboard.write({{Pasteboard::kPlainTextType, texts.join(textSeparator).toUtf8()}});
    }
    QList<PasteboardItem> contents;
    // Items that yield no content are skipped and the rest keep their order.
    for (const ClipboardItem& item : items) {
        if (auto content = PasteboardItem::make(item))
            contents.append(std::move(*content));
    }
    if (contents.isEmpty()) {
        pasteboard.clearContents();
        return false;
    }
    return pasteboard.write(PasteboardItem::merged(contents, textSeparator));
}

bool PasteService::writeSingleItemToPasteboard(const ClipboardItem& item)
{
    if (!m_env.pasteboard)
        return false;
    const std::optional<PasteboardItem> content = PasteboardItem::makeSingle(item);
    if (!content) {
        m_env.pasteboard->clearContents();
        return false;
    }
    return m_env.pasteboard->write(content->representations());
}

void PasteService::dismissAndRestoreFocus()
{
    // Forgotten first, so that when no application can be activated the window of an earlier paste
    // is not taken for the target.
    m_target.reset();
    if (m_env.closeMainWindow)
        m_env.closeMainWindow();
    const std::optional<RunningApplication> previous = m_env.previousApp ? m_env.previousApp() : std::nullopt;
    if (previous && !(m_env.isThisApplication && m_env.isThisApplication(*previous))) {
        if (m_env.workspace)
            m_target = m_env.workspace->activate(*previous);
        return;
    }
    if (m_env.hideApplication)
        m_env.hideApplication();
}

// An empty target never counts as active, even if the workspace reports no active window either.
bool PasteService::targetIsActive() const
{
    return m_target && m_env.workspace && m_env.workspace->activeWindow() == m_target;
}

// Checks at once, then every activationPoll until activationGrace is used up. If the grace were
// three polls, the checks would come at 0, 1, 2 and 3 polls, and the last would give up. Without a
// target there is no waiting. done runs once in either case, so the paste always gets finished.
void PasteService::pasteIntoTarget(std::function<void()> done, std::chrono::milliseconds waited)
{
    if (targetIsActive()) {
        triggerCmdV();
        m_keystrokeDone = true;
        done();
        return;
    }
    if (m_target && waited < activationGrace) {
        // The lambda is mutable so that done can be moved on to the next round; in a const one the
        // move would be a copy.
        after(activationPoll, [this, done = std::move(done), waited]() mutable {
            pasteIntoTarget(std::move(done), waited + activationPoll);
        });
        return;
    }
    giveUpKeystroke();
    m_keystrokeDone = true;
    done();
}

void PasteService::giveUpKeystroke()
{
    // A keystroke into whatever is in front now could run the text in a terminal or type it
    // into this program's own search field.
    SystemLog::log(m_target ? QStringLiteral("[PasteService] Another window is in front of the one to paste into: no "
                                             "keystroke sent, the item is on the clipboard")
                            : QStringLiteral("[PasteService] The application to paste into is gone: no keystroke sent, "
                                             "the item is on the clipboard"));
}

void PasteService::triggerCmdV()
{
    KeyboardEvents* keyboard = m_env.keyboard;
    if (!keyboard || !keyboard->isAvailable())
        return;
    // A key-up still due from the slot before goes out first.
    releasePasteKeys();
    // Remembered only when the key-down went out, so the timer below finds nothing to release
    // after a failed one.
    if (keyboard->postPasteKeyDown())
        m_heldKeyboard = keyboard;
    after(keyUpDelay, [this] { releasePasteKeys(); });
}

} // namespace pastrelo
