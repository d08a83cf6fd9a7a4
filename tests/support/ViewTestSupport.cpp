#include "ViewTestSupport.h"

#include "TestSupport.h"

#include "Features/QmlModule.h"

#include <QCoreApplication>
#include <QQmlError>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace pastrelo::test {
ViewHarness::ViewHarness(QSize size)
    : m_engine(std::make_unique<QQmlEngine>())
{
    QmlModule::install(*m_engine);
    m_view = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
}

ViewHarness::~ViewHarness()
{
    m_view.reset(); // before the engine it was built with
    m_engine.reset();
}

bool ViewHarness::load(const QUrl& source, const QVariantMap& initialProperties)
{
    m_view->setInitialProperties(initialProperties);
    m_view->setSource(source);
    if (m_view->status() != QQuickView::Ready || !m_view->rootObject()) {
        const QList<QQmlError> problems = m_view->errors();
        for (const QQmlError& problem : problems)
            std::fprintf(stderr, "QML error: %s\n", qPrintable(problem.toString()));
        return false;
    }
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view.get());
}

QQuickItem* ViewHarness::root() const
{
    return m_view->rootObject();
}

QQuickItem* ViewHarness::item(const QString& objectName) const
{
    return findItem(root(), objectName);
}

QRectF ViewHarness::sceneRect(const QQuickItem* item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

QImage ViewHarness::grab()
{
    return m_view->grabWindow();
}

QColor ViewHarness::pixel(QPointF point)
{
    const QImage frame = grab();
    const qreal ratio = frame.devicePixelRatio();
    return frame.pixelColor((point * ratio).toPoint());
}

QString ViewHarness::saveScreenshot(const QString& fileName)
{
    const QString path = artifactPath(fileName);
    return grab().save(path, "PNG") ? path : QString();
}

void ViewHarness::moveMouse(QPointF point)
{
    QTest::mouseMove(m_view.get(), point.toPoint());
    QCoreApplication::processEvents();
}

void ViewHarness::click(QPointF point)
{
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QCoreApplication::processEvents();
}

void ViewHarness::settle(int milliseconds)
{
    QTest::qWait(milliseconds);
}

AccessibleReading readAccessible(QQuickItem* item)
{
    AccessibleReading reading;
    QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!face)
        return reading;
    reading.exists = true;
    reading.role = face->role();
    reading.name = face->text(QAccessible::Name);
    reading.description = face->text(QAccessible::Description);
    reading.state = face->state();
    return reading;
}

namespace {
void collectButtons(QAccessibleInterface* face, QStringList& names, int depth)
{
    if (!face || depth > 80)
        return;
    if (face->role() == QAccessible::Button)
        names.append(face->text(QAccessible::Name));
    for (int i = 0; i < face->childCount(); ++i)
        collectButtons(face->child(i), names, depth + 1);
}
} // namespace

QStringList accessibleButtonNames(QWindow* window)
{
    QStringList names;
    collectButtons(QAccessible::queryAccessibleInterface(window), names, 0);
    return names;
}

QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    const double b = bottom.alphaF();
    const double out = a + b * (1 - a);
    if (out <= 0)
        return QColor(0, 0, 0, 0);
    const auto mix = [&](double t, double u) { return (t * a + u * b * (1 - a)) / out; };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(out));
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

QQuickItem* menuItemAt(QObject* menu, int index)
{
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    return entry;
}

QStringList menuEntryTexts(QObject* menu)
{
    QStringList entries;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* entry = menuItemAt(menu, i);
        const QString text = entry ? entry->property("text").toString() : QString();
        entries.append(text.isEmpty() ? QStringLiteral("--") : text);
    }
    return entries;
}

SteppedAnimationClock::SteppedAnimationClock()
{
    install();
    // Qt stops the clock whenever no animation runs and takes up the wall's time again when the
    // next one starts; one that never ends keeps every step exactly as long as asked.
    m_keepRunning.setStartValue(0.0);
    m_keepRunning.setEndValue(1.0);
    m_keepRunning.setDuration(1000);
    m_keepRunning.setLoopCount(-1);
    m_keepRunning.start();
    // Qt starts the clock through queued calls, and its first tick takes up the wall's time
    // until then: that one goes to the endless animation, before anything is measured.
    if (QTest::qWaitFor([this] { return isRunning(); }, 5000))
        advance();
}

SteppedAnimationClock::~SteppedAnimationClock()
{
    m_keepRunning.stop();
    uninstall();
}

void SteppedAnimationClock::step(int milliseconds)
{
    m_elapsed += milliseconds;
    advance();
}

SteppedAnimationClock::Course SteppedAnimationClock::courseOf(QQuickWindow& window, const std::function<void()>& change,
                                                              const std::function<QVariant()>& read, int limitMs, int stepMs)
{
    const QVariant before = read();
    change();
    QCoreApplication::processEvents();
    window.grabWindow();
    QCoreApplication::processEvents();
    QVariant last = read();
    Course course;
    for (int at = stepMs; at <= limitMs; at += stepMs) {
        step(stepMs);
        // A list places the cards its transitions move when it lays out, at the next frame.
        window.grabWindow();
        // Animations started meanwhile join the clock through queued calls.
        QCoreApplication::processEvents();
        const QVariant now = read();
        if (now != last)
            course.settledAfterMs = at;
        last = now;
    }
    course.changed = last != before;
    return course;
}

void expectTimings(QQuickWindow& window, const std::vector<TimedChange>& changes)
{
    constexpr int step = 10;
    SteppedAnimationClock clock;
    ASSERT_TRUE(clock.isRunning()) << "Qt Quick's animations do not follow the test's clock";
    for (const TimedChange& each : changes) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(each.shown().isValid());
        const SteppedAnimationClock::Course course = clock.courseOf(window, each.change, each.shown, 1000, step);
        EXPECT_TRUE(course.changed);
        // A frame may fall either side of the end, and a spring's tail below a step's change.
        EXPECT_GE(course.settledAfterMs, each.timingMs - 2 * step);
        EXPECT_LE(course.settledAfterMs, each.timingMs + step);
    }
}

} // namespace pastrelo::test
