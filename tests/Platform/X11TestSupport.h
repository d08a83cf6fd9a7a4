#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pastrelo::test {

// A child process whose standard output is collected line by line while the caller's event
// loop turns (it may be asking us for clipboard data). Stopped, by its own pid, when destroyed.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments, const QByteArray& input = {},
               bool closeInput = true);
    // Waits for a line that starts with the prefix; returns it (empty when none came).
    QByteArray waitForLine(const QByteArray& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QList<QByteArray> lines();
    qint64 pid() const;
    bool isRunning() const;
    void stop();

private:
    void collect();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
};

// The helper executable built with these tests.
QString platformTestHelper();

} // namespace pastrelo::test
