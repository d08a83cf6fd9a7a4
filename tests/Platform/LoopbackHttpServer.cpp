#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpSocket>

namespace pastrelo::test {

LoopbackHttpServer::LoopbackHttpServer(std::optional<QSslConfiguration> tls)
    : m_tls(tls.has_value())
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    m_server->listen(QHostAddress::LocalHost, 0);
    // Reported only once a connection is ready to use (after the TLS handshake).
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                m_lastRequest = *buffer;
                buffer->clear();
                serve(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void LoopbackHttpServer::respond(int status, QByteArray body, QByteArray extraHeaders)
{
    m_status = status;
    m_body = std::move(body);
    m_extraHeaders = std::move(extraHeaders);
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(path);
    return url;
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    ++m_requests;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\n";
    response += "Content-Type: application/rss+xml\r\n";
    response += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    response += m_extraHeaders;
    response += "Connection: close\r\n\r\n";
    response += m_body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace pastrelo::test
