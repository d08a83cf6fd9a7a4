#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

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

// Where a test keeps a file for people to look at after the run (screenshots): the build's
// artifacts folder, created when missing.
QString artifactPath(const QString& fileName);

} // namespace pastrelo::test
