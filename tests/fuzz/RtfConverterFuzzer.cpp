// RTF from other programs' clipboards, converted to the item's plain text.
#include "FuzzSupport.h"

#include "Core/Clipboard/RtfConverter.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<QString> text = RtfConverter::plainText(fuzz::bytes(data, size));
    if (!text)
        return 0;
    const qsizetype length = text->size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text->at(i);
        // Never a control character other than tab and line feed, never a lone surrogate.
        FUZZ_CHECK(c.unicode() >= 0x20 || c == u'\t' || c == u'\n');
        if (c.isHighSurrogate()) {
            FUZZ_CHECK(i + 1 < length && text->at(i + 1).isLowSurrogate());
            ++i;
        } else {
            FUZZ_CHECK(!c.isLowSurrogate());
        }
    }
    return 0;
}
