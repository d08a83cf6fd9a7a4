// Update feeds as a server may send them, and the version order used to compare their entries.
#include "FuzzSupport.h"

#include "Platform/UpdateChecker.h"

using namespace pastrelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    if (const std::optional<UpdateFeedEntry> entry = UpdateChecker::newestEntry(bytes)) {
        FUZZ_CHECK(entry->link.isValid() && !entry->link.host().isEmpty());
        FUZZ_CHECK(entry->link.scheme() == QLatin1String("https") || entry->link.scheme() == QLatin1String("http"));
        FUZZ_CHECK(UpdateChecker::compareVersions(entry->version, entry->version) == std::optional<int>(0));
    }

    // Two versions split at the first line break: the order must be antisymmetric and reflexive.
    const qsizetype cut = bytes.indexOf('\n');
    const QString a = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString b = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    const std::optional<int> ab = UpdateChecker::compareVersions(a, b);
    const std::optional<int> ba = UpdateChecker::compareVersions(b, a);
    FUZZ_CHECK(ab.has_value() == ba.has_value());
    if (ab) {
        FUZZ_CHECK((*ab > 0) == (*ba < 0));
        FUZZ_CHECK((*ab == 0) == (*ba == 0));
        FUZZ_CHECK(UpdateChecker::compareVersions(a, a) == std::optional<int>(0));
    }
    return 0;
}
