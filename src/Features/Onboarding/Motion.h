#pragma once

#include <QVariantList>
#include <QVariantMap>

namespace pastrelo {

// How a look value travels to a new target: at once, along a timing curve, or as a spring
// given by its response (the period of the undamped oscillation) and damping fraction (1 is
// critically damped, smaller overshoots). The view animates with what toAnimation() gives.
struct Motion {
    enum class Kind { none, easeIn, easeOut, easeInOut, spring };

    Kind kind = Kind::none;
    double duration = 0; // seconds, timing curves
    double response = 0; // seconds, springs
    double damping = 1;  // springs; values above 1 are taken as 1

    static Motion none() { return {}; }
    static Motion easeIn(double seconds) { return {Kind::easeIn, seconds, 0, 1}; }
    static Motion easeOut(double seconds) { return {Kind::easeOut, seconds, 0, 1}; }
    static Motion easeInOut(double seconds) { return {Kind::easeInOut, seconds, 0, 1}; }
    static Motion spring(double response, double damping) { return {Kind::spring, 0, response, damping}; }

    // A spring's position at time t (seconds) on its way from 0 to 1, starting at rest.
    static double springPosition(double response, double damping, double t);

    // How long the animation runs: a spring until it stays within 0.1 % of its target.
    int durationMs() const;
    // The curve as cubic Bézier segments from (0, 0) to (1, 1), as QML's easing.bezierCurve
    // takes them: c1x, c1y, c2x, c2y, x, y per segment. A spring is sampled along its path.
    QVariantList bezierCurve() const;
    // {duration: ms, bezier: [...]}, read by the views' animations.
    QVariantMap toAnimation() const;

    friend bool operator==(const Motion&, const Motion&) = default;
};

} // namespace pastrelo
