#include "PictureContent.h"

#include "FileStorage.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pastrelo::PictureContent {
namespace {

std::atomic<int> testMilliseconds{0};

bool looksLikeSvg(const QByteArray& bytes)
{
    // Text whose first element is <svg>, whatever comes before it (a declaration, comments, a
    // DTD): Qt's SVG reader would take it so.
    const qsizetype start = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype first = start;
    while (first < bytes.size() && std::strchr(" \t\r\n", bytes.at(first)) && bytes.at(first) != '\0')
        ++first;
    if (first >= bytes.size() || bytes.at(first) != '<')
        return false;
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const QStringView name = xml.qualifiedName();
            const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
            return name.mid(colon + 1) == QLatin1String("svg");
        }
    }
    return false;
}

// Hands the decoder its bytes, and nothing more once the time is up, so a decoder that reads as
// it goes stops soon after. Not a QBuffer: Qt's JPEG reader takes a QBuffer's bytes all at once.
// `piece` bounds each read for a reader that takes short reads (the JPEG one does; the PNG one
// does not).
// The time is the decoding thread's own processor time in user space: a machine busy with other
// work does not make a sound picture too slow, nor does the kernel's time faulting in the
// picture's memory, which the pixel bound already limits and which a slow or crowded machine
// can make several times longer.
class DeadlineDevice : public QIODevice {
public:
    DeadlineDevice(const QByteArray& bytes, qint64 milliseconds, qint64 piece)
        : m_bytes(bytes)
        , m_end(threadMilliseconds() + milliseconds)
        , m_piece(piece)
    {
    }

    static qint64 threadMilliseconds()
    {
        rusage usage = {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return qint64(usage.ru_utime.tv_sec) * 1000 + usage.ru_utime.tv_usec / 1000;
    }
    bool expired() const { return threadMilliseconds() > m_end; }
    bool timedOut() const { return m_timedOut; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 position) override
    {
        if (!QIODevice::seek(position))
            return false;
        m_offset = position;
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (expired()) {
            m_timedOut = true;
            return -1;
        }
        const qint64 count = std::max<qint64>(0, std::min({maxSize, m_piece, m_bytes.size() - m_offset}));
        std::memcpy(data, m_bytes.constData() + m_offset, static_cast<size_t>(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& m_bytes;
    qint64 m_end;
    qint64 m_piece;
    qint64 m_offset = 0;
    bool m_timedOut = false;
};

} // namespace

Format formatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return Format::jpeg;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return Format::gif;
    if (bytes.startsWith("BM") && bytes.size() >= 26)
        return Format::bmp;
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return Format::webp;
    if (bytes.startsWith(QByteArrayView("II*\0", 4)) || bytes.startsWith(QByteArrayView("MM\0*", 4)))
        return Format::tiff;
    if (looksLikeSvg(bytes))
        return Format::svg;
    return Format::none; // a compressed SVG among them: its text cannot be checked
}

QByteArray qtFormat(Format format)
{
    switch (format) {
    case Format::png:
        return "png";
    case Format::jpeg:
        return "jpeg";
    case Format::gif:
        return "gif";
    case Format::bmp:
        return "bmp";
    case Format::webp:
        return "webp";
    case Format::tiff:
        return "tiff";
    case Format::svg:
        return "svg";
    case Format::none:
        break;
    }
    return {};
}

int decodeMilliseconds()
{
    const int test = testMilliseconds.load();
    return test > 0 ? test : defaultDecodeMilliseconds;
}

void setDecodeMillisecondsForTesting(int milliseconds)
{
    testMilliseconds.store(milliseconds);
}

Decoded decode(const QByteArray& bytes, Format format, QSize svgSize, bool autoTransform)
{
    Decoded decoded;
    if (format == Format::none)
        return decoded;
    FileStorage::applyImageAllocationLimit();
    // A progressive JPEG's scans can be a few bytes each: a small piece lets it see the time often.
    const qint64 piece = format == Format::jpeg ? 256 : std::numeric_limits<qint64>::max();
    DeadlineDevice device(bytes, decodeMilliseconds(), piece);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device, qtFormat(format));
    // That decoder or none: no other is tried on the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(autoTransform);
    if (format == Format::svg) {
        if (!svgSize.isValid() || svgSize.isEmpty())
            return decoded;
        reader.setScaledSize(svgSize);
    }
    QImage image = reader.read();
    decoded.transformed = reader.transformation() != QImageIOHandler::TransformationNone;
    // A decoder cut off gives what it had, or nothing; neither is the picture. One that reads
    // everything first (an SVG's drawing) is judged when it is done.
    if (device.timedOut() || device.expired()) {
        decoded.timedOut = true;
        return decoded;
    }
    decoded.image = std::move(image);
    return decoded;
}

QSize headerSize(const QByteArray& bytes, Format format)
{
    if (format == Format::none || format == Format::svg)
        return {};
    DeadlineDevice device(bytes, decodeMilliseconds(), std::numeric_limits<qint64>::max());
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device, qtFormat(format));
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return {};
    return reader.size();
}

std::optional<QByteArray> readMediaFile(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Not blocking on the open: a FIFO would wait there for a writer that never comes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

} // namespace pastrelo::PictureContent
