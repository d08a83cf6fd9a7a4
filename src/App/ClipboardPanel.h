#pragma once

#include "HostWindow.h"

namespace pastrelo {

// The floating panel that holds the whole clipboard interface: frameless, translucent, above
// other windows, on every workspace and never in the task bar. It is created once and then only
// shown and hidden; closing it hides it. It can take the focus although it has no title bar.
class ClipboardPanel : public HostWindow {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Pastrelo");

    ClipboardPanel(QQmlEngine* engine, QSize contentSize);

    // While previewing beside the settings window the panel must not take the focus.
    void setTakesFocus(bool takesFocus);

Q_SIGNALS:
    // The panel was the active window and no longer is.
    void resignedKey();
};

} // namespace pastrelo
