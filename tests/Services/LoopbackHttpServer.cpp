/*
 * Answers HTTP requests with bytes set beforehand for each path, so tests control even broken
 * replies exactly. Routes come from setResponse, listen() opens the port that url() then reports,
 * and accept() collects each connection's request until serve() can answer it. Everything is
 * driven by socket signals, so a test has to run the event loop for an answer to go out.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace pastrelo::test {

LoopbackHttpServer::LoopbackHttpServer()
    : m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
}

// QSslServer is a QTcpServer, so accept() and serve() work unchanged on encrypted connections.
LoopbackHttpServer::LoopbackHttpServer(const QSslConfiguration& tls)
    : m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so several servers can run at once.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::close()
{
    // Only stops new connections; sockets already accepted stay open.
    m_server->close();
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort())
        .arg(path);
}

void LoopbackHttpServer::setResponse(const QByteArray& path, QByteArray raw, Ending ending)
{
    m_routes.insert(path, Route{std::move(raw), ending});
}

int LoopbackHttpServer::totalHits() const
{
    int total = 0;
    for (int count : m_hits)
        total += count;
    return total;
}

QByteArray LoopbackHttpServer::response(int status, const QByteArray& contentType, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void LoopbackHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        const auto handle = [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A request may arrive in pieces, so nothing is answered before the blank line that
            // ends its head. The property keeps later data from causing a second answer.
            if (!buffer->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->setProperty("request", *buffer);
            serve(socket);
        };
        connect(socket, &QTcpSocket::readyRead, this, handle);
        // A TLS socket may have read the request while its handshake finished.
        if (socket->bytesAvailable() > 0)
            handle();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    const QByteArray request = socket->property("request").toByteArray();
    // "GET /a.gif HTTP/1.1" splits into three parts and the second is the path; value(1) is empty
    // if the line is malformed.
    const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = firstLine.value(1);
    // Counted before the lookup, so requests for unknown paths add to totalHits() too.
    m_hits[path] += 1;

    const auto route = m_routes.constFind(path);
    if (route == m_routes.constEnd()) {
        socket->write(response(404, "text/html", "<html><body>Not Found</body></html>"));
        socket->disconnectFromHost();
        return;
    }
    socket->write(route->raw);
    // Pending bytes are still written before the connection closes.
    if (route->ending == Ending::close)
        socket->disconnectFromHost();
}

} // namespace pastrelo::test
