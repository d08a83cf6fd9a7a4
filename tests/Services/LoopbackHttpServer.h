#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

namespace pastrelo::test {

// A scripted HTTP/1.1 server on 127.0.0.1 (plain, or TLS with a given configuration).
// Each path answers with raw bytes written as they stand; unknown paths get a 404.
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

    bool listen();
    void close();
    QString url(const QString& path) const; // http(s)://127.0.0.1:<port><path>

    void setResponse(const QByteArray& path, QByteArray raw, Ending ending = Ending::close);
    int hits(const QByteArray& path) const { return m_hits.value(path); }
    int totalHits() const;

    // A complete answer with a Content-Length.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body);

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
    QHash<QByteArray, int> m_hits;
};

} // namespace pastrelo::test
