#include "InkComponents.h"

#include <algorithm>

namespace pastrelo::InkComponents {

std::vector<Component> components(const QImage& gray, std::vector<int>& labels, int threshold, int rowReach)
{
    const int width = gray.width();
    const int height = gray.height();
    labels.assign(static_cast<std::size_t>(width) * height, -1);
    std::vector<Component> found;
    std::vector<int> stack;
    for (int y = 0; y < height; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * width + x;
            if (row[x] >= threshold || labels[index] >= 0)
                continue;
            const int label = static_cast<int>(found.size());
            Component component;
            int left = x, right = x, top = y, bottom = y;
            labels[index] = label;
            stack.push_back(static_cast<int>(index));
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int px = at % width;
                const int py = at / width;
                ++component.pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                for (int ny = std::max(0, py - rowReach); ny <= std::min(height - 1, py + rowReach); ++ny) {
                    const uchar* neighbours = gray.constScanLine(ny);
                    for (int nx = std::max(0, px - 1); nx <= std::min(width - 1, px + 1); ++nx) {
                        const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
                        if (neighbours[nx] < threshold && labels[n] < 0) {
                            labels[n] = label;
                            stack.push_back(static_cast<int>(n));
                        }
                    }
                }
            }
            component.box = QRect(QPoint(left, top), QPoint(right, bottom));
            found.push_back(component);
        }
    }
    return found;
}

} // namespace pastrelo::InkComponents
