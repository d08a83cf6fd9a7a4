#include "SingleInstance.h"

#include "Paths.h"
#include "SystemLog.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

namespace pastrelo {
namespace {

constexpr int kRequestDeadlineMs = 2000;

} // namespace

QString SingleInstance::defaultFolder()
{
    return Paths::runtimeDir() + QStringLiteral("/Pastrelo");
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.socket");
}

void SingleInstance::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

SingleInstance::Role SingleInstance::start()
{
    if (m_role == Role::primary)
        return m_role;
    if (!Paths::ensurePrivateDir(m_folder)) {
        SystemLog::log(QStringLiteral("[SingleInstance] Cannot use %1; running without the instance lock").arg(m_folder));
        return m_role = Role::unavailable;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    // The lock lives as long as the process; a lock left by a process that died is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_lock.reset();
        if (error == QLockFile::LockFailedError)
            return m_role = Role::secondary;
        SystemLog::log(QStringLiteral("[SingleInstance] Cannot take the instance lock (%1); running without it")
                           .arg(int(error)));
        return m_role = Role::unavailable;
    }
    Paths::makePrivateFile(m_folder + QStringLiteral("/instance.lock"));
    m_role = Role::primary;
    listen();
    return m_role;
}

void SingleInstance::listen()
{
    // Holding the lock means any socket file there is left over from an earlier run.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        SystemLog::log(QStringLiteral("[SingleInstance] Cannot listen on %1: %2").arg(socketPath(), m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket)
{
    socket->setParent(this);
    // A client that never finishes its line is dropped.
    QTimer::singleShot(kRequestDeadlineMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxLineLength)
                socket->abort();
            return;
        }
        // The line and its newline; readLine() keeps one byte of its size for a terminator.
        QByteArray request = socket->readLine(maxLineLength + 2);
        if (!request.endsWith('\n')) {
            socket->abort();
            return;
        }
        request.chop(1);
        disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        QByteArray answer = m_handler ? m_handler(request) : QByteArray();
        answer.replace('\n', ' ');
        socket->write(answer + '\n');
        socket->disconnectFromServer(); // after the answer has been written
    });
}

std::optional<QByteArray> SingleInstance::send(const QByteArray& request, std::chrono::milliseconds timeout) const
{
    if (request.contains('\n') || request.size() > maxLineLength)
        return std::nullopt;
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The running instance may be between taking its lock and listening: try again briefly.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(50);
    }
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return std::nullopt;
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (deadline.hasExpired())
            return std::nullopt;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
        answer += socket.read(1 << 20);
        if (answer.size() > (1 << 20))
            return std::nullopt;
    }
    answer.chop(1);
    return answer;
}

} // namespace pastrelo
