#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace pastrelo {

// A clock and delayed calls on the main thread, so that sequences of delays can run on a
// virtual clock in tests. Main thread only.
class Scheduler {
public:
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Monotonic time; only differences mean anything.
    virtual std::chrono::milliseconds now() const = 0;
    // Runs the work once, `delay` from now, unless the context object is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, Work work) = 0;

    // Qt timers (precise) and the system's monotonic clock.
    static Scheduler& system();
};

} // namespace pastrelo
