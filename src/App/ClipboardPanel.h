#pragma once

#include "HostWindow.h"

#include <QElapsedTimer>
#include <QPointer>

#include <chrono>

namespace pastrelo {

// The floating panel that holds the whole clipboard interface: frameless, translucent, above
// other windows, on every workspace and never in the task bar. It is created once and then only
// shown and hidden; closing it hides it. It can take the focus although it has no title bar.
class ClipboardPanel : public HostWindow {
    Q_OBJECT
    // The scene is rasterised by the processor (Qt's software backend or a software OpenGL
    // such as Mesa's llvmpipe): its views leave optional effects out there.
    Q_PROPERTY(bool drawsOnCpu READ drawsOnCpu NOTIFY drawsOnCpuChanged)
    // Whether drawsOnCpu has been found out (the scene graph has started); until then it is false.
    Q_PROPERTY(bool rendererKnown READ rendererKnown NOTIFY drawsOnCpuChanged)
public:
    static inline const QString title = QStringLiteral("Pastrelo");
    // How long a loss of focus must last before it counts.
    static constexpr std::chrono::milliseconds resignSettling{150};

    ClipboardPanel(QQmlEngine* engine, QSize contentSize);
    ~ClipboardPanel() override;

    // While previewing beside the settings window the panel must not take the focus.
    void setTakesFocus(bool takesFocus);
    // While set, the pointer's presses, moves and wheel turns over the panel go to that window
    // where it lies under them, and to nothing elsewhere: a preview that has to cover part of
    // the settings window takes none of their clicks. An input shape would not do: a
    // reparenting window manager's frame catches what the shape lets through.
    void setPassesPointerTo(QWindow* window) { m_pointerTarget = window; }
    bool drawsOnCpu() const { return m_drawsOnCpu; }
    bool rendererKnown() const { return m_rendererKnown; }
    // Just after a showing, a loss of the focus is judged only once this much time has passed
    // since the showing: Qt tells the loss of the hiding before late (the server's reports trail
    // a quick hide and show), and a busy window manager gives the shown panel the focus late.
    static constexpr std::chrono::milliseconds focusGrace{750};
    // How long a loss of the focus told now must last before it counts.
    std::chrono::milliseconds settlingForLoss(std::chrono::milliseconds settling) const;

protected:
    bool event(QEvent* event) override;

Q_SIGNALS:
    void drawsOnCpuChanged();
    // The panel was the active window and, shown, has stayed without the focus.
    void resignedKey();

private:
    void setDrawsOnCpu(bool onCpu);

    bool m_drawsOnCpu = false;
    bool m_rendererKnown = false;
    QElapsedTimer m_sinceShown;
    QPointer<QWindow> m_pointerTarget;
    quint64 m_lossGeneration = 0;
};

} // namespace pastrelo
