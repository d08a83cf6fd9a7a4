#include "TesseractRecognizer.h"

#include "InkComponents.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace pastrelo {
namespace {

// Screen text is upscaled at most this much, and no prepared image is larger than this.
constexpr double kMaxScale = 4.0;
constexpr double kMaxPixels = 16e6;

// Tesseract wants 8-bit grey; transparent parts of a grab are laid on white, not black.
QImage toGray(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

std::array<qint64, 256> histogramOf(const QImage& gray)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            ++histogram[row[x]];
    }
    return histogram;
}

// The grey level below which `fraction` of the pixels lie.
int percentile(const std::array<qint64, 256>& histogram, qint64 total, double fraction)
{
    const auto wanted = static_cast<qint64>(fraction * static_cast<double>(total));
    qint64 seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (seen > wanted)
            return level;
    }
    return 255;
}

using InkComponents::Component;
using InkComponents::components;

// A spell checker's squiggle is a red wave under a word; where it runs against the word's
// ink it turns a dot into a comma ("anna, kowalska@…"). On a light ground it is laid to white:
// runs of red-tinted pixels (joined across an underline up to 2 pixels thick that cuts them)
// that are wide, low (3 to 9 rows at scale 1 and 2) and thin in every column (at most 4 pixels
// of 9). Red letters have strokes as tall as the run, an underline under them makes it taller.
QImage withoutSquiggles(const QImage& image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const auto red = [](QRgb c) {
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        return r >= 192 && g <= r - 48 && b <= r - 48 && std::abs(g - b) <= 16;
    };
    // The red pixels as the only ink.
    QImage reds(width, height, QImage::Format_Grayscale8);
    reds.fill(255);
    bool anyRed = false;
    qint64 light = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* mark = reds.scanLine(y);
        for (int x = 0; x < width; ++x) {
            light += qGray(row[x]) >= 160 ? 1 : 0;
            if (red(row[x])) {
                mark[x] = 0;
                anyRed = true;
            }
        }
    }
    if (!anyRed || light * 2 < qint64(width) * height)
        return image;
    std::vector<int> labels;
    const std::vector<Component> found = components(reds, labels, 128, 3);
    bool changed = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const QRect& box = found[i].box;
        const int w = box.width();
        const int h = box.height();
        if (h > 12 || w < 16 || w < 5 * h)
            continue;
        const auto member = [&](int x, int y) { return labels[static_cast<std::size_t>(y) * width + x] == static_cast<int>(i); };
        int thickest = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            int column = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                column += member(x, y) ? 1 : 0;
            thickest = std::max(thickest, column);
        }
        if (thickest * 3 > 2 * h)
            continue;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(rgb.scanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
                if (member(x, y))
                    row[x] = qRgb(255, 255, 255);
            }
        }
        changed = true;
    }
    return changed ? rgb : image;
}

// A dark panel inside a light region (a code block, a navigation bar, a dark button) is one
// large, mostly filled component with its light text as holes: it is turned light, so that
// every part of the region is dark text on a light ground.
void lightenDarkBlocks(QImage& gray)
{
    std::vector<int> labels;
    for (const Component& c : components(gray, labels)) {
        if (c.box.width() < 32 || c.box.height() < 14 || c.fill() < 0.45)
            continue;
        for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
            uchar* row = gray.scanLine(y);
            for (int x = c.box.left(); x <= c.box.right(); ++x)
                row[x] = static_cast<uchar>(255 - row[x]);
        }
    }
}

