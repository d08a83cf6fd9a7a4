#pragma once

// Helpers for tests that render QML views (they link the interface library).

#include "TestSupport.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantAnimation>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace pastrelo::test {

// An item by object name, searched through the visual tree (items a Repeater makes have no
// object parent); null when there is none.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// While it lives, Qt Quick's animations follow this clock instead of the wall's: time moves only
// when the test moves it, so an animation is read frame by frame however loaded the machine is.
class SteppedAnimationClock : public QAnimationDriver {
public:
    SteppedAnimationClock();
    ~SteppedAnimationClock() override;

    qint64 elapsed() const override { return m_elapsed; }
    void step(int milliseconds);

    // How long what `read` returns keeps changing after `change`: time moves `stepMs` at a time
    // until `limitMs`, and `window` draws a frame after `change` and after each step (a list
    // starts its transitions, and places the cards they move, when it lays out).
    struct Course {
        bool changed = false; // it ends other than it began
        int settledAfterMs = 0; // the step of its last change; 0 when it jumped or stayed
    };
    Course courseOf(QQuickWindow& window, const std::function<void()>& change, const std::function<QVariant()>& read,
                    int limitMs = 1000, int stepMs = 10);

private:
    qint64 m_elapsed = 0;
    QVariantAnimation m_keepRunning;
};

// A change that a view animates, what it shows of it and how long that takes.
struct TimedChange {
    const char* name;
    std::function<void()> change;
    std::function<QVariant()> shown;
    int timingMs;
};
// Makes the changes in turn on a stepped clock; each must move what it shows and settle after
// its timing, to the step.
void expectTimings(QQuickWindow& window, const std::vector<TimedChange>& changes);

// One of our QML views in a window of its own, on the offscreen platform of the unit tests:
// loaded through the interface's module, shown, grabbed as pixels, clicked and hovered with
// QtTest's events, and read through QAccessible as assistive technology reads it.
class ViewHarness {
public:
    explicit ViewHarness(QSize size);
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    // Loads and shows the view; false (errors printed) when it cannot be built.
    bool load(const QUrl& source, const QVariantMap& initialProperties = {});

    QQmlEngine& engine() { return *m_engine; }
    QQuickView& window() { return *m_view; }
    QQuickItem* root() const;
    // The first item with that objectName, anywhere below the root; null when none.
    QQuickItem* item(const QString& objectName) const;
    // An item's rectangle in the window.
    static QRectF sceneRect(const QQuickItem* item);

    // The window as drawn now (renders a frame first).
    QImage grab();
    // The colour at a window point of a fresh frame.
    QColor pixel(QPointF point);
    // Saves a frame into the build's artifacts folder; the file's path, empty on failure.
    QString saveScreenshot(const QString& fileName);

    void moveMouse(QPointF point);
    void click(QPointF point);
    void click(const QQuickItem* item) { click(sceneRect(item).center()); }
    // Lets running animations finish.
    static void settle(int milliseconds = 400);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
};

// What assistive technology reads of an item.
struct AccessibleReading {
    bool exists = false;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::State state;
};
AccessibleReading readAccessible(QQuickItem* item);
// The names of every button assistive technology finds in a window, hidden ones included (as
// the AT-SPI bridge lists them), in tree order.
QStringList accessibleButtonNames(QWindow* window);

// The entries of a Quick Controls Menu, in order: each item's text, "--" for a separator.
QQuickItem* menuItemAt(QObject* menu, int index);
QStringList menuEntryTexts(QObject* menu);

// Colour arithmetic for pixel checks.
QColor over(const QColor& top, const QColor& bottom); // source-over, opaque result when bottom is
bool near(const QColor& a, const QColor& b, int tolerance = 3);
QString describe(const QColor& colour);

} // namespace pastrelo::test
