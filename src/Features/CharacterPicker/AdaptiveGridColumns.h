#pragma once

#include <QtGlobal>

namespace pastrelo {

// A grid that fits as many columns of at least `minimum` wide, `spacing` apart, as its width
// allows, and widens them up to `maximum` to share out what is left; the grid is centred.
struct AdaptiveGridColumns {
    qreal minimum;
    qreal maximum;
    qreal spacing;

    // At least one column, however narrow the width.
    int count(qreal width) const;
    // Each column's width, between minimum and maximum.
    qreal columnWidth(qreal width) const;
};

} // namespace pastrelo
