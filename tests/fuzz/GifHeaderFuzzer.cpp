// Bytes offered as a GIF (a download, a clipboard owner): the loader's check, then the first
// frame and the size, decoded the way the program decodes them.
#include "FuzzSupport.h"

#include "Services/GifLoader.h"

#include <QBuffer>
#include <QImageReader>

using namespace pastrelo;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const bool accepted = GifLoader::isAcceptableGif(bytes, 25 * 1024 * 1024);
    FUZZ_CHECK(accepted == (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")));
    if (!accepted)
        return 0;
    // What the paste service offers beside the GIF.
    const QImage first = GifLoader::firstFrame(bytes);
    if (!first.isNull())
        FUZZ_CHECK(qint64(first.width()) * first.height() * 4 <= qint64(GifLoader::maxFrameMegabytes) << 20);
    // The size the cards read from the header.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    (void)QImageReader(&buffer, "gif").size();
    return 0;
}
