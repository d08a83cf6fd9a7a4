#pragma once

// Small helpers shared by the reader and monitor tests.
#include "Platform/Pasteboard.h"
#include "Repositories/SettingsRepository.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QtEndian>

#include <functional>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace pastrelo::test {

inline const QString kPng = QStringLiteral("image/png");
inline const QString kTiff = QStringLiteral("image/tiff");
inline const QString kGif = QStringLiteral("image/gif");
inline const QString kRtf = QStringLiteral("text/rtf");
inline const QString kUris = QStringLiteral("text/uri-list");
// A one-pixel GIF89a.
inline const QByteArray kGifBytes = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

inline PasteboardRepresentation rep(const QString& type, const QByteArray& data)
{
    return {type, data};
}

inline PasteboardRepresentation plain(const QString& text)
{
    return {QStringLiteral("text/plain"), text.toUtf8()};
}

// A small picture with some structure, so that two different seeds give different pixels.
inline QImage picture(int seed = 1, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 200, 220));
    QPainter painter(&image);
    painter.fillRect(QRect(seed % 10, 5, 12, 9), Qt::black);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A progressive JPEG whose last scan comes `scans` times over: a few bytes each, and each a
// pass of the decoder over every block of the picture.
inline QByteArray jpegWithScans(QSize size, int scans)
{
    QImage gray(size, QImage::Format_Grayscale8);
    gray.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(gray);
    const qsizetype end = bytes.lastIndexOf("\xff\xd9");
    const qsizetype lastScan = bytes.lastIndexOf("\xff\xda");
    if (end < 0 || lastScan < 0)
        return {};
    const QByteArray scan = bytes.mid(lastScan, end - lastScan);
    QByteArray many = bytes.left(end);
    many.reserve(many.size() + scan.size() * scans + 2);
    for (int n = 0; n < scans; ++n)
        many += scan;
    return many + "\xff\xd9";
}

// A baseline JPEG of a few hundred bytes whose header declares `claimed` (its decoder would
// make room for all of it).
inline QByteArray jpegClaiming(QSize claimed)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(static_cast<quint16>(claimed.height()), bytes.data() + frame + 5);
    qToBigEndian<quint16>(static_cast<quint16>(claimed.width()), bytes.data() + frame + 7);
    return bytes;
}

// Files directly inside a folder (none when it does not exist).
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

inline void saveSettings(const std::function<void(AppSettings&)>& change)
{
    AppSettings settings;
    change(settings);
    SettingsRepository::shared().save(settings);
}

// Another program holding an ordinary write transaction on a database file, as a database
// browser or a backup tool does: the sqlite3 shell in a process of its own, in BEGIN IMMEDIATE
// until release().
class OtherProgramLock {
public:
    explicit OtherProgramLock(const QString& file)
    {
        m_shell.start(QStringLiteral("sqlite3"), {file});
        m_shell.waitForStarted(5000);
        m_shell.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
        QByteArray said;
        while (m_shell.state() == QProcess::Running && !said.contains("held") && m_shell.waitForReadyRead(5000))
            said += m_shell.readAllStandardOutput();
        m_held = said.contains("held");
    }
    ~OtherProgramLock() { release(); }
    OtherProgramLock(const OtherProgramLock&) = delete;
    OtherProgramLock& operator=(const OtherProgramLock&) = delete;

    bool isHeld() const { return m_held && m_shell.state() == QProcess::Running; }
    void release()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("COMMIT;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(5000);
        m_held = false;
    }

private:
    QProcess m_shell;
    bool m_held = false;
};

} // namespace pastrelo::test
