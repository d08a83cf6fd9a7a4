// The capture service with fake overlays, a scripted recogniser and a clipboard in memory.
#include "Platform/MemoryPasteboard.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Services/ScreenCaptureService.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

using namespace pastrelo;
using namespace std::chrono_literals;

namespace {

// A selection surface that the test drives by hand.
struct FakeOverlay final : ScreenCaptureOverlay {
    // The overlay enters itself in the test's list when it is built, so the position in the list
    // is the order of creation.
    FakeOverlay(QScreen* s, QImage frozen, SelectionHandler handler, std::vector<FakeOverlay*>& live)
        : screen(s)
        , frozenScreen(std::move(frozen))
        , report(std::move(handler))
        , m_live(live)
    {
        m_live.push_back(this);
    }
    // Leaving the list on destruction is what lets a test read an empty list as "the service has
    // let go of every overlay".
    ~FakeOverlay() override { std::erase(m_live, this); }
    void present() override { ++presented; }

    QScreen* screen;
    QImage frozenScreen;
    // Calling this plays the user's part: a rectangle ends the selection, an empty one stands for
    // giving up.
    SelectionHandler report;
    int presented = 0;

private:
    // A reference to the fixture's list, which has to outlive the overlay. It does, because the
    // services are locals of the test bodies and go before the fixture.
    std::vector<FakeOverlay*>& m_live;
};

// Answers every recognition with one piece of text (or none), counting the calls.
class FixedRecognizer final : public TextRecognizer {
public:
    // The counter is atomic and the size is stored under the mutex, so a test may read both even
    // if recognition runs on another thread.
    TextRecognitionResult recognize(const QImage& image, const QStringList&) override
    {
        ++calls;
        QMutexLocker locker(&mutex);
        lastSize = image.size();
        TextRecognitionResult result;
        // Without text the result has no observations at all, which is how a picture without
        // writing is played.
        if (text)
            result.observations.push_back({{0.1, 0.4, 0.8, 0.2}, RecognizedText{*text, 0.9f}});
        return result;
    }
    // The tests set this before a capture starts or once the service is idle again, not during a
    // recognition.
    std::optional<QString> text;
    std::atomic<int> calls = 0;
    QMutex mutex;
    QSize lastSize;
};

// A screen picture: grey with a red block at (40, 30) of 60 x 20 units.
QImage screenPicture(qreal ratio = 1)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize units = screen->geometry().size();
    QImage image(qRound(units.width() * ratio), qRound(units.height() * ratio), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    // The painter is a temporary, so it has finished with the image by the end of this statement.
    QPainter(&image).fillRect(QRectF(40 * ratio, 30 * ratio, 60 * ratio, 20 * ratio), QColor(220, 20, 30));
    // Set only after painting. With the ratio already on the image, QPainter would scale the
    // coordinates once more, and at ratio 2 the block would land at (160, 120) instead of (80,
    // 60).
    image.setDevicePixelRatio(ratio);
    return image;
}

class ScreenCaptureServiceTest : public ::testing::Test {
protected:
    // The closures hold the fixture, not copies of its fields, so a test can change access,
    // screens or pictures between two captures of the same service.
    ScreenCaptureEnvironment environment()
    {
        ScreenCaptureEnvironment env;
        env.hasScreenCaptureAccess = [this] { return accessGranted; };
        env.requestScreenCaptureAccess = [this] {
            ++requests;
            return grantOnRequest;
        };
        env.runAlert = [this](const PermissionAlert& alert) { alerts.push_back(alert); };
        env.screens = [this] { return screens; };
        // Notes how many overlays exist at the moment of reading, which shows whether one could
        // have got into the picture. A screen without an entry gives a null image, the way a
        // failed read is played.
        env.grabScreen = [this](QScreen* screen) {
            grabbedWhileOverlays.push_back(static_cast<int>(live.size()));
            return picture.value(screen);
        };
        env.makeOverlay = [this](QScreen* screen, const QImage& frozen, ScreenCaptureOverlay::SelectionHandler h) {
            return std::make_unique<FakeOverlay>(screen, frozen, std::move(h), live);
        };
        // The service gets a bare pointer; the clipboard belongs to the fixture and is still there
        // when the service is destroyed.
        env.pasteboard = &board;
        return env;
    }

