#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <chrono>
#include <cstdint>
#include <functional>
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
        TooLarge,  // more than maxBytes (announced or delivered)
        Stalled,   // an incremental transfer began and then stopped, or took too long in all
        Malformed, // an answer of a shape the protocol does not allow (TARGETS that are not atoms,
                   // pieces of one transfer in different types)
        Abandoned, // the keep-waiting check said stop, or another read was still waiting
        Failed,    // no X connection, or the connection broke
    };
    struct Result {
        Status status = Status::Failed;
        QByteArray type;      // the name of the type the owner gave its answer
        std::uint8_t format = 0; // 8, 16 or 32 bits per item
        QByteArray data;
    };
    struct Timeouts {
        std::chrono::milliseconds answer{1000};        // from the request to the owner's first answer
        std::chrono::milliseconds transferStall{2000}; // between two pieces of an incremental transfer
        std::chrono::milliseconds transferTotal{30000}; // for a whole incremental transfer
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
    qsizetype maxBytes() const { return m_maxBytes; }

    // On the main thread of an application: let its events (hot keys, timers, redraws) be
    // handled while an answer is awaited, so a slow or hostile owner never freezes the program.
    // A read asked for from inside those events finds the reader busy (Abandoned).
    void setEventsFlowWhileWaiting(bool flow) { m_eventsFlow = flow; }
    // Asked while waiting; false ends the read at once with Abandoned (say, a newer copy came).
    void setKeepWaiting(std::function<bool()> keepWaiting) { m_keepWaiting = std::move(keepWaiting); }

private:
    struct State;
    bool connect();
    void disconnect();
    Result readNow(const QByteArray& target);

    QByteArray m_displayName;
    Timeouts m_timeouts;
    qsizetype m_maxBytes = qsizetype(256) << 20;
    bool m_eventsFlow = false;
    bool m_reading = false;
    std::function<bool()> m_keepWaiting;
    std::unique_ptr<State> m_state;
};

} // namespace pastrelo
