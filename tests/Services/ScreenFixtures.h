/*
 * Draws small pictures of what a user might frame on a screen and pairs each with the kind of
 * content and the text that a capture should give. screenFixtures builds the list from the drawing
 * helpers above it, which share one canvas resolution and one way of making fonts. The photographs
 * use fixed random seeds, so their pixels repeat from run to run. The drawing needs a running
 * QGuiApplication because it uses fonts. Icons are read from the Adwaita theme's directory.
 */
#pragma once

#include "TextImages.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <vector>

namespace pastrelo::test {

// What a capture of a screen region should give.
enum class Expected { text, link, picture };

// The order of the members matters, because the list is filled with brace initialisation by
// position.
struct ScreenFixture {
    QString name;
    QImage image;
    Expected expected;
    QString text; // the text, or the link as written; empty for a picture
    // Fixed-pitch code: the engine (the command line as well) does not see the spaces around
    // "<" in it, so they are left out of the comparison.
    bool code = false;
};

// The resolution turns point sizes into pixels, so 12 points are 16 pixels here whatever the real
// screen is.
inline QImage fixtureCanvas(int width, int height, QColor ground)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780); // 96 dpi
    image.setDotsPerMeterY(3780);
    // A new QImage holds arbitrary memory until it is filled.
    image.fill(ground);
    return image;
}

inline QFont fixtureFont(const QString& family, qreal points, bool underline = false)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setUnderline(underline);
    return font;
}

// A photograph's kind of pixels: a sky, a sun, hills with grain, trees, water.
inline QImage photo(int width, int height, bool night)
{
    QImage image = fixtureCanvas(width, height, Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, night ? QColor(10, 14, 40) : QColor(70, 130, 210));
    sky.setColorAt(1, night ? QColor(40, 30, 70) : QColor(200, 225, 245));
    painter.fillRect(0, 0, width, height, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(night ? QColor(235, 235, 210) : QColor(255, 230, 120));
    painter.drawEllipse(QPointF(width * 0.75, height * 0.2), height * 0.08, height * 0.08);
    // A fixed seed for each variant. Every draw from this generator moves the later ones, so
    // adding or reordering a call changes the rest of the picture.
    QRandomGenerator random(night ? 7 : 3);
    // The ridges are painted from back to front, each starting 12 percent of the height lower. At
    // a height of 200 they lie around 90, 114 and 138, and each covers the foot of the one behind
    // it.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        for (int x = 0; x <= width; x += 8)
            hills.lineTo(x, height * (0.45 + 0.12 * layer) + 18 * std::sin(x / (40.0 + 15 * layer) + layer) + random.bounded(6));
        hills.lineTo(width, height);
        const int shade = night ? 20 + 15 * layer : 60 + 30 * layer;
        painter.setBrush(QColor(shade / 2, shade, shade / 3));
        painter.drawPath(hills);
    }
    // The feet of the trees lie between 75 and 94 percent of the height, and the trees are 30 to
    // 49 pixels tall whatever the size of the picture.
    for (int t = 0; t < 14; ++t) {
        const double x = random.bounded(width);
        const double base = height * (0.75 + random.bounded(20) / 100.0);
        QPolygonF tree({QPointF(x, base - 30 - random.bounded(20)), QPointF(x - 9, base), QPointF(x + 9, base)});
        painter.setBrush(night ? QColor(5, 25, 10) : QColor(20, 70, 30));
        painter.drawPolygon(tree);
    }
    // The windows have a fixed step, the last one ending at 297, so they fit the width of 320 used
    // below.
    if (night) {
        // Lit windows of a row of houses.
        for (int w = 0; w < 18; ++w)
            painter.fillRect(QRectF(20 + w * 16, height * 0.7 + (w % 3) * 9, 5, 6), QColor(250, 210, 110));
    }
    // The painter has to be done with the image before its pixels are written directly.
    painter.end();
    for (int y = 0; y < height; ++y) {
        // The cast fits because the canvas is Format_RGB32, four bytes for each pixel.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Between -8 and 8, the same for all three channels, so the grain changes brightness
            // and hardly the hue. The clamp matters for bright pixels: a lit window's red of 250
            // plus 8 would pass 255 and spill into the next channel.
            const int grain = static_cast<int>(random.bounded(17)) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                          std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return image;
}

// A file that is not there gives a null image. It is handed back as it is, and drawing it paints
// nothing.
inline QImage themeIcon(const QString& path, bool light)
{
    QImage icon(QStringLiteral("/usr/share/icons/Adwaita/") + path);
    if (light && !icon.isNull()) {
        // Symbolic icons are dark; a dark theme draws them light.
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        // Only the colour is replaced; the alpha carries the icon's shape and its soft edges. That
        // is why the format is plain ARGB32: with premultiplied colours, 235 would have to be
        // scaled by each pixel's alpha.
        for (int y = 0; y < icon.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x)
                row[x] = qRgba(235, 235, 235, qAlpha(row[x]));
        }
    }
    return icon;
}

