#include "Scheduler.h"

#include <QTimer>

namespace pastrelo {
namespace {

class SystemScheduler final : public Scheduler {
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }

    void after(std::chrono::milliseconds delay, QObject* context, Work work) override
    {
        // Coarse timers may fire 5% late: the 30 ms between key-down and key-up would wander.
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
    }
};

} // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler instance;
    return instance;
}

} // namespace pastrelo
