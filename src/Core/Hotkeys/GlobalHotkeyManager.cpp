#include "GlobalHotkeyManager.h"

#include "Platform/HotKeyCenter.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"
#include "Repositories/SettingsRepository.h"

#include <QCoreApplication>
#include <QPointer>

namespace pastrelo {

GlobalHotkeyManager& GlobalHotkeyManager::shared()
{
    static QPointer<GlobalHotkeyManager> instance;
    if (!instance)
        instance = new GlobalHotkeyManager(HotKeyCenter::shared(), QCoreApplication::instance());
    return *instance;
}

GlobalHotkeyManager::GlobalHotkeyManager(HotKeyCenter& center, QObject* parent)
    : QObject(parent)
    , m_center(center)
{
    // A layout change can leave a combination without a key, or find it taken meanwhile.
    connect(&m_center, &HotKeyCenter::regrabFailed, this, [this](std::uint32_t id, int status) {
        const auto it = m_combinations.find(id);
        if (it == m_combinations.end())
            return;
        const AppShortcut shortcut{it->second.first, it->second.second, QString()};
        refuse(id, shortcut.text(), shortcut.keyCode, shortcut.modifiers, status);
        Q_EMIT refusedChanged();
    });
}

QString GlobalHotkeyManager::shortcutName(std::uint32_t id)
{
    switch (id) {
    case quickClipboardID:
        return QStringLiteral("Quick Clipboard");
    case screenCaptureID:
        return QStringLiteral("Smart Screen Capture");
    case screenCaptureImageOnlyID:
        return QStringLiteral("Capture Image Only");
    default:
        return {};
    }
}

GlobalHotkeyManager::~GlobalHotkeyManager()
{
    // The center may already be gone with the application object; it releases its grabs then.
    if (QCoreApplication::instance())
        unregister();
}

void GlobalHotkeyManager::registerHotkeys()
{
    if (m_suspensions > 0) {
        m_registerOnResume = true;
        return;
    }
    const AppSettings settings = SettingsRepository::shared().load();
    installEventHandler();
    m_refused.clear();
    for (const auto& [id, shortcut] : {std::pair{quickClipboardID, &settings.quickClipboardShortcut},
                                       std::pair{screenCaptureID, &settings.screenCaptureShortcut},
                                       std::pair{screenCaptureImageOnlyID, &settings.screenCaptureImageOnlyShortcut}})
        registerHotKey(id, shortcut->text(), shortcut->keyCode, shortcut->modifiers);
    Q_EMIT refusedChanged();
}

void GlobalHotkeyManager::unregister()
{
    if (m_suspensions > 0)
        m_registerOnResume = false;
    for (const auto& [id, handle] : m_hotKeyRefs)
        m_center.unregisterHotKey(handle);
    m_hotKeyRefs.clear();
    if (m_eventHandler) {
        disconnect(m_eventHandler);
        m_eventHandler = {};
    }
}

void GlobalHotkeyManager::rebind()
{
    unregister();
    registerHotkeys();
}

void GlobalHotkeyManager::suspend()
{
    if (m_suspensions++ > 0)
        return;
    // Registered before means registered again after, even if every grab was refused.
    const bool wasRegistered = static_cast<bool>(m_eventHandler);
    unregister();
    m_registerOnResume = wasRegistered;
}

void GlobalHotkeyManager::resume()
{
    if (m_suspensions == 0 || --m_suspensions > 0)
        return;
    if (m_registerOnResume) {
        m_registerOnResume = false;
        registerHotkeys();
    }
}

void GlobalHotkeyManager::registerHotKey(std::uint32_t id, const QString& text, std::uint32_t keyCode,
                                         std::uint32_t modifiers)
{
    m_combinations[id] = {keyCode, modifiers};
    const HotKeyCenter::Registration result = m_center.registerHotKey(id, keyCode, modifiers);
    if (result.status != HotKeyCenter::statusOK)
        refuse(id, text, keyCode, modifiers, result.status);
    if (!result.handle)
        return;
    // A registration under an id that is still held replaces it; the old grab must not linger.
    if (auto it = m_hotKeyRefs.find(id); it != m_hotKeyRefs.end())
        m_center.unregisterHotKey(it->second);
    m_hotKeyRefs[id] = *result.handle;
}

void GlobalHotkeyManager::refuse(std::uint32_t id, const QString& text, std::uint32_t keyCode, std::uint32_t modifiers,
                                 int status)
{
    SystemLog::print(QStringLiteral("WARNING: Failed to register hotkey with ID %1. It is likely already in use by "
                                    "another app. X error code: %2")
                         .arg(id)
                         .arg(status));
    m_refused.insert(id);
    if (!m_told.insert({id, keyCode, modifiers}).second)
        return;
    const QString why = status == HotKeyCenter::statusUnknownKey
        ? QStringLiteral("has no key on this keyboard layout")
        : QStringLiteral("is already used by another program or by another of Pastrelo's shortcuts");
    UserNotice::show(QStringLiteral("Shortcut not available"),
                     QStringLiteral("%1 (%2) %3, so it does nothing. Choose another combination in Pastrelo's "
                                    "settings, under Shortcuts.")
                         .arg(text, shortcutName(id), why));
}

void GlobalHotkeyManager::installEventHandler()
{
    if (m_eventHandler)
        return;
    m_eventHandler = connect(&m_center, &HotKeyCenter::hotKeyPressed, this, &GlobalHotkeyManager::handleHotKeyEvent);
}

void GlobalHotkeyManager::handleHotKeyEvent(std::uint32_t id)
{
    // The center reports presses on a later turn of the event loop than the X event, so the
    // observers never run inside the event handling.
    switch (id) {
    case quickClipboardID:
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired);
        break;
    case screenCaptureID:
        NotificationCenter::defaultCenter().post(Notifications::captureHotkeyFired);
        break;
    case screenCaptureImageOnlyID:
        NotificationCenter::defaultCenter().post(Notifications::captureImageOnlyHotkeyFired);
        break;
    default:
        break;
    }
}

} // namespace pastrelo