// A row (a toolbar) or a column (a sidebar) of the theme's symbolic icons.
inline QImage iconStrip(bool vertical, bool dark)
{
    const QStringList names = {
        QStringLiteral("document-new"), QStringLiteral("document-open"), QStringLiteral("document-save"),
        QStringLiteral("edit-cut"),     QStringLiteral("edit-copy"),     QStringLiteral("edit-paste"),
        QStringLiteral("edit-find"),    QStringLiteral("edit-redo"),     QStringLiteral("edit-delete"),
    };
    const int step = 30;
    // Nine names at a step of 30 plus 10 give 280 pixels. The last icon starts at 12 + 8 * 30 =
    // 252 and ends at 268. The other side is 34, which is 16 with 9 on both sides.
    const int length = static_cast<int>(names.size()) * step + 10;
    QImage image = fixtureCanvas(vertical ? 34 : length, vertical ? length : 34,
                                 dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf6, 0xf5, 0xf4));
    QPainter painter(&image);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A dark strip asks for light icons, so the flag is passed on unchanged.
        const QImage icon = themeIcon(QStringLiteral("16x16/actions/%1-symbolic.symbolic.png").arg(names[i]), dark);
        const int at = 12 + static_cast<int>(i) * step;
        painter.drawImage(vertical ? QPoint(9, at) : QPoint(at, 9), icon);
    }
    return image;
}

inline QImage appIcons(bool dark)
{
    const QStringList names = {QStringLiteral("accessories-calculator"), QStringLiteral("applications-games"),
                               QStringLiteral("applications-internet"), QStringLiteral("audio-speakers")};
    // The 4 is the number of names below each other in the list above and has to follow it. Icons
    // of 48 at a step of 64 leave gaps of 16, also at the edges: the last one ends at 256 of 272.
    QImage image = fixtureCanvas(4 * 64 + 16, 80, dark ? QColor(0x24, 0x24, 0x24) : Qt::white);
    QPainter painter(&image);
    for (qsizetype i = 0; i < names.size(); ++i)
        painter.drawImage(QPoint(16 + static_cast<int>(i) * 64, 16),
                          QImage(QStringLiteral("/usr/share/icons/Adwaita/48x48/legacy/%1.png").arg(names[i])));
    return image;
}

