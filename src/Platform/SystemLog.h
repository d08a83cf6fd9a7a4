#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pastrelo {

// Two outputs of the program: the system log (syslog/journald) for start-up, login-item and
// authentication messages, and standard output for the small services' printed lines.
// Both go through replaceable sinks so tests can read what was written.
class SystemLog {
public:
    using Sink = std::function<void(const QString&)>;

    static void log(const QString& line);    // system log
    static void print(const QString& line);  // standard output

    // Replace the sinks; an empty function restores the default. Returns the previous sink.
    static Sink setLogSink(Sink sink);
    static Sink setPrintSink(Sink sink);
};

// Collects both outputs while in scope (tests).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    QStringList logged() const;
    QStringList printed() const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> m_state;
    SystemLog::Sink m_previousLog;
    SystemLog::Sink m_previousPrint;
};

} // namespace pastrelo
