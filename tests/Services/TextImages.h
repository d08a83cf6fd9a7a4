#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace pastrelo::test {

// An image with pieces of text drawn at given baselines, black on white.
inline QImage textImage(int width, int height, const std::vector<std::pair<QPoint, QString>>& pieces, int pixelSize = 28)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto& [baseline, text] : pieces)
        painter.drawText(baseline, text);
    return image;
}

enum class Polarity { darkOnLight, lightOnDark };

// Lines as an editor shows them on a 96 dpi screen: the size in points, antialiased, the
// theme's colours, a few pixels of margin around the text as a user's capture leaves them.
inline QImage screenText(const QStringList& lines, const QString& family, qreal points,
                         Polarity polarity = Polarity::darkOnLight, int margin = 6)
{
    QFont font(family);
    font.setPointSizeF(points);
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(3780); // 96 dpi
    probe.setDotsPerMeterY(3780);
    const QFontMetrics metrics(font, &probe);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));

    QImage image(width + 2 * margin, static_cast<int>(lines.size()) * metrics.lineSpacing() + 2 * margin,
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    const bool dark = polarity == Polarity::lightOnDark;
    image.fill(dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xff, 0xff, 0xff));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xdc, 0xdc, 0xdc) : QColor(0x24, 0x24, 0x24));
    int baseline = margin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, baseline, line);
        baseline += metrics.lineSpacing();
    }
    return image;
}

// Shapes and no text.
inline QImage picture(int width = 400, int height = 300)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 90, 200));
    painter.drawEllipse(40, 50, 200, 150);
    painter.setBrush(QColor(210, 60, 50));
    painter.drawRect(260, 40, 100, 200);
    return image;
}

// Edits (insertions, deletions, substitutions of code points) that turn one text into the other.
inline qsizetype editDistance(const QString& from, const QString& to)
{
    const QList<uint> a = from.toUcs4();
    const QList<uint> b = to.toUcs4();
    std::vector<qsizetype> previous(static_cast<std::size_t>(b.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<qsizetype>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto k = static_cast<std::size_t>(j);
            current[k] = std::min({previous[k] + 1, current[k - 1] + 1, previous[k - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

} // namespace pastrelo::test