// Rows of cells at fixed columns, optionally with a grid around every cell.
inline QImage table(const std::vector<QStringList>& rows, bool bordered)
{
    const QFont font = fixtureFont(QStringLiteral("DejaVu Sans"), 10);
    // The metrics are taken from a canvas like the final one, so the measured text has the size of
    // the painted text. The real canvas cannot serve, because its own size depends on these
    // metrics.
    QImage probe = fixtureCanvas(1, 1, Qt::white);
    const QFontMetrics metrics(font, &probe);
    const int rowHeight = metrics.height() + 10;
    // Three left edges and, last, the right edge of the table.
    const int columns[] = {8, 120, 180, 260};
    QImage image = fixtureCanvas(columns[3] + 8, static_cast<int>(rows.size()) * rowHeight + 12, Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int top = 6 + static_cast<int>(r) * rowHeight;
        QFont cellFont = font;
        cellFont.setBold(r == 0);
        painter.setFont(cellFont);
        // Set anew for each row, because the grid leaves the painter with its grey pen.
        painter.setPen(QColor(0x20, 0x20, 0x20));
        // A fourth cell would start at the table's right edge, so cells beyond the third are not
        // drawn.
        for (qsizetype c = 0; c < rows[r].size() && c < 3; ++c)
            painter.drawText(columns[c] + 6, top + 5 + metrics.ascent(), rows[r][c]);
        if (bordered) {
            painter.setPen(QColor(0xa0, 0xa0, 0xa0));
            // The bottom line of one row falls on the top line of the next, so the grid has single
            // lines between rows.
            painter.drawRect(columns[0], top, columns[3] - columns[0], rowHeight);
            for (int c = 1; c < 3; ++c)
                painter.drawLine(columns[c], top, columns[c], top + rowHeight);
        }
    }
    return image;
}

// A paragraph, a dark code block and a paragraph, as a documentation page shows them.
inline QImage darkBlockInLightPage(const QStringList& before, const QStringList& code, const QStringList& after)
{
    const QFont prose = fixtureFont(QStringLiteral("Noto Sans"), 11);
    const QFont mono = fixtureFont(QStringLiteral("DejaVu Sans Mono"), 10);
    QImage probe = fixtureCanvas(1, 1, Qt::white);
    const QFontMetrics p(prose, &probe);
    const QFontMetrics m(mono, &probe);
    // The lines take their own spacing, and the steps of y add 6, 10 and 14. Out of the 52 extra
    // pixels that leaves 22 below the last line.
    const int height = 12 + static_cast<int>(before.size() + after.size()) * p.lineSpacing()
        + static_cast<int>(code.size()) * m.lineSpacing() + 40;
    QImage image = fixtureCanvas(620, height, Qt::white);
    QPainter painter(&image);
    int y = 6;
    // Moves the shared y down by one spacing for each line, so the calls have to come in the order
    // of the page.
    const auto lines = [&](const QStringList& list, const QFont& font, const QFontMetrics& metrics, QColor colour, int x) {
        painter.setFont(font);
        painter.setPen(colour);
        for (const QString& line : list) {
            painter.drawText(x, y + metrics.ascent(), line);
            y += metrics.lineSpacing();
        }
    };
    lines(before, prose, p, QColor(0x20, 0x21, 0x24), 8);
    y += 10;
    // Filled before the code is drawn, or it would cover it. The block starts 6 above the first
    // line and ends 6 below the last, which leaves 4 white pixels above it and 8 below.
    painter.fillRect(QRect(8, y - 6, 600, static_cast<int>(code.size()) * m.lineSpacing() + 12), QColor(0x28, 0x2c, 0x34));
    lines(code, mono, m, QColor(0xab, 0xb2, 0xbf), 20);
    y += 14;
    lines(after, prose, p, QColor(0x20, 0x21, 0x24), 8);
    return image;
}

// One line as a page shows it, with what a capture framed a little wide takes in around it.
enum class Around { nothing, windowFrame, caret, squiggle };

