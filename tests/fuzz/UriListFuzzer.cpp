// text/uri-list bodies from file managers and any other owner: only this machine's files come out.
#include "FuzzSupport.h"

#include "Platform/Pasteboard.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QUrl> urls = Pasteboard::parseFileUriList(fuzz::bytes(data, size));
    for (const QUrl& url : urls) {
        FUZZ_CHECK(url.isValid());
        FUZZ_CHECK(url.isLocalFile());
        FUZZ_CHECK(url.host().isEmpty());
        FUZZ_CHECK(!url.toLocalFile().isEmpty());
        FUZZ_CHECK(url.toLocalFile().startsWith(QLatin1Char('/')));
    }
    return 0;
}
