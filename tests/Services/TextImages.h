#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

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

} // namespace pastrelo::test
