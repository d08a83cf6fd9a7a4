// Cuts regions of the screen into small PNG files, as the capture would see them:
//   grab OUT.png X Y W H [OUT.png X Y W H ...]   (screen pixels, one grab for all)
//   grab --photo DAY.jpg NIGHT.jpg                 (the pictures the pages show)
// A region of greys only is written grey, one of at most 256 colours as an indexed PNG;
// neither changes a pixel.
#include "../ScreenFixtures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

static QImage smallest(const QImage& image)
{
    QHash<QRgb, int> colours;
    bool grey = true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x] | 0xff000000u;
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
            if (colours.size() <= 256 && !colours.contains(c))
                colours.insert(c, static_cast<int>(colours.size()));
        }
    }
    if (grey)
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (colours.size() > 256)
        return image;
    QList<QRgb> table(colours.size());
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        table[it.value()] = it.key();
    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = static_cast<uchar>(colours.value(row[x] | 0xff000000u));
    }
    return indexed;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--photo")
        return pastrelo::test::photo(480, 300, false).save(QString::fromLocal8Bit(argv[2]), nullptr, 85)
                && pastrelo::test::photo(480, 300, true).save(QString::fromLocal8Bit(argv[3]), nullptr, 85)
            ? 0
            : 1;
    if (argc < 6 || (argc - 1) % 5 != 0) {
        std::fprintf(stderr, "usage: grab OUT.png X Y W H ...\n");
        return 64;
    }
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 1; i + 4 < argc; i += 5) {
        const QRect rect(atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]));
        const QImage region = rect.isEmpty() ? screen : screen.copy(rect);
        if (!smallest(region).save(QString::fromLocal8Bit(argv[i]))) {
            std::fprintf(stderr, "grab: cannot write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
