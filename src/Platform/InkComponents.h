#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace pastrelo::InkComponents {

// A connected set of dark pixels (eight-connected).
struct Component {
    QRect box;
    qint64 pixels = 0;
    double fill() const { return static_cast<double>(pixels) / (static_cast<double>(box.width()) * box.height()); }
};

// The components of a grey image's pixels darker than the threshold, in the order of their first
// pixel row by row, and each pixel's component (-1 for light ones). Pixels join their neighbours
// up to `rowReach` rows above and below.
std::vector<Component> components(const QImage& gray, std::vector<int>& labels, int threshold = 128, int rowReach = 1);

} // namespace pastrelo::InkComponents
