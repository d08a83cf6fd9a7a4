#include "AppDelegate.h"
#include "AppIntrospection.h"
#include "PasteWiring.h"
#include "StartupTimeline.h"

#include "Core/DesignSystem/SymbolImages.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/DisplayName.h"
#include "Platform/FontPreferences.h"
#include "Platform/GraphicsAcceleration.h"
#include "Platform/Paths.h"
#include "Platform/SingleInstance.h"
#include "Platform/SystemLog.h"
#include "Repositories/SettingsRepository.h"
#include "Services/PasteService.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop, which quits normally.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void installTerminationHandlers(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t readBytes = ::read(signalPipe[1], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Under test the system log goes to standard error, where the test reads it.
void logToStandardError(const QString& line)
{
    const QByteArray utf8 = QByteArrayLiteral("[syslog] ") + line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fflush(stderr);
}

// Before Qt starts: what it would otherwise set up on its own terms.
void prepareProcess()
{
    // With no session bus given (and none at the standard place), the D-Bus library starts one of
    // its own for Qt (dbus-launch), which is left running after we quit. No bus means no keyring.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Qt keeps its caches (QML, shaders) under ours and makes the folder with the default mode.
    pastrelo::Paths::ensurePrivateDir(pastrelo::Paths::cacheHome() + QStringLiteral("/Pastrelo"));
}

// The user's history is open in the program on another display (another X session of theirs):
// say so here, where the user looks, instead of opening a panel they cannot see.
void tellRunningElsewhere(const QString& display)
{
    const QString text = QStringLiteral("Pastrelo is already running on display %1. Your clipboard history can be "
                                        "open in one session at a time: quit Pastrelo there to use it here.")
                             .arg(display);
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Pastrelo is running elsewhere"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    pastrelo::StartupTimeline::mark("main");
    prepareProcess();
    // Before any text is laid out: emoji in colour.
    pastrelo::FontPreferences::install();
    QApplication app(argc, argv);
    // Painting the icons at start fills on several pooled threads at once; a program that runs
    // all day need not keep them idle for the default half minute.
    QThreadPool::globalInstance()->setExpiryTimeout(3000);
    QApplication::setApplicationName(QStringLiteral("Pastrelo"));
    QApplication::setOrganizationName(QStringLiteral("Pastrelo"));
    QApplication::setApplicationVersion(QStringLiteral(PASTRELO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed desktop entry and its icon, for task bars and window switchers.
    QApplication::setDesktopFileName(QStringLiteral("pastrelo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Pastrelo/artwork/AppIcon.svg")));
    // Registering a font tells every window to lay its text out anew and empties the font
    // cache: done once here, before there is any window, instead of when the first symbol binds.
    [[maybe_unused]] const QString iconFamily = pastrelo::SymbolImages::iconFontFamily();
    pastrelo::StartupTimeline::mark("application");
    const bool testRequests = pastrelo::AppIntrospection::testRequestsEnabled();
    if (testRequests)
        pastrelo::SystemLog::setLogSink(&logToStandardError);

    // One instance per session: a second launch asks the running one to reopen and leaves,
    // so two processes never poll the clipboard or write the history together.
    pastrelo::SingleInstance instance;
    if (instance.start() == pastrelo::SingleInstance::Role::secondary) {
        const std::optional<QByteArray> answer =
            instance.send(QByteArrayLiteral("reopen ") + pastrelo::DisplayName::currentSession().toUtf8());
        if (!answer) {
            std::fputs("Pastrelo is already running but does not answer.\n", stderr);
            return 1;
        }
        if (answer->startsWith("elsewhere ")) {
            tellRunningElsewhere(QString::fromUtf8(answer->mid(10)));
            return 1;
        }
        return 0;
    }
    installTerminationHandlers(app);
    pastrelo::StartupTimeline::mark("singleInstance");

    // Before the first window: with no graphics card behind the display, Qt Quick's own software
    // renderer draws the same views at a fraction of the cost of OpenGL's software rasteriser.
    if (pastrelo::GraphicsAcceleration::prefersSoftwareRenderer(pastrelo::GraphicsAcceleration::readDisplayFacts()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Settings are read fresh at each use; this first read also loads the user defaults file.
    [[maybe_unused]] const pastrelo::AppSettings settings = pastrelo::SettingsRepository::shared().load();
    pastrelo::SystemLog::print(QStringLiteral("Pastrelo %1: data in %2/Pastrelo, settings in %3/Pastrelo")
                                   .arg(QApplication::applicationVersion(), pastrelo::Paths::dataHome(),
                                        pastrelo::Paths::configHome()));

    // Images the history holds may be as large as capture accepts; the views decode them too.
    pastrelo::FileStorage::applyImageAllocationLimit();
    pastrelo::AppDelegate delegate(pastrelo::AppDelegate::systemServices());
    pastrelo::connectPasteServiceToDelegate(pastrelo::PasteService::shared());
    pastrelo::StartupTimeline::mark("delegate");
    instance.setHandler([&delegate, testRequests](const QByteArray& request) {
        return pastrelo::AppIntrospection::handle(delegate, request, testRequests);
    });
    // SIGTERM, SIGINT and "Quit Pastrelo" all end the event loop; the delegate's shutdown
    // runs on the way out.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &pastrelo::AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &pastrelo::AppDelegate::applicationDidFinishLaunching);

    const int status = app.exec();
    if (testRequests) {
        const QJsonObject record{{QStringLiteral("terminationSteps"),
                                  QJsonArray::fromStringList(delegate.terminationSteps())}};
        pastrelo::SystemLog::print(QStringLiteral("[introspect] terminated ")
                                   + QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    }
    return status;
}