// A region framed a little wide takes in a window's frame or border, the desktop beyond it, or
// a table's rule. Rows and columns at the edges that are nearly all unlike the ground are no
// text: they and whatever lies outside them are laid to the ground.
void trimEdges(QImage& gray, int ground)
{
    const int width = gray.width();
    const int height = gray.height();
    const auto unlike = [ground](uchar v) { return std::abs(int(v) - ground) > 64; };
    const auto rowStrong = [&](int y) {
        const uchar* row = gray.constScanLine(y);
        return std::count_if(row, row + width, unlike) * 100 >= 85 * qint64(width);
    };
    const auto columnStrong = [&](int x) {
        int count = 0;
        for (int y = 0; y < height; ++y)
            count += unlike(gray.constScanLine(y)[x]) ? 1 : 0;
        return count * 100 >= 85 * height;
    };
    const int rowLimit = std::min(48, height / 4);
    const int columnLimit = std::min(48, width / 4);
    int top = 0, bottom = 0, left = 0, right = 0; // lines to clear from each edge
    for (int k = 0; k < rowLimit; ++k) {
        if (rowStrong(k))
            top = k + 1;
        if (rowStrong(height - 1 - k))
            bottom = k + 1;
    }
    for (int k = 0; k < columnLimit; ++k) {
        if (columnStrong(k))
            left = k + 1;
        if (columnStrong(width - 1 - k))
            right = k + 1;
    }
    // An underline under the last line is no frame: descenders cross it, so ink just beyond it
    // continues ink just above it. Clearing from it to the edge cut the descenders ("org" read
    // "ora"); it is left to the rule eraser, which keeps the letters it does not touch.
    const auto rowInk = [&](int y, int x) { return y >= 0 && y < height && x >= 0 && x < width && unlike(gray.constScanLine(y)[x]); };
    const auto crossed = [&](int inner, int outer) {
        bool any = false;
        for (int x = 0; x < width; ++x) {
            if (!rowInk(outer, x))
                continue;
            any = true;
            if (!rowInk(inner, x - 1) && !rowInk(inner, x) && !rowInk(inner, x + 1))
                return false;
        }
        return any;
    };
    if (bottom > 0) {
        int first = height - bottom; // the strong row nearest the text
        int last = first;
        while (last + 1 < height && rowStrong(last + 1))
            ++last;
        if (first > 0 && !rowStrong(first - 1) && crossed(first - 1, last + 1))
            bottom = 0;
    }
    const auto clear = [&gray, ground](const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::fill_n(gray.scanLine(y) + rect.left(), rect.width(), static_cast<uchar>(ground));
    };
    if (top > 0)
        clear(QRect(0, 0, width, top));
    if (bottom > 0)
        clear(QRect(0, height - bottom, width, bottom));
    if (left > 0)
        clear(QRect(0, 0, left, height));
    if (right > 0)
        clear(QRect(width - right, 0, right, height));
}

// A caret drawn against the first or last letter ("|The", a word processor's) is one component
// with it. It is a stroke of at most 3 columns at the dark ink's end (light marks such as a
// page's corner marks touch it) that reaches at least 2 pixels above and below the ink beside
// it, and is nearly twice a letter's height.
void eraseJoinedCaret(QImage& gray, int ground, int inward, int glyph)
{
    const int width = gray.width();
    const auto dark = [&gray](int x, int y) { return gray.constScanLine(y)[x] < 128; };
    int end = inward > 0 ? 0 : width - 1;
    const auto columnDark = [&](int x) {
        for (int y = 0; y < gray.height(); ++y) {
            if (dark(x, y))
                return true;
        }
        return false;
    };
    while (end >= 0 && end < width && !columnDark(end))
        end += inward;
    if (end < 0 || end >= width)
        return;
    int top = -1, bottom = -1; // the longest run of ink in the end column
    for (int y = 0, start = -1; y <= gray.height(); ++y) {
        if (y < gray.height() && dark(end, y)) {
            start = start < 0 ? y : start;
        } else if (start >= 0) {
            if (y - start > bottom - top + 1)
                top = start, bottom = y - 1;
            start = -1;
        }
    }
    if (top < 0 || bottom - top + 1 < std::max(9, (glyph * 9) / 5))
        return;
    int stroke = 0;
    for (int x = end; stroke < 4 && x >= 0 && x < width; x += inward, ++stroke) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            count += dark(x, y) ? 1 : 0;
        if (count * 10 < (bottom - top + 1) * 9)
            break;
    }
    if (stroke == 0 || stroke > 3)
        return;
    int inkTop = -1, inkBottom = -1; // of the ink beside it, in the stroke's rows
    for (int y = top; y <= bottom; ++y) {
        for (int k = stroke; k < stroke + 3 * glyph; ++k) {
            const int x = end + k * inward;
            if (x >= 0 && x < width && dark(x, y)) {
                inkTop = inkTop < 0 ? y : inkTop;
                inkBottom = y;
                break;
            }
        }
    }
    if (inkTop < 0 || inkTop < top + 2 || inkBottom > bottom - 2)
        return;
    for (int y = top; y <= bottom; ++y) {
        for (int k = 0; k < stroke; ++k)
            gray.scanLine(y)[end + k * inward] = static_cast<uchar>(ground);
    }
}

