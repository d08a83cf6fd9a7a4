#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Repositories/SettingsRepository.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pastrelo"));
    QApplication::setOrganizationName(QStringLiteral("Pastrelo"));
    QApplication::setApplicationVersion(QStringLiteral(PASTRELO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandlers(app);
    // Settings are read fresh at each use; this first read also loads the user defaults file.
    [[maybe_unused]] const pastrelo::AppSettings settings = pastrelo::SettingsRepository::shared().load();

    pastrelo::SystemLog::print(QStringLiteral("Pastrelo %1: data in %2/Pastrelo, settings in %3/Pastrelo")
                                   .arg(QApplication::applicationVersion(), pastrelo::Paths::dataHome(),
                                        pastrelo::Paths::configHome()));

    // Capture pipeline; the application delegate takes it over.
    pastrelo::ClipboardStore store;
    try {
        pastrelo::DatabaseManager::shared().open();
        pastrelo::DatabaseMigration::migrate(pastrelo::DatabaseManager::shared().db());
    } catch (const std::exception& error) {
        pastrelo::SystemLog::log(QStringLiteral("[Database] CRITICAL ERROR: Failed to initialize database: %1")
                                     .arg(QString::fromUtf8(error.what())));
    }
    store.reloadFromDatabase();
    pastrelo::SystemLog::log(QStringLiteral("[Database] Loaded %1 items").arg(store.count()));
    pastrelo::ClipboardMonitor monitor(store);
    monitor.start();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &monitor, &pastrelo::ClipboardMonitor::stop);
    return app.exec();
}