    // The recogniser is shared with the fixture, so the test can set its answer and count its
    // calls after the service has been built.
    std::unique_ptr<ScreenCaptureService> makeService()
    {
        return std::make_unique<ScreenCaptureService>(environment(),
                                                      ContentDetectionService(TextRecognitionService(recognizer)));
    }

    // Presses the shortcut and waits until the overlays are up (or it has come to nothing).
    void start(ScreenCaptureService& service, bool imageOnly)
    {
        // The wait's result is not checked, because coming to nothing is a valid outcome; each
        // test asserts the one it expects. With overlays already up, the condition holds at once.
        service.startCapture(imageOnly);
        test::waitUntil([&] { return !live.empty() || service.state() == ScreenCaptureService::State::idle; });
    }

    // Ends the selection with a rectangle reported by overlay `index`, waits until the capture is done.
    void select(ScreenCaptureService& service, const QRectF& rect, std::size_t index = 0)
    {
        // An ASSERT in a helper leaves only the helper. The test goes on, but the failure is
        // recorded.
        ASSERT_LT(index, live.size());
        live[index]->report(rect);
        // The state leaves idle inside the report itself, so this wait cannot succeed before the
        // capture has begun.
        ASSERT_TRUE(test::waitUntil([&] { return service.state() == ScreenCaptureService::State::idle; }, 10s));
    }

    // Gives a null image if there is no PNG on the clipboard, so a comparison of sizes fails
    // plainly.
    QImage pngOnBoard() const
    {
        const std::optional<QByteArray> png = board.data(QStringLiteral("image/png"));
        return png ? QImage::fromData(*png, "PNG") : QImage();
    }

    bool accessGranted = true;
    bool grantOnRequest = false;
    int requests = 0;
    std::vector<PermissionAlert> alerts;
    QList<QScreen*> screens{QGuiApplication::primaryScreen()};
    // Keyed by screen, so two entries for the same screen in the list above get the same picture.
    QHash<QScreen*, QImage> picture{{QGuiApplication::primaryScreen(), screenPicture()}};
    std::vector<int> grabbedWhileOverlays;
    // Does not own the overlays: a pointer taken from here is good only until the service closes
    // them.
    std::vector<FakeOverlay*> live;
    MemoryPasteboard board;
    std::shared_ptr<FixedRecognizer> recognizer = std::make_shared<FixedRecognizer>();
    ScopedLogCapture log;
};

TEST_F(ScreenCaptureServiceTest, WithoutAccessTheAlertSaysWhyAndNoOverlayAppears)
{
    accessGranted = false;
    auto service = makeService();

    start(*service, false);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].style, PermissionAlert::Style::warning);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Screen Recording Permission Required"));
    EXPECT_EQ(alerts[0].message,
              QStringLiteral("Pastrelo needs screen recording access to capture the selected area. This X server "
                             "offers no XTEST extension (or the session runs under Wayland), so no region can be "
                             "captured."));
    EXPECT_EQ(alerts[0].button, QStringLiteral("OK"));
    // The alert comes after the system has been asked once and has refused.
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(live.empty());
    EXPECT_TRUE(grabbedWhileOverlays.empty()); // nothing of the screen was read
    EXPECT_EQ(service->state(), ScreenCaptureService::State::idle);

    // A refusal is not remembered as settled: the second press, in the other mode, brings the
    // alert again.
    start(*service, true);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(live.empty());
}

// A grant in answer to the request is enough; the user does not have to press the shortcut a
// second time.
TEST_F(ScreenCaptureServiceTest, AccessGrantedOnRequestGoesOnToTheSelection)
{
    accessGranted = false;
    grantOnRequest = true;
    auto service = makeService();
    start(*service, false);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(live.size(), 1u);
}

