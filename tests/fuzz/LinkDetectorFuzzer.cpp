// Links found in copied text: in order, inside the text, never overlapping, always web or mail links.
#include "FuzzSupport.h"

#include "Platform/LinkDetector.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::vector<LinkMatch> matches = LinkDetector::links(text);
    qsizetype end = 0;
    for (const LinkMatch& match : matches) {
        FUZZ_CHECK(match.position >= end);
        FUZZ_CHECK(match.length > 0);
        FUZZ_CHECK(match.position + match.length <= text.size());
        end = match.position + match.length;
        FUZZ_CHECK(match.url.isValid());
        const QString scheme = match.url.scheme();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https")
                   || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
    }
    return 0;
}
