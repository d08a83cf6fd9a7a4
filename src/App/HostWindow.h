#pragma once

#include <QQuickView>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QQmlEngine;

namespace pastrelo {

// A window of the program whose content is one QML root view. The root gets its inputs as
// initial (required) properties and is sized with the window.
class HostWindow : public QQuickView {
    Q_OBJECT
public:
    HostWindow(QQmlEngine* engine, QSize contentSize);

    // Loads the root view; false (with the errors printed) when it cannot be built.
    bool loadRoot(const QUrl& source, const QVariantMap& initialProperties);
    bool hasRoot() const { return rootObject() != nullptr; }

    // A press on the background, where no item takes it, drags the window.
    void setMovableByBackground(bool movable) { m_movableByBackground = movable; }
    bool isMovableByBackground() const { return m_movableByBackground; }
    // A close request (window manager, Alt+F4) is only reported through willClose(); the owner
    // decides what to do, and the window keeps its state.
    void setKeepsOpenOnClose(bool keeps) { m_keepsOpenOnClose = keeps; }

Q_SIGNALS:
    // A close was asked for; sent before the window goes (if it goes).
    void willClose();
    void moved();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void pressDelivered(QMouseEvent* event);

    bool m_movableByBackground = false;
    bool m_keepsOpenOnClose = false;
    std::optional<QPoint> m_dragOffset; // pointer minus window position while dragging
};

} // namespace pastrelo
