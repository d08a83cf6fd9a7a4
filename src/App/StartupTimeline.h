#pragma once

#include <QJsonArray>

namespace pastrelo::StartupTimeline {

// When each step of the program's start-up ended, on the monotonic clock (milliseconds, as
// QElapsedTimer::msecsSinceReference() counts them), so that a launcher timing the program from
// outside can place the steps on its own clock, and the process's resident anonymous memory at
// that moment when test requests are enabled. A few entries per run; any thread.
void mark(const char* step);
// [{"step": name, "ms": monotonic milliseconds with a fraction, "anonymousKiB": n}, ...] in
// order; without test requests anonymousKiB is -1.
QJsonArray steps();

} // namespace pastrelo::StartupTimeline
