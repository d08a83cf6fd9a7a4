#include "Spring.h"

#include <cmath>
#include <numbers>

namespace pastrelo::Spring {

double value(double seconds, double response, double dampingFraction)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        return 1 - envelope * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
    }
    // Critically damped (and beyond, treated alike): no overshoot.
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

double settlingTime(double response, double dampingFraction, double tolerance)
{
    // The last millisecond at which it is still farther than tolerance from 1.
    double last = 0;
    for (int ms = 1; ms <= 10'000; ++ms) {
        const double t = ms / 1000.0;
        if (std::abs(value(t, response, dampingFraction) - 1) > tolerance)
            last = t;
    }
    return last + 0.001;
}

namespace {

// QEasingCurve takes a plain function: one instance per spring of the design.
template <int ResponseMs, int DampingPercent>
qreal progress(qreal p)
{
    constexpr double response = ResponseMs / 1000.0;
    constexpr double damping = DampingPercent / 100.0;
    static const double settle = settlingTime(response, damping);
    if (p >= 1)
        return 1;
    return value(p * settle, response, damping);
}

// Working out a settling time takes thousands of steps; each view's delegates ask for it.
template <int ResponseMs, int DampingPercent>
int settleMilliseconds()
{
    static const int ms = int(std::lround(settlingTime(ResponseMs / 1000.0, DampingPercent / 100.0) * 1000));
    return ms;
}

struct Known {
    int responseMs;
    int dampingPercent;
    QEasingCurve::EasingFunction function;
    int (*milliseconds)();
};

constexpr Known kKnown[] = {
    {350, 65, &progress<350, 65>, &settleMilliseconds<350, 65>}, // panel entrance
    {300, 70, &progress<300, 70>, &settleMilliseconds<300, 70>}, // a card's action row
    {300, 80, &progress<300, 80>, &settleMilliseconds<300, 80>}, // selection mode, batch bar
    {200, 70, &progress<200, 70>, &settleMilliseconds<200, 70>}, // round buttons growing on hover, kaomoji cards
    {200, 60, &progress<200, 60>, &settleMilliseconds<200, 60>}, // emoji and symbol cells growing on hover
};

const Known* find(double response, double dampingFraction)
{
    const int ms = int(std::lround(response * 1000));
    const int percent = int(std::lround(dampingFraction * 100));
    for (const Known& known : kKnown) {
        if (known.responseMs == ms && known.dampingPercent == percent)
            return &known;
    }
    return nullptr;
}

} // namespace

QEasingCurve curve(double response, double dampingFraction)
{
    QEasingCurve easing(QEasingCurve::OutCubic);
    if (const Known* known = find(response, dampingFraction))
        easing.setCustomType(known->function);
    return easing;
}

int settlingMilliseconds(double response, double dampingFraction)
{
    if (const Known* known = find(response, dampingFraction))
        return known->milliseconds();
    return int(std::lround(settlingTime(response, dampingFraction) * 1000));
}

} // namespace pastrelo::Spring
