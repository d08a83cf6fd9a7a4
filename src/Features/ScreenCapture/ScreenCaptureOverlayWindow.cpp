#include "ScreenCaptureOverlayWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QScreen>

namespace pastrelo {
namespace {

const QString kFrozenProvider = QStringLiteral("frozenscreen");

// Hands the frozen picture to the view's Image.
class FrozenScreenProvider final : public QQuickImageProvider {
public:
    explicit FrozenScreenProvider(QImage image)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_image(std::move(image))
    {
    }

    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        if (size)
            *size = m_image.size();
        return m_image;
    }

private:
    const QImage m_image;
};

} // namespace

ScreenCaptureOverlayWindow::ScreenCaptureOverlayWindow(QScreen* screen, const QImage& frozenScreen,
                                                       SelectionHandler onSelectionComplete)
    : m_onSelectionComplete(std::move(onSelectionComplete))
    , m_model(new ScreenCaptureOverlayModel(this))
{
    // Unmanaged by the window manager: nothing is placed above it, and it covers panels too.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    setColor(Qt::black);
    setCursor(Qt::CrossCursor);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setTitle(QStringLiteral("Pastrelo Screen Capture"));

    const bool hasPicture = !frozenScreen.isNull();
    if (hasPicture)
        engine()->addImageProvider(kFrozenProvider, new FrozenScreenProvider(frozenScreen));
    setInitialProperties({
        {QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(m_model))},
        {QStringLiteral("frozenScreenSource"),
         hasPicture ? QStringLiteral("image://%1/screen").arg(kFrozenProvider) : QString()},
    });
    setSource(QUrl(QStringLiteral("qrc:/Pastrelo/Features/ScreenCapture/ScreenCaptureOverlayView.qml")));

    connect(m_model, &ScreenCaptureOverlayModel::selectionComplete, this, [this](QRectF rect) {
        if (m_onSelectionComplete)
            m_onSelectionComplete(rect);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &ScreenCaptureOverlayWindow::applicationStateChanged);
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive())
            m_armed = true;
    });
}

ScreenCaptureOverlayWindow::~ScreenCaptureOverlayWindow() = default;

ScreenCaptureOverlayFactory ScreenCaptureOverlayWindow::factory()
{
    return [](QScreen* screen, const QImage& frozenScreen, SelectionHandler onSelectionComplete) {
        return std::unique_ptr<ScreenCaptureOverlay>(
            std::make_unique<ScreenCaptureOverlayWindow>(screen, frozenScreen, std::move(onSelectionComplete)));
    };
}

void ScreenCaptureOverlayWindow::present()
{
    show();
    raise();
    requestActivate();
}

void ScreenCaptureOverlayWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        m_model->cancel();
        return;
    }
    QQuickView::keyPressEvent(event);
}

void ScreenCaptureOverlayWindow::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        m_armed = true;
        return;
    }
    if (m_armed) {
        m_armed = false;
        m_model->cancel();
    }
}

} // namespace pastrelo
