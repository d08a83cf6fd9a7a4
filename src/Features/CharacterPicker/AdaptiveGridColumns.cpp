#include "AdaptiveGridColumns.h"

#include <algorithm>
#include <cmath>

namespace pastrelo {

int AdaptiveGridColumns::count(qreal width) const
{
    const qreal fitting = std::floor((width + spacing) / (minimum + spacing));
    return std::max(1, static_cast<int>(std::isfinite(fitting) ? std::min<qreal>(fitting, 10000) : 1));
}

qreal AdaptiveGridColumns::columnWidth(qreal width) const
{
    const int columns = count(width);
    const qreal shared = (width - spacing * (columns - 1)) / columns;
    return std::clamp(shared, minimum, maximum);
}

} // namespace pastrelo