TEST_F(ScreenCaptureServiceTest, EveryScreenIsReadBeforeAnyOverlayAndGetsItsOwn)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    screens = {primary, primary}; // the offscreen platform has one screen; two entries stand for two
    auto service = makeService();
    service->startCapture(false);
    // The screens settle first (a window of ours may just have been hidden); a second press
    // meanwhile changes nothing.
    EXPECT_EQ(service->state(), ScreenCaptureService::State::selecting);
    // The state changes at once but the reading waits, so nothing has been grabbed yet.
    EXPECT_TRUE(grabbedWhileOverlays.empty());
    service->startCapture(false);
    ASSERT_TRUE(test::waitUntil([&] { return !live.empty(); }));

    // One entry for each screen, both made with no overlay alive. Had the service built an overlay
    // after each grab, the second entry would be 1 and that picture could show the first overlay.
    EXPECT_EQ(grabbedWhileOverlays, (std::vector<int>{0, 0}));
    ASSERT_EQ(live.size(), 2u);
    for (FakeOverlay* overlay : live) {
        EXPECT_EQ(overlay->presented, 1);
        EXPECT_EQ(overlay->frozenScreen, picture.value(primary));
    }
    EXPECT_EQ(service->state(), ScreenCaptureService::State::selecting);
    EXPECT_EQ(service->overlayCount(), 2);

    // A second press during the selection shows nothing more.
    start(*service, false);
    EXPECT_EQ(live.size(), 2u);
    EXPECT_EQ(grabbedWhileOverlays.size(), 2u);
}

TEST_F(ScreenCaptureServiceTest, TheFirstReportClosesEveryOverlayAndLaterOnesAreIgnored)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    screens = {primary, primary};
    auto service = makeService();
    start(*service, true);
    ASSERT_EQ(live.size(), 2u);
    // Both pointers are taken before the first report and used after it, which works because the
    // overlays live on until the event loop turns.
    FakeOverlay* first = live[0];
    FakeOverlay* second = live[1];

    second->report(QRectF(40, 30, 60, 20));
    EXPECT_EQ(service->state(), ScreenCaptureService::State::closing);
    // If this later, empty report counted, it would cancel the capture that the second overlay has
    // just delivered.
    first->report(QRectF()); // the other screen's overlay also reports (leaving the application)
    second->report(QRectF(0, 0, 200, 200));
    EXPECT_EQ(live.size(), 2u); // closed on the next turn, outside the overlay's own handler
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == ScreenCaptureService::State::idle; }));
    EXPECT_TRUE(live.empty());
    // One write of 60 x 20 shows that the first rectangle won; the 200 x 200 one left no trace.
    ASSERT_EQ(board.writes().size(), 1u);
    EXPECT_EQ(pngOnBoard().size(), QSize(60, 20));
}

TEST_F(ScreenCaptureServiceTest, SmallSelectionsAndTheEmptyReportCaptureNothing)
{
    // The same service serves all the rectangles, so each refused selection also has to leave it
    // ready for the next.
    auto service = makeService();
    for (const QRectF& rect : {QRectF(10, 10, 5, 100), QRectF(10, 10, 100, 5), QRectF(10, 10, 3, 3),
                               QRectF(50, 60, 0, 0), QRectF()}) {
        SCOPED_TRACE(rect.width());
        start(*service, false);
        ASSERT_EQ(live.size(), 1u);
        select(*service, rect);
        EXPECT_TRUE(live.empty());
    }
    // The condition never holds, so this simply lets three capture delays pass. A capture started
    // by mistake would have had time to write or print something.
    test::waitUntil([] { return false; }, ScreenCaptureService::captureDelay * 3);
    EXPECT_TRUE(board.writes().empty());
    EXPECT_TRUE(log.printed().isEmpty());
    EXPECT_EQ(recognizer->calls, 0);
}

TEST_F(ScreenCaptureServiceTest, ImageOnlyWritesTheFramedPixelsWithoutAnalysis)
{
    // Text is on offer here, so an analysis run by mistake would show in the call count and put
    // text on the clipboard.
    recognizer->text = QStringLiteral("never asked");
    auto service = makeService();
    start(*service, true);
    select(*service, QRectF(40, 30, 6, 6)); // 6 x 6 is enough

    ASSERT_EQ(board.writes().size(), 1u);
    ASSERT_EQ(board.writes()[0].size(), 1);
    EXPECT_EQ(board.writes()[0][0].type, QStringLiteral("image/png"));
    const QImage png = pngOnBoard();
    EXPECT_EQ(png.size(), QSize(6, 6));
    // The selection starts exactly at the block's corner, so a cut one pixel too far left or up
    // would show grey here.
    EXPECT_EQ(png.pixelColor(0, 0), QColor(220, 20, 30));
    EXPECT_EQ(png.pixelColor(5, 5), QColor(220, 20, 30));
    EXPECT_EQ(recognizer->calls, 0);
    EXPECT_EQ(log.printed(), QStringList{QStringLiteral("ScreenCapture: Successfully wrote IMAGE (forced) to the clipboard.")});
}

