#include "FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pastrelo::FileManager {
namespace {

// A file manager started on demand by the bus can take a few seconds to answer.
constexpr int replyTimeoutMs = 10'000;

Outcome openFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) ? Outcome::openedFolder : Outcome::failed;
}

void finish(const Done& done, Outcome outcome)
{
    if (done)
        done(outcome);
}

} // namespace

void selectFile(const QString& path, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish(done, openFolder(path));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("ShowItems"));
    // The item as a file URI, and no start-up notification id.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    // Asynchronous: a slow or hung file manager never holds up the program.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, replyTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         finish(done, finished->isError() ? openFolder(path) : Outcome::shownByFileManager);
                     });
}

} // namespace pastrelo::FileManager
