// A clipboard owner for the end-to-end tests: offers several types at once, as real
// applications do (xclip offers one), and stays the owner until it is ended or loses the
// clipboard. Usage: clipboard_owner [--window] TYPE=FILE...
// Prints "ready" once it owns the clipboard.
#include "Platform/XcbSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// What the capture takes for the frontmost application: the window EWMH names active.
bool isNamedActive(const QWidget& window)
{
    using namespace pastrelo;
    xcb_connection_t* c = xcb::qtConnection();
    if (!c)
        return false;
    const auto active =
        xcb::cardinalProperty(c, xcb::rootWindow(c), xcb::internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active && *active == window.winId();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ClipboardOwner"));
    auto mime = std::make_unique<QMimeData>();
    bool window = false;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--window")) {
            window = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        QFile file(argument.mid(equals + 1));
        if (equals <= 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "clipboard_owner: bad argument\n");
            return 2;
        }
        mime->setData(argument.left(equals), file.readAll());
    }

    // A focused window makes this process the frontmost application.
    std::unique_ptr<QLabel> label;
    if (window) {
        label = std::make_unique<QLabel>(QStringLiteral("clipboard owner"));
        label->resize(200, 60);
        label->show();
        label->activateWindow();
    }

    // With a window, the copy is made once the window manager names it the active one, as a user
    // copies in the window they work in: made before, it is read while no window, or the one
    // before, is frontmost.
    QClipboard* clipboard = QApplication::clipboard();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &app, [&] {
        if (label && !isNamedActive(*label))
            return;
        if (mime)
            clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
        if (clipboard->ownsClipboard()) {
            ready.stop();
            std::printf("ready\n");
            std::fflush(stdout);
            // From now on, losing the clipboard ends the owner, as it does xclip.
            QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
                if (!clipboard->ownsClipboard())
                    QCoreApplication::quit();
            });
        }
    });
    ready.start(20);
    return app.exec();
}