TEST_F(ScreenCaptureServiceTest, AScreenAtTwiceThePixelsGivesTwiceThePixels)
{
    picture[QGuiApplication::primaryScreen()] = screenPicture(2);
    auto service = makeService();
    start(*service, true);
    // In pixels the cut starts at (60, 50) and the block at (80, 60), so red begins at (20, 10) of
    // the result. The block is 120 x 40 pixels, so its last red pixel is (139, 49), and the checks
    // sit on both sides of those edges.
    select(*service, QRectF(30, 25, 80, 30)); // 10 units of grey round the block on each side

    const QImage png = pngOnBoard();
    ASSERT_EQ(png.size(), QSize(160, 60));
    EXPECT_EQ(png.pixelColor(19, 30), QColor(128, 128, 128));
    EXPECT_EQ(png.pixelColor(20, 10), QColor(220, 20, 30));
    EXPECT_EQ(png.pixelColor(139, 49), QColor(220, 20, 30));
    EXPECT_EQ(png.pixelColor(140, 49), QColor(128, 128, 128));
    EXPECT_EQ(png.pixelColor(100, 9), QColor(128, 128, 128));
}

TEST_F(ScreenCaptureServiceTest, TheOtherShortcutDuringTheSelectionSwitchesItsMode)
{
    recognizer->text = QStringLiteral("Quarterly report");
    auto service = makeService();
    start(*service, false);
    // The overlays are already up, so this press opens no new ones and only changes what will be
    // done with the selection.
    start(*service, true);
    EXPECT_TRUE(service->isImageOnlyCapture());
    EXPECT_EQ(live.size(), 1u);
    select(*service, QRectF(40, 30, 60, 20));
    EXPECT_EQ(recognizer->calls, 0);
    EXPECT_EQ(pngOnBoard().size(), QSize(60, 20));
}

TEST_F(ScreenCaptureServiceTest, TheAnalysisDecidesWhatIsWritten)
{
    struct Case {
        std::optional<QString> recognised;
        QList<PasteboardRepresentation> written; // empty: a PNG
        QString printed;
    };
    // A lone address is written as a link and as plain text, the link form ending in CR LF as a
    // URI list does. An address among other words stays text, and a single letter is too little to
    // count as text, so the picture is written.
    const std::vector<Case> cases = {
        {QStringLiteral("Quarterly report"),
         {{QStringLiteral("text/plain"), "Quarterly report"}},
         QStringLiteral("ScreenCapture: Successfully wrote TEXT to the clipboard.")},
        {QStringLiteral("https://example.com/docs?id=4"),
         {{QStringLiteral("text/uri-list"), "https://example.com/docs?id=4\r\n"},
          {QStringLiteral("text/plain"), "https://example.com/docs?id=4"}},
         QStringLiteral("ScreenCapture: Successfully wrote URL to the clipboard.")},
        {QStringLiteral("www.example.org and more words"),
         {{QStringLiteral("text/plain"), "www.example.org and more words"}},
         QStringLiteral("ScreenCapture: Successfully wrote TEXT to the clipboard.")},
        {QStringLiteral("x"), {}, QStringLiteral("ScreenCapture: Successfully wrote IMAGE to the clipboard.")},
        {std::nullopt, {}, QStringLiteral("ScreenCapture: Successfully wrote IMAGE to the clipboard.")},
    };
    auto service = makeService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed.toStdString());
        recognizer->text = c.recognised;
        // Both records are emptied for each case, so index 0 below is this capture's write and the
        // printed list holds one line.
        board.clearRecords();
        log.clear();
        start(*service, false);
        select(*service, QRectF(40, 30, 60, 20));
        ASSERT_EQ(board.writes().size(), 1u);
        if (c.written.isEmpty()) {
            ASSERT_EQ(board.writes()[0].size(), 1);
            EXPECT_EQ(pngOnBoard().size(), QSize(60, 20));
            // The selection is exactly the block, so its middle has to be red.
            EXPECT_EQ(pngOnBoard().pixelColor(30, 10), QColor(220, 20, 30));
        } else {
            EXPECT_EQ(board.writes()[0], c.written);
        }
        EXPECT_EQ(log.printed(), QStringList{c.printed});
        // The size is written under this lock by the recogniser. It has to be the selection's, not
        // the whole screen's.
        QMutexLocker locker(&recognizer->mutex);
        EXPECT_EQ(recognizer->lastSize, QSize(60, 20));
    }
}

