// Bytes offered as a GIF (a download, a clipboard owner): the loader's check, then the first
// frame and size the way the program decodes them.
#include "FuzzSupport.h"

#include "Services/GifLoader.h"

#include <QBuffer>
#include <QImage>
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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    const QSize declared = reader.size();
    const QImage first = reader.read();
    if (!first.isNull())
        FUZZ_CHECK(first.width() > 0 && first.height() > 0);
    (void)declared;
    // The paste service's first frame for programs that cannot play a GIF.
    const QImage still = QImage::fromData(bytes);
    (void)still;
    return 0;
}
