#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace pastrelo::test {

// A one-response HTTP/1.1 server on 127.0.0.1 for feed tests: every request gets the same
// answer, and the connection is closed after it.
class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();

    void respond(int status, QByteArray body, QByteArray extraHeaders = {});
    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const;
    int requestCount() const { return m_requests; }
    QByteArray lastRequest() const { return m_lastRequest; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_extraHeaders;
    int m_requests = 0;
    QByteArray m_lastRequest;
};

} // namespace pastrelo::test
