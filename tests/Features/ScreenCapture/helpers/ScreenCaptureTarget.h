#pragma once

// Where the capture tests' target window draws, in the screen's pixels.
#include <QColor>
#include <QRect>
#include <QString>

namespace pastrelo::test::captureTarget {

inline const QRect windowRect{40, 60, 900, 320};
inline const QString text = QStringLiteral("Pastrelo reads this line");
inline const QRect textRect{60, 90, 620, 80};     // the text with a white margin all round
inline const QRect blockRect{700, 220, 200, 120}; // a solid block of one colour
inline const QColor blockColour{30, 140, 210};

} // namespace pastrelo::test::captureTarget
