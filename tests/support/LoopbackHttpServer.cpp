#include "LoopbackHttpServer.h"

#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace pastrelo::test {

LoopbackHttpServer::LoopbackHttpServer()
    : m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
    listen();
}

LoopbackHttpServer::LoopbackHttpServer(const QSslConfiguration& tls)
    : m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    // Reported only once a connection is ready to use (after the TLS handshake).
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::accept);
    listen();
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::listen()
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::close()
{
    m_server->close();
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

void LoopbackHttpServer::setResponse(const QByteArray& path, QByteArray raw, Ending ending)
{
    m_routes.insert(path, Route{std::move(raw), ending});
}

void LoopbackHttpServer::respond(int status, const QByteArray& body, const QByteArray& extraHeaders,
                                 const QByteArray& contentType)
{
    m_fallback = response(status, contentType, body, extraHeaders);
}

int LoopbackHttpServer::totalHits() const
{
    int total = 0;
    for (int count : m_hits)
        total += count;
    return total;
}

QByteArray LoopbackHttpServer::response(int status, const QByteArray& contentType, const QByteArray& body,
                                        const QByteArray& extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders
        + "Connection: close\r\n\r\n" + body;
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        const auto handle = [this, socket, buffer] {
            buffer->append(socket->readAll());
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
    m_lastRequest = request;
    const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = firstLine.value(1);
    m_hits[path] += 1;

    const auto route = m_routes.constFind(path);
    if (route != m_routes.constEnd()) {
        socket->write(route->raw);
        if (route->ending == Ending::close)
            socket->disconnectFromHost();
        return;
    }
    socket->write(m_fallback.value_or(response(404, "text/html", "<html><body>Not Found</body></html>")));
    socket->disconnectFromHost();
}

std::optional<LoopbackCertificate> makeLoopbackCertificate()
{
    const QString folder = makeTempDir(QStringLiteral("tls"));
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certPath = folder + QStringLiteral("/cert.pem");
    const int made = runProcess(QStringLiteral("openssl"),
                                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                 QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath},
                                nullptr, {}, std::chrono::seconds(30));
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (made != 0 || !keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    LoopbackCertificate result;
    result.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (result.certificate.isNull() || key.isNull())
        return std::nullopt;
    result.serverConfiguration = QSslConfiguration::defaultConfiguration();
    result.serverConfiguration.setLocalCertificate(result.certificate);
    result.serverConfiguration.setPrivateKey(key);
    return result;
}

} // namespace pastrelo::test
