// The whole capture on the test display: the real service, overlays, screen grab, text
// recognition, X clipboard and clipboard monitor, driven with real pointer and key events
// (xdotool) over another process's window.
#include "helpers/ScreenCaptureTarget.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Storage/FileStorage.h"
#include "Features/ScreenCapture/ScreenCaptureOverlayWindow.h"
#include "Platform/Paths.h"
#include "Platform/QtPasteboard.h"
#include "Platform/SystemLog.h"
#include "Repositories/ClipboardRepository.h"
#include "Repositories/SettingsRepository.h"
#include "Services/ScreenCaptureService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Each test starts the shared capture service, drives its overlay with xdotool and checks what
// reaches the X clipboard, the log and the clipboard history. The fixture first builds an empty
// database, store and running monitor, starts a helper process whose window is the thing captured,
// and puts a known text on the clipboard. That text is history entry one, so a successful capture
// makes the count two and an abandoned one leaves it at one. The service and pasteboard are shared
// by all the tests, so each must end with the service idle before the next begins.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& colour, std::ostream* os) { *os << colour.name().toStdString(); }
QT_END_NAMESPACE

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

namespace target = captureTarget;

// Reads through a separate xclip process, so the checks see what another program would be given.
// The extra arguments pick a format, such as "-t image/png". The exit code is ignored: a failed
// read shows up as content that does not match.
QByteArray clipboardOut(const QStringList& extra = {})
{
    QByteArray out;
    runProcess(QStringLiteral("xclip"), QStringList{QStringLiteral("-o"), QStringLiteral("-selection"),
                                                    QStringLiteral("clipboard")} + extra,
               &out);
    return out;
}

class PlainWindow final : public QRasterWindow {
public:
    explicit PlainWindow(QColor colour)
        : m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

class ScreenCaptureEndToEnd : public ::testing::Test {
protected:
    // Runs once for the suite, since the service is shared and the factory stays set from test to
    // test.
    static void SetUpTestSuite()
    {
        ScreenCaptureService::shared().setOverlayFactory(ScreenCaptureOverlayWindow::factory());
    }

    void SetUp() override
    {
        // The run at two pixels per unit must really have them.
        const qreal expectedRatio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
            : 1.0;
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), expectedRatio);
        // A capture still running from an earlier test would mix its overlays and signals with
        // this one's.
        ASSERT_TRUE(ScreenCaptureService::shared().state() == ScreenCaptureService::State::idle);
        // Old data goes before the database is opened: the tests count history entries from zero,
        // so a leftover row would spoil every count.
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        FileStorage::resetForTesting();
        SettingsRepository::shared().save(AppSettings());
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        monitor = std::make_unique<ClipboardMonitor>(*store);
        monitor->start();

        // The target draws in the screen's own pixels, whatever scale this process runs at.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        helper.setProcessEnvironment(env);
        // Only stderr is forwarded to the test's own output; stdout stays readable here for the
        // "ready" line.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(SCREEN_CAPTURE_TARGET_PATH), {});
        ASSERT_TRUE(helper.waitForStarted(5000));
        QByteArray said;
        // Output may arrive in pieces, so it is gathered until a whole line is there.
        ASSERT_TRUE(waitUntil([&] {
            said += helper.readAllStandardOutput();
            return said.contains('\n');
        }, 10s));
        ASSERT_TRUE(said.startsWith("ready "));
        // Skips the six characters of "ready ", so "ready 123\n" gives "123". The id is what
        // xdotool later focuses.
        helperWindow = QString::fromLatin1(said.mid(6).trimmed());

