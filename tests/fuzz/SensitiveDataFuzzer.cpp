// The sensitive-data detector over any copied text: it must answer, quickly, and only from what
// lies inside its search window (plus the whole-text password rule).
#include "FuzzSupport.h"

#include "Core/Security/SensitiveDataDetector.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const bool sensitive = SensitiveDataDetector::containsSensitiveData(text);
    const bool password = SensitiveDataDetector::isLikelyPassword(text);
    const int first = SensitiveDataDetector::compiledPatterns().firstMatch(text);
    FUZZ_CHECK(sensitive == (password || first >= 0));
    if (text.isEmpty())
        FUZZ_CHECK(!sensitive);
    // A small window sees no more than the text cut to that window.
    const qsizetype window = static_cast<qsizetype>(size % 64);
    const int inWindow = SensitiveDataDetector::compiledPatterns().firstMatch(text, window);
    FUZZ_CHECK(inWindow == SensitiveDataDetector::compiledPatterns().firstMatch(text.left(window), window));
    return 0;
}