// The canvas is sized from the measured text, so the line fits whatever the font. What surrounds
// it is painted separately, and the expected text stays the line alone.
inline QImage framedLine(const QString& text, const QString& family, qreal points, QColor ink, bool underline, Around around)
{
    const QFont font = fixtureFont(family, points, underline);
    QImage probe = fixtureCanvas(1, 1, Qt::white);
    const QFontMetrics metrics(font, &probe);
    // The window's frame ends at 10 from the left and 8 from the top, so the text starts 4 pixels
    // beyond it and the line box 2 below it. Without a frame, plain margins of 6 and 5 do.
    const int left = around == Around::windowFrame ? 14 : 6;
    const int top = around == Around::windowFrame ? 10 : 5;
    QImage image = fixtureCanvas(left + metrics.horizontalAdvance(text) + 8, top + metrics.height() + 7, Qt::white);
    QPainter painter(&image);
    if (around == Around::windowFrame) {
        // The desktop, then the window's frame, beyond the page's top left corner.
        painter.fillRect(0, 0, image.width(), 6, QColor(0x3c, 0x6e, 0xb4));
        painter.fillRect(0, 0, 8, image.height(), QColor(0x3c, 0x6e, 0xb4));
        painter.fillRect(8, 6, 2, image.height() - 6, QColor(0x9a, 0x9a, 0x9a));
        painter.fillRect(8, 6, image.width() - 8, 2, QColor(0x9a, 0x9a, 0x9a));
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(left, top + metrics.ascent(), text);
    // One pixel wide at x = 1, with 4 white pixels before the text: close enough to be taken for a
    // letter, which it must not be.
    if (around == Around::caret)
        painter.fillRect(1, top, 1, metrics.height(), Qt::black);
    if (around == Around::squiggle) {
        QPainterPath wave;
        const int y = top + metrics.ascent() + 3;
        wave.moveTo(left, y);
        // Every step of 2 goes to the other height. From x = 6, where 6 / 2 is odd, the wave stays
        // at y, then drops to y + 2 at 10 and is back at 12.
        for (int x = left; x < left + metrics.horizontalAdvance(text); x += 2)
            wave.lineTo(x + 2, y + ((x / 2) % 2 == 0 ? 2 : 0));
        painter.setPen(QPen(QColor(0xe0, 0x1b, 0x24), 1));
        painter.drawPath(wave);
    }
    return image;
}

// Captures of what people frame on their screens, each with what it should give.
inline std::vector<ScreenFixture> screenFixtures()
{
    const QString link = QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/");
    const QString sentence = QStringLiteral("Please send the signed contract back by Friday, 14 March 2025.");
    const QString quoted = QStringLiteral("\u201CDon\u2019t forget to update the backup script,\u201D she wrote.");
    const QString code = QStringLiteral("for (int i = 0; i < n; ++i) { total += prices[i]; }");
    const QColor linkBlue(0x1a, 0x0d, 0xab);
    const QColor ink(0x24, 0x24, 0x24);
    std::vector<ScreenFixture> f;
    const auto add = [&f](QString name, QImage image, Expected expected, QString text = {}) {
        // Has to be worked out before the text is moved into the fixture below. The loop counter
        // marks code, also on the page that mixes prose and code, so callers need no flag of their
        // own.
        const bool fixedPitch = text.contains(QLatin1String("++i"));
        f.push_back({std::move(name), std::move(image), expected, std::move(text), fixedPitch});
    };

    add(QStringLiteral("photo, day"), photo(320, 200, false), Expected::picture);
    add(QStringLiteral("photo, night"), photo(320, 200, true), Expected::picture);
    // The same seed gives the same photograph; enlarging it without smoothing turns each pixel
    // into a block of 2 x 2.
    add(QStringLiteral("photo at scale 2"), photo(320, 200, false).scaled(640, 400), Expected::picture);
    add(QStringLiteral("toolbar, light"), iconStrip(false, false), Expected::picture);
    add(QStringLiteral("toolbar, dark"), iconStrip(false, true), Expected::picture);
    add(QStringLiteral("sidebar icons, light"), iconStrip(true, false), Expected::picture);
    add(QStringLiteral("sidebar icons, dark"), iconStrip(true, true), Expected::picture);
    add(QStringLiteral("application icons, light"), appIcons(false), Expected::picture);
    add(QStringLiteral("application icons, dark"), appIcons(true), Expected::picture);
    add(QStringLiteral("shapes"), picture(), Expected::picture);

    add(QStringLiteral("underlined link, 12 pt"), framedLine(link, QStringLiteral("Noto Sans"), 12, linkBlue, true, Around::nothing),
        Expected::link, link);
    add(QStringLiteral("underlined link, 10 pt"), framedLine(link, QStringLiteral("DejaVu Sans"), 10, linkBlue, true, Around::nothing),
        Expected::link, link);
    add(QStringLiteral("link in a maximised editor's corner"),
        framedLine(link, QStringLiteral("DejaVu Sans Mono"), 10, ink, false, Around::windowFrame), Expected::link, link);
    // The expected link is the address as it stands on the page, without a scheme in front.
    add(QStringLiteral("e-mail address, auto-linked and squiggled"),
        framedLine(QStringLiteral("anna.kowalska@example.org"), QStringLiteral("Noto Sans"), 11, linkBlue, true, Around::squiggle),
        Expected::link, QStringLiteral("anna.kowalska@example.org"));
    // Red words underlined are one long, low red component, as a squiggle is: letters are no squiggle.
    add(QStringLiteral("red words, underlined"),
        framedLine(QStringLiteral("seven overdue invoices remain unanswered"), QStringLiteral("Noto Sans"), 11, QColor(0xe0, 0x10, 0x10), true,
                   Around::nothing),
        Expected::text, QStringLiteral("seven overdue invoices remain unanswered"));
    // Written wrong on the page: it is text, and the history must not file it as a link.
    add(QStringLiteral("a misspelt address"),
        framedLine(QStringLiteral("https:/www.debian.org/releases/"), QStringLiteral("DejaVu Sans"), 11, ink, false, Around::nothing),
        Expected::text, QStringLiteral("https:/www.debian.org/releases/"));

    add(QStringLiteral("sentence after a caret"), framedLine(sentence, QStringLiteral("DejaVu Sans"), 11, ink, false, Around::caret),
        Expected::text, sentence);
    add(QStringLiteral("quotes, dark theme"), screenText({quoted}, QStringLiteral("Noto Sans"), 11, Polarity::lightOnDark),
        Expected::text, quoted);
    add(QStringLiteral("line of code"), screenText({code}, QStringLiteral("DejaVu Sans Mono"), 10), Expected::text, code);
    add(QStringLiteral("lines of code, dark"),
        screenText({QStringLiteral("for (int i = 0; i < n; ++i) {"), QStringLiteral("total += prices[i] * 2;")},
                   QStringLiteral("DejaVu Sans Mono"), 10, Polarity::lightOnDark),
        Expected::text, QStringLiteral("for (int i = 0; i < n; ++i) {\ntotal += prices[i] * 2;"));
    // Drawn at 20 points instead of 10, so the letters are sharp as on a screen with twice the
    // pixels, not enlarged from the small ones.
    add(QStringLiteral("line of code at scale 2"), screenText({code}, QStringLiteral("DejaVu Sans Mono"), 20), Expected::text, code);
    const std::vector<QStringList> rows = {{QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Price")},
                                           {QStringLiteral("Pears"), QStringLiteral("7"), QStringLiteral("12.95")},
                                           {QStringLiteral("Apples"), QStringLiteral("12"), QStringLiteral("3.40")},
                                           {QStringLiteral("Plums"), QStringLiteral("3"), QStringLiteral("0.99")}};
    // Cells are joined by one space and rows by a line break. Both tables share this text, so the
    // grid must not add characters or change the order.
    const QString tableText = QStringLiteral("Item Qty Price\nPears 7 12.95\nApples 12 3.40\nPlums 3 0.99");
    add(QStringLiteral("table"), table(rows, false), Expected::text, tableText);
    add(QStringLiteral("bordered table"), table(rows, true), Expected::text, tableText);
    const QStringList before = {QStringLiteral("Run the following to count the prices:")};
    const QStringList block = {QStringLiteral("for (int i = 0; i < n; ++i) {"), QStringLiteral("total += prices[i];"),
                               QStringLiteral("}")};
    const QStringList after = {QStringLiteral("The total is printed once the loop ends.")};
    // The prose and the block have to come out in reading order, the white letters' ground
    // changing twice on the way.
    add(QStringLiteral("dark code block in a light page"), darkBlockInLightPage(before, block, after), Expected::text,
        (before + block + after).join(u'\n'));
    add(QStringLiteral("paragraph, Noto Serif"),
        screenText({QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30."), sentence},
                   QStringLiteral("Noto Serif"), 11),
        Expected::text,
        QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30.\n") + sentence);
    return f;
}

} // namespace pastrelo::test
