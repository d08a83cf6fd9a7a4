#pragma once

#include "HostWindowWatch.h"

#include "Models/AppSettings.h"
#include "Platform/InputMonitor.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QKeyEvent;

namespace pastrelo {

// The control that records a global shortcut. Idle, it shows the stored combination and offers
// "Change..."; recording, it takes every key press that reaches the program's windows, and the
// first one with Command, Option or Control becomes the new shortcut (reported once through
// shortcutRecorded, then recording ends). Escape alone or with Shift cancels; other keys beep.
// While it records, the global shortcuts are released so that a combination already in use
// reaches it instead of firing, and its window takes the keyboard (an X keyboard grab) so that a
// combination another program holds (the window manager's, another client's grab) reaches it too. A recording ends when its window hides or loses the focus, and
// starting one ends any other. Main thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The stored shortcut as shown ("Ctrl+Alt+V"), given by the pane.
    Q_PROPERTY(QString shortcutText READ shortcutText WRITE setShortcutText NOTIFY shortcutTextChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString labelText READ labelText NOTIFY labelTextChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY isRecordingChanged)
    // The window the control is shown in.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    struct Services {
        std::function<void()> beep;
        std::function<void()> suspendHotkeys;
        std::function<void()> resumeHotkeys;
        // Takes the whole keyboard for the window, and gives it back.
        std::function<void(QWindow*)> grabKeyboard;
        std::function<void(QWindow*)> releaseKeyboard;
        static Services system();
    };

    // What one key press while recording comes to.
    enum class Outcome {
        ignored,  // a modifier key on its own: wait for the key it goes with
        beep,     // no Command, Option or Control, or a key no shortcut can be made of
        cancel,   // Escape without Command, Option or Control
        recorded, // the new shortcut
    };
    struct Decision {
        Outcome outcome = Outcome::ignored;
        AppShortcut shortcut;
    };
    static Decision interpret(const QKeyEvent& event);
    // The same from the event's parts: Qt key, modifiers and X keysym (0 when there is none).
    static Decision interpret(int qtKey, Qt::KeyboardModifiers modifiers, std::uint32_t nativeKeysym = 0);

    explicit ShortcutRecorder(QObject* parent = nullptr);
    ShortcutRecorder(Services services, QObject* parent = nullptr);
    ~ShortcutRecorder() override;

    QString shortcutText() const { return m_shortcutText; }
    void setShortcutText(const QString& text);
    bool isRecording() const { return m_isRecording; }
    QString labelText() const;
    QString buttonText() const;
    QWindow* window() const { return m_window.window(); }
    void setWindow(QWindow* window);

    // The button: "Change..." starts recording, "Cancel" stops it.
    Q_INVOKABLE void buttonClicked();
    // The control left the screen: no recording outlives it.
    Q_INVOKABLE void disappeared();

    void startRecording();
    void stopRecording();
    // A key press while recording; it never reaches the window.
    void handleKeyPress(const QKeyEvent& event);

Q_SIGNALS:
    void shortcutTextChanged();
    void isRecordingChanged();
    void labelTextChanged();
    void windowChanged();
    // Once per recorded combination, before recording ends.
    void shortcutRecorded(quint32 keyCode, quint32 modifiers, const QString& displayString);
    // A recording began (the pane forgets the last one's refusal).
    void recordingStarted();

private:
    // The keys the user types elsewhere must not land here, nor the global shortcuts stay dead.
    void followWindow();

    Services m_services;
    HostWindowWatch m_window{this, [this] { followWindow(); }};
    QString m_shortcutText;
    bool m_isRecording = false;
    InputMonitor::Token m_eventMonitor = 0;
    bool m_hotkeysSuspended = false;
    QPointer<QWindow> m_grabbed;
};

} // namespace pastrelo