        // Something of our own on the clipboard that a capture would replace.
        QtPasteboard::shared().write({{QStringLiteral("text/plain"), "before the capture"}});
        // Waiting for the monitor to take in this text settles the starting point; otherwise it
        // could be counted later as if the capture had written it.
        ASSERT_TRUE(waitUntil([&] { return store->count() == 1; }, 5s));
        // Begun only after the setup's own clipboard write, so that the log holds what the capture
        // prints and can be compared whole.
        log = std::make_unique<ScopedLogCapture>();
        // The lambda holds this fixture while the service outlives it, so the connection is kept
        // and cut in TearDown.
        connection = QObject::connect(&ScreenCaptureService::shared(), &ScreenCaptureService::captureFinished,
                                      [this] { ++finished; });
    }

    void TearDown() override
    {
        QObject::disconnect(connection);
        // A failed test must not leave its overlays for the next one.
        if (ScreenCaptureService::shared().overlayCount() > 0) {
            if (ScreenCaptureOverlayWindow* overlay = overlayWindow())
                overlay->model().cancel();
        }
        // The next SetUp asserts an idle service. The wait is long because a capture may still be
        // recognising text.
        waitUntil([] { return ScreenCaptureService::shared().state() == ScreenCaptureService::State::idle; }, 30s);
        helper.kill();
        helper.waitForFinished(2000);
        // The monitor works on the store, so it goes first.
        monitor.reset();
        store.reset();
    }

    // Gives the first overlay found, or null when there is none, which the tests use as the sign
    // that the capture has left the screen.
    static ScreenCaptureOverlayWindow* overlayWindow()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (auto* overlay = qobject_cast<ScreenCaptureOverlayWindow*>(window))
                return overlay;
        }
        return nullptr;
    }

    // Starts a capture and waits until its overlay is on screen with the keyboard.
    ScreenCaptureOverlayWindow* startCapture(bool imageOnly)
    {
        ScreenCaptureService::shared().startCapture(imageOnly);
        ScreenCaptureOverlayWindow* overlay = nullptr;
        // Exposed alone is not enough: Escape is sent to whichever window has the focus. The
        // pointer is looked up afresh at each poll, so it never refers to an overlay that has
        // since gone. On a timeout the result is null, and the callers' assertion stops the test.
        const bool up = waitUntil([&] {
            overlay = overlayWindow();
            return overlay && overlay->isExposed() && overlay->isActive();
        }, 10s);
        EXPECT_TRUE(up);
        return up ? overlay : nullptr;
    }

    // A real drag in screen pixels, through the X server.
    static void drag(QPoint from, QPoint to, bool release = true)
    {
        // The pointer passes through the midpoint, so the overlay can see movement on the way and
        // not just a jump to the end. From (0, 0) to (120, 70) it goes by (60, 35).
        const QPoint middle = (from + to) / 2;
        QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                              QStringLiteral("mousedown"), QStringLiteral("1"),
                              QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                              QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())};
        // Without the release the button stays down in the X server, and the caller must send the
        // mouseup itself.
        if (release)
            arguments << QStringLiteral("mouseup") << QStringLiteral("1");
        EXPECT_EQ(runProcess(QStringLiteral("xdotool"), arguments), 0);
    }

    static void xdotool(const QStringList& arguments) { EXPECT_EQ(runProcess(QStringLiteral("xdotool"), arguments), 0); }

    // The capture was abandoned: the overlays are gone and, a while later, nothing was written.
    void expectNothingWritten(qint64 changeCountBefore)
    {
        ASSERT_TRUE(waitUntil([] { return ScreenCaptureService::shared().state() == ScreenCaptureService::State::idle; }, 10s));
        EXPECT_EQ(overlayWindow(), nullptr);
        // The condition is never true, so this waits out four capture delays, giving a grab that
        // was wrongly scheduled time to show itself.
        waitUntil([] { return false; }, ScreenCaptureService::captureDelay * 4);
        EXPECT_EQ(QtPasteboard::shared().changeCount(), changeCountBefore);
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(log->printed().isEmpty());
        EXPECT_EQ(clipboardOut(), QByteArray("before the capture"));
        EXPECT_EQ(store->count(), 1);
    }

    // Declared before the store and monitor, so it is destroyed after them; the store's repository
    // uses its database.
    DatabaseManager manager{[] { return Paths::dataHome(); }};
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
    QProcess helper;
    QString helperWindow;
    std::unique_ptr<ScopedLogCapture> log;
    QMetaObject::Connection connection;
    // Counts the signals of this test; an abandoned capture must leave it at 0.
    int finished = 0;
};

TEST_F(ScreenCaptureEndToEnd, DraggingOverTextPutsTheTextOnTheClipboardAndInTheHistory)
{
    ScreenCaptureOverlayWindow* overlay = startCapture(false);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->cursor().shape(), Qt::CrossCursor);
    // The cross belongs to the overlay window alone. An application-wide override would outlast
    // the overlay unless it were taken back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    drag(target::textRect.topLeft(), target::textRect.bottomRight());
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30s));
    EXPECT_EQ(overlayWindow(), nullptr);
    EXPECT_EQ(log->printed(), QStringList{QStringLiteral("ScreenCapture: Successfully wrote TEXT to the clipboard.")});
    EXPECT_EQ(clipboardOut(), target::text.toUtf8());

    // The monitor takes it in at its next tick, as a copy like any other.
    ASSERT_TRUE(waitUntil([&] { return store->count() == 2; }, 5s));
    // The newest entry comes first, so this is the capture and not the text written in SetUp.
    EXPECT_EQ(store->items().first().type, ClipboardType::text);
    EXPECT_EQ(store->items().first().text, target::text);
}

