#pragma once

#include <QJsonArray>

namespace pastrelo::StartupTimeline {

// When each step of the program's start-up ended, on the monotonic clock (milliseconds, as
// QElapsedTimer::msecsSinceReference() counts them), so that a launcher timing the program from
// outside can place the steps on its own clock. A few entries per run; any thread.
void mark(const char* step);
// [{"step": name, "ms": monotonic milliseconds with a fraction}, ...] in order.
QJsonArray steps();

} // namespace pastrelo::StartupTimeline
