#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace pastrelo {

// The state of one screen's selection surface: where the drag began and where it is now, and
// what the view draws from them. The view only forwards the pointer and lays out these values.
// Coordinates are the overlay's own (device-independent pixels, origin top left, y down).
class ScreenCaptureOverlayModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY selectionChanged)
    Q_PROPERTY(QRectF selectionRect READ selectionRect NOTIFY selectionChanged)
    Q_PROPERTY(bool showsSizeLabel READ showsSizeLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString sizeLabelText READ sizeLabelText NOTIFY selectionChanged)
    Q_PROPERTY(QPointF sizeLabelCenter READ sizeLabelCenter NOTIFY selectionChanged)
    Q_PROPERTY(QString labelFontFamily READ labelFontFamily CONSTANT)

public:
    explicit ScreenCaptureOverlayModel(QObject* parent = nullptr);

    bool isDragging() const { return m_dragStart.has_value(); }
    QRectF selectionRect() const;
    bool showsSizeLabel() const;
    QString sizeLabelText() const;
    QPointF sizeLabelCenter() const;
    QString labelFontFamily() const;

    // The pointer went down or moved with the button held: the first call of a drag fixes its start.
    Q_INVOKABLE void dragChanged(QPointF location);
    // The button came up: reports the rectangle and starts afresh.
    Q_INVOKABLE void dragEnded();
    // The selection is abandoned (the application stops being active, Escape): reports the
    // empty rectangle, drag or not.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void selectionChanged();
    void selectionComplete(QRectF rect);

private:
    void reset();

    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragCurrent;
};

} // namespace pastrelo
