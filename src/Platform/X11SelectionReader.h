#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <chrono>
#include <cstdint>
#include <memory>

namespace pastrelo {

// Reads the CLIPBOARD selection of another X client over a connection of its own, with
// deadlines, so an owner that never answers costs a bounded wait instead of Qt's 5 s per
// request (15 s for one text read). Never used for our own content: Qt's connection answers
// requests on the main thread, which is the thread waiting here. Main thread only.
class X11SelectionReader {
public:
    enum class Status {
        Ok,        // the owner delivered the data
        Refused,   // the owner answered without data (target not supported)
        TimedOut,  // no answer, or a transfer that stalled, within the deadline
        NoOwner,   // nobody holds the clipboard
        TooLarge,  // more than maxBytes
        Failed,    // no X connection, or the connection broke
    };
    struct Result {
        Status status = Status::Failed;
        QByteArray type;  // the name of the type the owner gave its answer
        QByteArray data;
    };
    struct Timeouts {
        std::chrono::milliseconds answer{1000};        // from the request to the owner's first answer
        std::chrono::milliseconds transferStall{2000}; // between two pieces of an incremental transfer
    };

    // displayName as Xlib spells it; empty means $DISPLAY. Connects lazily.
    explicit X11SelectionReader(QByteArray displayName = {});
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    bool isAvailable();
    // The window that owns CLIPBOARD now (0 for none).
    std::uint32_t owner();
    // Asks the owner for one target and waits for the whole answer.
    Result read(const QByteArray& target);
    // The owner's TARGETS as atom names, in its order.
    Result targets(QList<QByteArray>* names);

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }
    Timeouts timeouts() const { return m_timeouts; }
    void setMaxBytes(qsizetype maxBytes) { m_maxBytes = maxBytes; }

private:
    struct State;
    bool connect();
    void disconnect();

    QByteArray m_displayName;
    Timeouts m_timeouts;
    qsizetype m_maxBytes = qsizetype(256) << 20;
    std::unique_ptr<State> m_state;
};

} // namespace pastrelo
