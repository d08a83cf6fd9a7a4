// The stored settings record: whatever decodes must encode again and decode to the same record.
#include "FuzzSupport.h"

#include "Models/AppSettings.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<AppSettings> settings = AppSettings::decode(fuzz::bytes(data, size));
    if (!settings)
        return 0;
    const std::optional<QByteArray> encoded = settings->encode();
    FUZZ_CHECK(encoded.has_value());
    const std::optional<AppSettings> again = AppSettings::decode(*encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *settings);
    // Sizes the panel can be given.
    const QSize size2 = settings->effectiveWindowSize();
    FUZZ_CHECK(size2.width() >= 0 && size2.height() >= 0);
    return 0;
}
