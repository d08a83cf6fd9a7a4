#include "StartupTimeline.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace pastrelo::StartupTimeline {
namespace {

QMutex g_lock;

struct Entry {
    const char* step;
    double ms;
    long anonymousKiB;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// Resident minus file-backed and shared pages, from /proc/self/statm: what the process itself
// allocated. Read only for a measuring run (the benchmark's).
long anonymousKiB()
{
    static const bool measuring = std::getenv("PASTRELO_TEST_INTROSPECT") != nullptr;
    if (!measuring)
        return -1;
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128] = {};
    const ssize_t length = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    long size = 0, resident = 0, shared = 0;
    if (length <= 0 || std::sscanf(text, "%ld %ld %ld", &size, &resident, &shared) != 3)
        return -1;
    return (resident - shared) * (::sysconf(_SC_PAGESIZE) / 1024);
}

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

void mark(const char* step)
{
    const double ms = monotonicMs();
    const long anonymous = anonymousKiB();
    const QMutexLocker lock(&g_lock);
    entries().push_back({step, ms, anonymous});
}

QJsonArray steps()
{
    const QMutexLocker lock(&g_lock);
    QJsonArray list;
    for (const Entry& entry : entries())
        list.append(QJsonObject{{QStringLiteral("step"), QString::fromLatin1(entry.step)},
                                {QStringLiteral("ms"), entry.ms},
                                {QStringLiteral("anonymousKiB"), double(entry.anonymousKiB)}});
    return list;
}

} // namespace pastrelo::StartupTimeline