// Marks that are no characters: rules and underlines (long and thin), a table's grid (a large
// and sparse component), vertical borders, and a text caret at the left or right end of the ink.
void eraseRulesAndCarets(QImage& gray, int ground)
{
    // Light grey lines (a table's grid) count as well: the engine's own threshold sees them.
    std::vector<int> labels;
    const std::vector<Component> found = components(gray, labels, std::max(64, ground - 48));
    std::vector<int> heights;
    int inkLeft = gray.width();
    int inkRight = -1;
    for (const Component& c : found) {
        if (c.box.height() >= 4 && c.box.height() <= 120 && c.box.width() <= 120)
            heights.push_back(c.box.height());
        inkLeft = std::min(inkLeft, c.box.left());
        inkRight = std::max(inkRight, c.box.right());
    }
    if (heights.empty())
        return;
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const int glyph = std::max(4, heights[heights.size() / 2]);

    std::vector<bool> erase(found.size(), false);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Component& c = found[i];
        const QRect& b = c.box;
        const bool rule = b.height() <= 4 && b.width() >= 4 * glyph;
        const bool border = b.width() <= 3 && b.height() >= 3 * glyph;
        const bool grid = b.height() >= 3 * glyph && b.width() >= 3 * glyph && c.fill() <= 0.15;
        bool caret = false;
        if (b.width() <= 3 && b.height() >= 9 && (b.left() <= inkLeft + 1 || b.right() >= inkRight - 1)) {
            // Taller than every character beside it: a caret spans ascenders and descenders.
            int tallest = 0;
            bool alone = true;
            for (std::size_t j = 0; j < found.size(); ++j) {
                const QRect& o = found[j].box;
                if (j == i || o.bottom() < b.top() || o.top() > b.bottom())
                    continue;
                if (o.left() <= b.right() + 1 && o.right() >= b.left() - 1)
                    alone = false; // touching or over it: part of a character
                tallest = std::max(tallest, o.height());
            }
            caret = alone && tallest > 0 && b.height() >= std::max(tallest + 2, (glyph * 9) / 5);
        }
        erase[i] = rule || border || grid || caret;
    }
    for (int y = 0; y < gray.height(); ++y) {
        uchar* row = gray.scanLine(y);
        const int* rowLabels = labels.data() + static_cast<std::size_t>(y) * gray.width();
        for (int x = 0; x < gray.width(); ++x) {
            if (rowLabels[x] >= 0 && erase[static_cast<std::size_t>(rowLabels[x])])
                row[x] = static_cast<uchar>(ground);
        }
    }
    eraseJoinedCaret(gray, ground, 1, glyph);
    eraseJoinedCaret(gray, ground, -1, glyph);
}

// A bitmap font (xterm's "fixed") draws its dots as five-pixel crosses that reach a row below
// the baseline: the models read such a "." as "," and ":" as "3". In text of two tones only, each
// lone cross becomes a flat dot on the baseline. Tells whether the text is of two tones.
bool flattenBitmapDots(QImage& gray)
{
    const int width = gray.width();
    const int height = gray.height();
    qint64 dark = 0;
    qint64 mid = 0;
    for (int y = 0; y < height; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            dark += row[x] < 64 ? 1 : 0;
            mid += row[x] >= 64 && row[x] < 192 ? 1 : 0;
        }
    }
    // Smoothed text has a grey edge around most of its ink.
    if (dark == 0 || mid * 50 > dark)
        return false;
    const QImage source = gray.copy();
    const auto ink = [&source, width, height](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && source.constScanLine(y)[x] < 128;
    };
    for (int y = 1; y + 1 < height; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            if (!ink(x, y) || !ink(x - 1, y) || !ink(x + 1, y) || !ink(x, y - 1) || !ink(x, y + 1)
                || ink(x - 1, y - 1) || ink(x + 1, y - 1) || ink(x - 1, y + 1) || ink(x + 1, y + 1))
                continue;
            bool alone = true;
            for (int k = -2; k <= 2 && alone; ++k)
                alone = !ink(x + k, y - 2) && !ink(x + k, y + 2) && !ink(x - 2, y + k) && !ink(x + 2, y + k);
            if (!alone)
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                gray.scanLine(y - 1)[x + dx] = 0;
                gray.scanLine(y)[x + dx] = 0;
                gray.scanLine(y + 1)[x + dx] = 255;
            }
        }
    }
    return true;
}