TEST_F(ScreenCaptureServiceTest, GoesThroughItsStatesAndLeavesTheWriteUnbracketed)
{
    recognizer->text = QStringLiteral("Quarterly report");
    auto service = makeService();
    std::vector<ScreenCaptureService::State> states;
    // Connected before the first press, or the change to selecting would be missed.
    QObject::connect(service.get(), &ScreenCaptureService::stateChanged,
                     [&](ScreenCaptureService::State state) { states.push_back(state); });
    int bracket = 0;
    QObject context;
    for (const QString& name : {Notifications::willWriteToPasteboard, Notifications::didWriteToPasteboard})
        NotificationCenter::defaultCenter().addObserver(name, &context, [&](const Notification&) { ++bracket; });

    start(*service, false);
    select(*service, QRectF(40, 30, 60, 20));
    using S = ScreenCaptureService::State;
    EXPECT_EQ(states, (std::vector<S>{S::selecting, S::closing, S::grabbing, S::analysing, S::writing, S::idle}));
    EXPECT_EQ(board.string(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(bracket, 0); // the monitor records it as a copy
}

TEST_F(ScreenCaptureServiceTest, ANewSelectionMayStartWhileTheLastIsStillBeingCut)
{
    auto service = makeService();
    start(*service, true);
    live[0]->report(QRectF(40, 30, 60, 20));
    // By this state the first selection's overlays are closed and its cut is still to come, which
    // is the moment a new selection has to be possible.
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == ScreenCaptureService::State::grabbing; }));
    start(*service, true);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(service->state(), ScreenCaptureService::State::selecting);
    live[0]->report(QRectF(0, 0, 20, 10));
    // Idle comes only when both captures are done, and the writes keep the order of the
    // selections.
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == ScreenCaptureService::State::idle; }));
    ASSERT_EQ(board.writes().size(), 2u);
    EXPECT_EQ(QImage::fromData(board.writes()[0][0].data).size(), QSize(60, 20));
    EXPECT_EQ(QImage::fromData(board.writes()[1][0].data).size(), QSize(20, 10));
}

TEST_F(ScreenCaptureServiceTest, FailuresAreToldAndNeverReportedAsSuccess)
{
    auto service = makeService();

    // The screen could not be read.
    picture.clear();
    // An unreadable screen still gets its overlay; the failure is told only after the selection
    // has been made.
    start(*service, true);
    select(*service, QRectF(40, 30, 60, 20));
    EXPECT_EQ(log.printed(), QStringList{QStringLiteral("Failed to capture screen image.")});
    EXPECT_TRUE(board.writes().empty());

    // The clipboard could not be taken.
    picture[QGuiApplication::primaryScreen()] = screenPicture();
    // The picture is back before this point, so the only thing that can fail now is the write.
    // Both modes are tried, since each has its own message.
    board.setFailsWrites(true);
    log.clear();
    start(*service, true);
    select(*service, QRectF(40, 30, 60, 20));
    recognizer->text = QStringLiteral("Quarterly report");
    start(*service, false);
    select(*service, QRectF(40, 30, 60, 20));
    EXPECT_EQ(log.printed(), (QStringList{QStringLiteral("ScreenCapture: Failed to write IMAGE (forced) to the clipboard."),
                                          QStringLiteral("ScreenCapture: Failed to write TEXT to the clipboard.")}));
}

TEST_F(ScreenCaptureServiceTest, NothingIsShownWithoutAnOverlayFactory)
{
    ScreenCaptureEnvironment env = environment();
    // Without a factory the service has to fall back to idle rather than stay in selecting, or a
    // later press would have no effect. The second half installs a factory on the same service and
    // presses again.
    env.makeOverlay = nullptr;
    ScreenCaptureService service(env, ContentDetectionService(TextRecognitionService(recognizer)));
    start(service, false);
    EXPECT_EQ(service.state(), ScreenCaptureService::State::idle);
    EXPECT_EQ(log.logged(), QStringList{QStringLiteral("[ScreenCapture] No selection overlay is installed.")});
    service.setOverlayFactory(environment().makeOverlay);
    start(service, false);
    EXPECT_EQ(live.size(), 1u);
}

} // namespace
