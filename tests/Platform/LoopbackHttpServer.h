#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <memory>

namespace pastrelo::test {

// A one-response HTTP/1.1 server on 127.0.0.1 for feed tests: every request gets the same
// answer, and the connection is closed after it. With a TLS configuration it speaks HTTPS.
class LoopbackHttpServer : public QObject {
public:
    explicit LoopbackHttpServer(std::optional<QSslConfiguration> tls = std::nullopt);

    void respond(int status, QByteArray body, QByteArray extraHeaders = {});
    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const;
    int requestCount() const { return m_requests; }
    QByteArray lastRequest() const { return m_lastRequest; }

private:
    void serve(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_extraHeaders;
    int m_requests = 0;
    QByteArray m_lastRequest;
};

} // namespace pastrelo::test
