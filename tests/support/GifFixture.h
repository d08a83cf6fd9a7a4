#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

#include <cstdint>

namespace pastrelo::test {

// An animated GIF of solid-colour frames, looping forever, made without an encoder: every
// pixel is its own LZW code, with a clear code after each pair so that codes stay 3 bits wide.
// Up to four distinct colours.
inline QByteArray makeGif(QSize size, const QList<QColor>& frames, int delayCentiseconds = 5)
{
    QList<QColor> palette;
    for (const QColor& colour : frames) {
        if (!palette.contains(colour))
            palette.append(colour);
    }
    while (palette.size() < 4)
        palette.append(Qt::black);

    QByteArray gif("GIF89a");
    auto u16 = [&gif](int value) {
        gif.append(static_cast<char>(value & 0xff));
        gif.append(static_cast<char>((value >> 8) & 0xff));
    };
    u16(size.width());
    u16(size.height());
    gif.append(static_cast<char>(0x91)); // global table of 4 colours
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < 4; ++i) {
        gif.append(static_cast<char>(palette[i].red()));
        gif.append(static_cast<char>(palette[i].green()));
        gif.append(static_cast<char>(palette[i].blue()));
    }
    // Loop forever.
    gif.append(QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000"));

    for (const QColor& colour : frames) {
        const int index = static_cast<int>(palette.indexOf(colour));
        gif.append(QByteArray::fromHex("21f90404"));
        u16(delayCentiseconds);
        gif.append(QByteArray::fromHex("0000"));
        gif.append(static_cast<char>(0x2c));
        u16(0);
        u16(0);
        u16(size.width());
        u16(size.height());
        gif.append('\0');
        gif.append(static_cast<char>(2)); // minimum code size

        QByteArray stream;
        std::uint32_t bits = 0;
        int count = 0;
        auto code = [&](int value) {
            bits |= static_cast<std::uint32_t>(value) << count;
            count += 3;
            while (count >= 8) {
                stream.append(static_cast<char>(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        const qint64 pixels = static_cast<qint64>(size.width()) * size.height();
        for (qint64 p = 0; p < pixels; ++p) {
            if (p % 2 == 0)
                code(4); // clear
            code(index);
        }
        code(5); // end
        if (count > 0)
            stream.append(static_cast<char>(bits & 0xff));
        for (qsizetype at = 0; at < stream.size(); at += 255) {
            const QByteArray block = stream.mid(at, 255);
            gif.append(static_cast<char>(block.size()));
            gif.append(block);
        }
        gif.append('\0');
    }
    gif.append(static_cast<char>(0x3b));
    return gif;
}

} // namespace pastrelo::test