TEST_F(ScreenCaptureEndToEnd, ImageOnlyOverTheBlockPutsAPngOfThatColourOnTheClipboard)
{
    ASSERT_NE(startCapture(true), nullptr);
    // 120 x 70 pixels of the block, the block's edges left out.
    const QPoint from = target::blockRect.topLeft() + QPoint(20, 20);
    // The drag is in screen pixels, so the picture must be 120 x 70 at any scale; at two pixels
    // per unit the overlay sees a selection of 60 x 35 units.
    const QPoint to = from + QPoint(120, 70);
    drag(from, to);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30s));
    EXPECT_EQ(log->printed(), QStringList{QStringLiteral("ScreenCapture: Successfully wrote IMAGE (forced) to the clipboard.")});

    EXPECT_TRUE(clipboardOut({QStringLiteral("-t"), QStringLiteral("TARGETS")}).contains("image/png"));
    const QImage png = QImage::fromData(clipboardOut({QStringLiteral("-t"), QStringLiteral("image/png")}), "PNG");
    // Must be fatal: an image that failed to load has no size, and the loop below would then find
    // no wrong pixel.
    ASSERT_EQ(png.size(), QSize(120, 70));
    int wrong = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x)
            wrong += png.pixelColor(x, y) != target::blockColour;
    }
    EXPECT_EQ(wrong, 0) << "no dimming, no outline, nothing but the block";

    ASSERT_TRUE(waitUntil([&] { return store->count() == 2; }, 5s));
    EXPECT_EQ(store->items().first().type, ClipboardType::image);
}

TEST_F(ScreenCaptureEndToEnd, AWindowOfOursHiddenJustBeforeLeavesNoTrace)
{
    // A panel of ours over the block, hidden as the shortcut is handled.
    PlainWindow panel(Qt::magenta);
    panel.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Window geometry is in device-independent units while the block is in pixels: at a ratio of
    // 2, a length of 200 pixels becomes 100 units.
    panel.setGeometry(QRectF(QRectF(target::blockRect).topLeft() / ratio, QRectF(target::blockRect).size() / ratio).toRect());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Gives the panel time to be really on screen, so that there is something to leave a trace.
    waitUntil([] { return false; }, 200ms);
    panel.hide();

    // Started with no wait after the hide, which is the case under test: a grab taken too early
    // would hold magenta.
    ASSERT_NE(startCapture(true), nullptr);
    const QPoint from = target::blockRect.topLeft() + QPoint(20, 20);
    drag(from, from + QPoint(120, 70));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30s));
    const QImage png = QImage::fromData(clipboardOut({QStringLiteral("-t"), QStringLiteral("image/png")}), "PNG");
    ASSERT_EQ(png.size(), QSize(120, 70));
    // The centre and two opposite corners; (119, 69) is the last pixel of a 120 x 70 picture.
    EXPECT_EQ(png.pixelColor(60, 35), target::blockColour);
    EXPECT_EQ(png.pixelColor(0, 0), target::blockColour);
    EXPECT_EQ(png.pixelColor(119, 69), target::blockColour);
}

TEST_F(ScreenCaptureEndToEnd, AThreePointDragIsIgnored)
{
    const qint64 before = QtPasteboard::shared().changeCount();
    ASSERT_NE(startCapture(false), nullptr);
    // Three device-independent units each way, whatever the scale.
    const int pixels = qRound(3 * QGuiApplication::primaryScreen()->devicePixelRatio());
    // That is 3 pixels at a ratio of 1 and 6 at a ratio of 2.
    drag(target::textRect.center(), target::textRect.center() + QPoint(pixels, pixels));
    expectNothingWritten(before);
}

TEST_F(ScreenCaptureEndToEnd, EscapeCancelsWithNothingWritten)
{
    const qint64 before = QtPasteboard::shared().changeCount();
    ASSERT_NE(startCapture(false), nullptr);
    // The button is still held when Escape arrives, so the cancel happens in the middle of a
    // selection.
    drag(target::textRect.topLeft(), target::textRect.bottomRight(), false);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([] { return overlayWindow() == nullptr; }, 5s));
    // Released only once the overlay is gone: the late release must not finish the capture, and
    // the button must not stay down for the next test.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    expectNothingWritten(before);
}

TEST_F(ScreenCaptureEndToEnd, LeavingTheApplicationCancels)
{
    const qint64 before = QtPasteboard::shared().changeCount();
    ASSERT_NE(startCapture(false), nullptr);
    // Moves the keyboard focus straight to the other process's window, without a click.
    xdotool({QStringLiteral("windowfocus"), helperWindow});
    ASSERT_TRUE(waitUntil([] { return overlayWindow() == nullptr; }, 5s));
    expectNothingWritten(before);

    // And the next capture works as ever.
    ASSERT_NE(startCapture(true), nullptr);
    // From (10, 10) to (60, 40) inside the block, hence the 50 x 30 picture. The cancelled capture
    // left the counter at 0, so this one brings it to 1.
    drag(target::blockRect.topLeft() + QPoint(10, 10), target::blockRect.topLeft() + QPoint(60, 40));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 30s));
    EXPECT_EQ(QImage::fromData(clipboardOut({QStringLiteral("-t"), QStringLiteral("image/png")}), "PNG").size(),
              QSize(50, 30));
}

} // namespace