// Bands of rows that hold ink (dark pixels), top to bottom, each as wide as its ink.
std::vector<QRect> inkBands(const QImage& gray)
{
    std::vector<QRect> bands;
    int top = -1;
    int left = gray.width();
    int right = -1;
    for (int y = 0; y <= gray.height(); ++y) {
        bool ink = false;
        if (y < gray.height()) {
            const uchar* row = gray.constScanLine(y);
            for (int x = 0; x < gray.width(); ++x) {
                if (row[x] < 128) {
                    ink = true;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        if (ink && top < 0) {
            top = y;
        } else if (!ink && top >= 0) {
            bands.push_back(QRect(left, top, right - left + 1, y - top));
            top = -1;
            left = gray.width();
            right = -1;
        }
    }
    return bands;
}

// The dark part of a photo (hills, a silhouette) is one mass of ink several times wider than the
// band, filled for the most part and dark all through: a band that is nearly all such a mass
// holds no line to read. (Light letters inside a dark mass are not read either way: the engine's
// inversion is off.)
bool solidMass(const QImage& gray, const QRect& band)
{
    if (band.width() < 3 * band.height())
        return false;
    std::vector<int> labels;
    const QImage part = gray.copy(band);
    const std::vector<Component> found = components(part, labels);
    if (found.empty())
        return false;
    qint64 ink = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        ink += found[i].pixels;
        if (found[i].pixels > found[largest].pixels)
            largest = i;
    }
    const Component& mass = found[largest];
    if (mass.pixels * 10 < ink * 9 || mass.box.width() < 3 * band.height() || mass.fill() < 0.5)
        return false;
    // Dark through and through (photos' masses: a middle grey of 22 to 26): a grey mass can
    // carry darker letters, which are ink as much as it is.
    std::array<qint64, 256> tones{};
    for (int y = 0; y < part.height(); ++y) {
        const uchar* row = part.constScanLine(y);
        const int* rowLabels = labels.data() + static_cast<std::size_t>(y) * part.width();
        for (int x = 0; x < part.width(); ++x) {
            if (rowLabels[x] == static_cast<int>(largest))
                ++tones[row[x]];
        }
    }
    return percentile(tones, mass.pixels, 0.5) <= 48;
}

// Photos hold thousands of colours (1,600 to 5,100 in the screenshots of the tests); screen text,
// antialiased on flat or tinted grounds, a few hundred at most (490).
bool manyColours(const QImage& image)
{
    constexpr std::size_t kMany = 1000;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::unordered_set<QRgb> seen;
    seen.reserve(2 * kMany);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(row[x]);
            if (seen.size() >= kMany)
                return true;
        }
    }
    return false;
}

} // namespace

TesseractRecognizer::PreparedImage TesseractRecognizer::prepare(const QImage& image)
{
    PreparedImage prepared;
    QImage gray = toGray(withoutSquiggles(image));
    const int width = gray.width();
    const int height = gray.height();
    const qint64 total = qint64(width) * height;
    if (total == 0)
        return prepared;

    // Text covers the smaller part of a region: the middle grey level is the ground.
    if (percentile(histogramOf(gray), total, 0.5) < 128) {
        prepared.inverted = true;
        gray.invertPixels();
    }
    lightenDarkBlocks(gray);
    std::array<qint64, 256> histogram = histogramOf(gray);
    trimEdges(gray, percentile(histogram, total, 0.5));
    eraseRulesAndCarets(gray, percentile(histogram, total, 0.5));
    histogram = histogramOf(gray);

    // Stretch from the darkest ink to the ground, so that grey or coloured text on a tinted
    // ground reaches black on white; a region of nearly one tone is left as it is.
    const int ink = percentile(histogram, total, 0.005);
    const int ground = percentile(histogram, total, 0.5);
    if (ground - ink >= 32) {
        std::array<uchar, 256> table{};
        for (int v = 0; v < 256; ++v)
            table[static_cast<std::size_t>(v)] =
                static_cast<uchar>(std::clamp((v - ink) * 255 / (ground - ink), 0, 255));
        for (int y = 0; y < height; ++y) {
            uchar* row = gray.scanLine(y);
            for (int x = 0; x < width; ++x)
                row[x] = table[row[x]];
        }
    }

    prepared.twoTone = flattenBitmapDots(gray);

    std::vector<int> heights;
    for (const QRect& band : inkBands(gray)) {
        // Underlines, rules and stray dots are no lines of text.
        if (band.height() >= 4)
            heights.push_back(band.height());
    }
    double scale = 1;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
        const int typical = heights[heights.size() / 2];
        scale = std::clamp(kTargetBand / typical, 1.0, kMaxScale);
    }
    scale = std::max(1.0, std::min(scale, std::sqrt(kMaxPixels / static_cast<double>(total))));
    prepared.clean = gray;
    if (scale > 1.0)
        gray = gray.scaled(qRound(width * scale), qRound(height * scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_Grayscale8);

    // The engine finds lines poorly when text touches the image's edge.
    prepared.margin = qRound(kTargetBand / 2);
    prepared.gray = framed(gray, prepared.margin);
    prepared.scale = static_cast<double>(gray.width()) / width;
    for (const QRect& band : inkBands(prepared.gray)) {
        if (band.height() >= qRound(kTargetBand / 4))
            prepared.bands.push_back(band);
    }
    prepared.photo = !prepared.bands.empty()
        && std::all_of(prepared.bands.begin(), prepared.bands.end(), [&](const QRect& band) { return solidMass(prepared.gray, band); })
        && manyColours(image);
    return prepared;
}

QImage TesseractRecognizer::framed(const QImage& gray, int margin)
{
    QImage out(gray.width() + 2 * margin, gray.height() + 2 * margin, QImage::Format_Grayscale8);
    out.fill(255);
    for (int y = 0; y < gray.height(); ++y)
        std::copy_n(gray.constScanLine(y), gray.width(), out.scanLine(y + margin) + margin);
    return out;
}

} // namespace pastrelo
