#include "StartupTimeline.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <ctime>
#include <utility>
#include <vector>

namespace pastrelo::StartupTimeline {
namespace {

QMutex g_lock;

std::vector<std::pair<const char*, double>>& entries()
{
    static std::vector<std::pair<const char*, double>> list;
    return list;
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
    const QMutexLocker lock(&g_lock);
    entries().emplace_back(step, monotonicMs());
}

QJsonArray steps()
{
    const QMutexLocker lock(&g_lock);
    QJsonArray list;
    for (const auto& [step, ms] : entries())
        list.append(QJsonObject{{QStringLiteral("step"), QString::fromLatin1(step)}, {QStringLiteral("ms"), ms}});
    return list;
}

} // namespace pastrelo::StartupTimeline
