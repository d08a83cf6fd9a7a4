#pragma once

#include <unicode/brkiter.h>

namespace pastrelo {

// This thread's iterator over user-perceived characters (root locale), or null when ICU has
// no break data; callers then count code points. Made once per thread: creating one costs
// far more than a short text's scan.
icu::BreakIterator* characterBreakIterator();

} // namespace pastrelo
