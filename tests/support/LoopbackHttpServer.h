#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace pastrelo::test {

// A scripted HTTP/1.1 server on 127.0.0.1 (plain, or TLS with a given configuration), listening
// from construction. A path set with setResponse() answers with its raw bytes as they stand;
// every other path gets the answer given to respond(), or a 404 when there is none.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        close, // write the answer, then close the connection
        stall, // write the answer and keep the connection open without a word more
    };

    LoopbackHttpServer();
    explicit LoopbackHttpServer(const QSslConfiguration& tls);
    ~LoopbackHttpServer() override;

    bool listen(); // true when listening (it already is, unless close() was called)
    void close();
    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const; // http(s)://127.0.0.1:<port><path>

    void setResponse(const QByteArray& path, QByteArray raw, Ending ending = Ending::close);
    // The answer for every path without one of its own.
    void respond(int status, const QByteArray& body, const QByteArray& extraHeaders = {},
                 const QByteArray& contentType = "application/rss+xml");

    int hits(const QByteArray& path) const { return m_hits.value(path); }
    int totalHits() const;
    int requestCount() const { return totalHits(); }
    QByteArray lastRequest() const { return m_lastRequest; }

    // A complete answer with a Content-Length.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body,
                               const QByteArray& extraHeaders = {});

private:
    struct Route {
        QByteArray raw;
        Ending ending;
    };
    void accept();
    void serve(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, Route> m_routes;
    std::optional<QByteArray> m_fallback;
    QHash<QByteArray, int> m_hits;
    QByteArray m_lastRequest;
};

// A throw-away self-signed certificate for 127.0.0.1, made with openssl, and a server
// configuration that presents it. None when openssl cannot make one.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslConfiguration serverConfiguration;
};
std::optional<LoopbackCertificate> makeLoopbackCertificate();

} // namespace pastrelo::test
