#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace pastrelo {

// One running instance per user session. The first process takes a lock file and listens on a
// local socket, both in a private folder of $XDG_RUNTIME_DIR; a later process finds the lock
// held and hands its request ("reopen") to the running one over the socket instead of starting
// a second clipboard poller. Requests and answers are single short lines. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,     // this process holds the lock and answers requests
        secondary,   // another process holds the lock
        unavailable, // the lock could not be used at all; the process runs on its own
    };
    // Answers one request line (without its newline) with one line.
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    // The longest request, its newline not counted: what send() allows and serve() takes.
    static constexpr qsizetype maxLineLength = 256;

    // <runtime>/Pastrelo
    static QString defaultFolder();

    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Role start();
    Role role() const { return m_role; }
    QString socketPath() const;

    void setHandler(Handler handler);

    // From a secondary: sends one request to the running instance and waits for its answer;
    // none when it cannot be reached in time.
    std::optional<QByteArray> send(const QByteArray& request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

private:
    void listen();
    void serve(QLocalSocket* socket);

    QString m_folder;
    Role m_role = Role::unavailable;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};

} // namespace pastrelo
