#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "Platform/UserNotice.h"

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pastrelo::test {

// The private root folder that the test main made for this process (removed at exit).
QString testRoot();

// A fresh empty folder under the test root.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));

// Runs the event loop until the predicate holds or the time-out passes; returns the predicate.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs a program with an argument list (never a shell); returns its exit code, -1 when it
// could not start or timed out. Standard output goes to *output when given.
int runProcess(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               const QByteArray& input = {}, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// POSIX permission bits of a path (e.g. 0700).
int modeOf(const QString& path);

// Writes `bytes` to `path`, making its folder, and gives the path back; a file that cannot be
// written fails the test.
QString writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes, or "<unreadable>" (which no test writes) when it cannot be read.
QByteArray readFile(const QString& path);

// Where a test keeps a file for people to look at after the run (screenshots): the build's
// artifacts folder, created when missing.
QString artifactPath(const QString& fileName);

// Counts the notices shown to the user while in scope (the seam UserNotice gives); notices
// waiting from before are not counted.
class ScopedNoticeCapture {
public:
    ScopedNoticeCapture();
    ~ScopedNoticeCapture();
    ScopedNoticeCapture(const ScopedNoticeCapture&) = delete;
    ScopedNoticeCapture& operator=(const ScopedNoticeCapture&) = delete;

    const QList<UserNotice::Notice>& notices() const { return *m_notices; }
    int count() const { return static_cast<int>(m_notices->size()); }

private:
    std::shared_ptr<QList<UserNotice::Notice>> m_notices = std::make_shared<QList<UserNotice::Notice>>();
    UserNotice::Presenter m_previous;
};

// While in scope no file of this process can grow past `bytes` (RLIMIT_FSIZE): writes beyond it
// fail with EFBIG, as on a disk without room, also for the test's root user.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
};

// An X server of the test's own (Xvfb) on a free display number, stopped by pid when it goes out
// of scope; `extraArguments` are given to Xvfb as well. display() is empty when it did not start.
class ExtraXServer {
public:
    explicit ExtraXServer(const QStringList& extraArguments = {});
    ~ExtraXServer();
    ExtraXServer(const ExtraXServer&) = delete;
    ExtraXServer& operator=(const ExtraXServer&) = delete;

    QString display() const { return m_display; }

private:
    QString m_display;
    std::unique_ptr<QProcess> m_process;
};

} // namespace pastrelo::test
