#include "ShortcutRecorder.h"

#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Platform/KeyCodes.h"
#include "Platform/SystemLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace pastrelo {
namespace {

// The one recorder that records now, if any.
QPointer<ShortcutRecorder>& activeRecorder()
{
    static QPointer<ShortcutRecorder> recorder;
    return recorder;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecorder::Services ShortcutRecorder::Services::system()
{
    // The application object owns the hot-key manager: nothing to resume once it is gone.
    return Services{
        [] { QApplication::beep(); },
        [] {
            if (QCoreApplication::instance())
                GlobalHotkeyManager::shared().suspend();
        },
        [] {
            if (QCoreApplication::instance())
                GlobalHotkeyManager::shared().resume();
        },
        [](QWindow* window) {
            // Only an X display has a keyboard to take (the offscreen platform of tests has none).
            if (window && !window->setKeyboardGrabEnabled(true) && QGuiApplication::platformName() == QLatin1String("xcb"))
                SystemLog::log(QStringLiteral("[Shortcuts] The keyboard cannot be taken while recording: another "
                                              "program holds it"));
        },
        [](QWindow* window) {
            if (window)
                window->setKeyboardGrabEnabled(false);
        },
    };
}

ShortcutRecorder::Decision ShortcutRecorder::interpret(const QKeyEvent& event)
{
    return interpret(event.key(), event.modifiers(), event.nativeVirtualKey());
}

ShortcutRecorder::Decision ShortcutRecorder::interpret(int qtKey, Qt::KeyboardModifiers modifiers,
                                                       std::uint32_t nativeKeysym)
{
    if (isModifierKey(qtKey))
        return {Outcome::ignored, {}};
    // Qt's Control is the stored command, Meta (Super) the stored control.
    const std::uint32_t mask = KeyCodes::carbonModifiersForQt(modifiers);
    const bool command = mask & KeyCodes::commandMask;
    const bool option = mask & KeyCodes::optionMask;
    const bool control = mask & KeyCodes::controlMask;
    const bool shift = mask & KeyCodes::shiftMask;
    if (!command && !option && !control)
        return {qtKey == Qt::Key_Escape ? Outcome::cancel : Outcome::beep, {}};

    // A key outside the table could never be grabbed.
    const std::optional<std::uint32_t> keyCode = KeyCodes::virtualKeyForKeyEvent(qtKey, nativeKeysym);
    if (!keyCode)
        return {Outcome::beep, {}};

    QString display;
    if (control)
        display += QStringLiteral("⌃");
    if (option)
        display += QStringLiteral("⌥");
    if (shift)
        display += QStringLiteral("⇧");
    if (command)
        display += QStringLiteral("⌘");
    display += KeyCodes::charactersForQtKey(qtKey).toUpper();
    return {Outcome::recorded, AppShortcut{*keyCode, mask, display}};
}

ShortcutRecorder::ShortcutRecorder(QObject* parent)
    : ShortcutRecorder(Services::system(), parent)
{
}

ShortcutRecorder::ShortcutRecorder(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Without signals: the view listening to them is going away too.
    const QSignalBlocker blocker(this);
    stopRecording();
}

void ShortcutRecorder::setShortcutText(const QString& text)
{
    if (text == m_shortcutText)
        return;
    m_shortcutText = text;
    Q_EMIT shortcutTextChanged();
    if (!m_isRecording)
        Q_EMIT labelTextChanged();
}

QString ShortcutRecorder::labelText() const
{
    return m_isRecording ? tr("Recording...") : m_shortcutText;
}

QString ShortcutRecorder::buttonText() const
{
    return m_isRecording ? tr("Cancel") : tr("Change...");
}

void ShortcutRecorder::setWindow(QWindow* window)
{
    if (m_window.set(window))
        Q_EMIT windowChanged();
}

void ShortcutRecorder::followWindow()
{
    if (m_isRecording && !m_window.isActive())
        stopRecording();
}

void ShortcutRecorder::buttonClicked()
{
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorder::disappeared()
{
    stopRecording();
}

void ShortcutRecorder::startRecording()
{
    if (m_isRecording)
        return;
    if (ShortcutRecorder* other = activeRecorder(); other && other != this)
        other->stopRecording();
    activeRecorder() = this;
    m_isRecording = true;
    if (m_services.suspendHotkeys) {
        m_services.suspendHotkeys();
        m_hotkeysSuspended = true;
    }
    QPointer<ShortcutRecorder> self(this);
    m_eventMonitor = InputMonitor::shared().addLocalKeyDownMonitor([self](const QKeyEvent& event) {
        if (self)
            self->handleKeyPress(event);
        return true; // swallowed, whatever it meant
    });
    if (QWindow* host = m_window.window(); host && m_services.grabKeyboard) {
        m_services.grabKeyboard(host);
        m_grabbed = host;
    }
    Q_EMIT isRecordingChanged();
    Q_EMIT labelTextChanged();
    Q_EMIT recordingStarted();
}

void ShortcutRecorder::stopRecording()
{
    if (!m_isRecording)
        return;
    m_isRecording = false;
    if (activeRecorder() == this)
        activeRecorder() = nullptr;
    if (m_eventMonitor != 0) {
        InputMonitor::shared().removeMonitor(m_eventMonitor);
        m_eventMonitor = 0;
    }
    if (m_grabbed && m_services.releaseKeyboard)
        m_services.releaseKeyboard(m_grabbed);
    m_grabbed = nullptr;
    if (m_hotkeysSuspended) {
        m_hotkeysSuspended = false;
        if (m_services.resumeHotkeys)
            m_services.resumeHotkeys();
    }
    Q_EMIT isRecordingChanged();
    Q_EMIT labelTextChanged();
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent& event)
{
    if (!m_isRecording)
        return;
    const Decision decision = interpret(event);
    switch (decision.outcome) {
    case Outcome::ignored:
        return;
    case Outcome::beep:
        if (m_services.beep)
            m_services.beep();
        return;
    case Outcome::cancel:
        stopRecording();
        return;
    case Outcome::recorded: {
        const AppShortcut& shortcut = decision.shortcut;
        // The pane stores it (and re-registers) before the recording ends, so the grabs come
        // back with the new combination.
        QPointer<ShortcutRecorder> self(this);
        Q_EMIT shortcutRecorded(shortcut.keyCode, shortcut.modifiers, shortcut.displayString);
        if (self)
            stopRecording();
        return;
    }
    }
}

} // namespace pastrelo
