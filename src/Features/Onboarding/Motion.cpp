#include "Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pastrelo {
namespace {

constexpr double kSettleTolerance = 0.001;
// Qt 6.4's Bézier easing writes past its buffers with more than ten segments.
constexpr int kSpringSegments = 10;

double clampedDamping(double damping)
{
    return std::clamp(damping, 0.05, 1.0);
}

// Velocity of the unit spring at time t (position per second).
double springVelocity(double response, double damping, double t)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = clampedDamping(damping);
    if (zeta >= 1.0)
        return omega * omega * t * std::exp(-omega * t);
    const double decay = zeta * omega;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-decay * t) * std::sin(omegaD * t) * omega * omega / omegaD;
}

double springSettleSeconds(double response, double damping)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = clampedDamping(damping);
    if (zeta >= 1.0) {
        // (1 + wt) e^(-wt) falls below the tolerance: solve by stepping, it is monotonic.
        double t = 0;
        while ((1 + omega * t) * std::exp(-omega * t) > kSettleTolerance)
            t += 0.001;
        return t;
    }
    // The envelope of the oscillation bounds the distance to the target.
    return std::log(1 / (kSettleTolerance * std::sqrt(1 - zeta * zeta))) / (zeta * omega);
}

QVariantList cubic(double c1x, double c1y, double c2x, double c2y)
{
    return {c1x, c1y, c2x, c2y, 1.0, 1.0};
}

} // namespace

double Motion::springPosition(double response, double damping, double t)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = clampedDamping(damping);
    if (zeta >= 1.0)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    const double decay = zeta * omega;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(omegaD * t) + decay / omegaD * std::sin(omegaD * t));
}

int Motion::durationMs() const
{
    switch (kind) {
    case Kind::none:
        return 0;
    case Kind::easeIn:
    case Kind::easeOut:
    case Kind::easeInOut:
        return static_cast<int>(std::lround(std::max(0.0, duration) * 1000));
    case Kind::spring:
        if (response <= 0)
            return 0;
        return static_cast<int>(std::ceil(springSettleSeconds(response, damping) * 1000));
    }
    return 0;
}

QVariantList Motion::bezierCurve() const
{
    switch (kind) {
    case Kind::none:
        return cubic(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3);
    // The standard curves of the platform's animation timing functions.
    case Kind::easeIn:
        return cubic(0.42, 0, 1, 1);
    case Kind::easeOut:
        return cubic(0, 0, 0.58, 1);
    case Kind::easeInOut:
        return cubic(0.42, 0, 0.58, 1);
    case Kind::spring:
        break;
    }
    if (response <= 0)
        return cubic(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3);
    // Hermite segments through samples of the spring, written as Bézier control points: each
    // control point lies a third of the segment along the tangent at its end.
    const double total = durationMs() / 1000.0;
    QVariantList curve;
    curve.reserve(kSpringSegments * 6);
    double x0 = 0, y0 = 0, slope0 = springVelocity(response, damping, 0) * total;
    for (int i = 1; i <= kSpringSegments; ++i) {
        const double x1 = double(i) / kSpringSegments;
        const double t1 = x1 * total;
        const bool last = i == kSpringSegments;
        const double y1 = last ? 1.0 : springPosition(response, damping, t1);
        const double slope1 = last ? 0.0 : springVelocity(response, damping, t1) * total;
        const double h = x1 - x0;
        curve << x0 + h / 3 << y0 + slope0 * h / 3 << x1 - h / 3 << y1 - slope1 * h / 3 << x1 << y1;
        x0 = x1;
        y0 = y1;
        slope0 = slope1;
    }
    return curve;
}

QVariantMap Motion::toAnimation() const
{
    return {{QStringLiteral("duration"), durationMs()}, {QStringLiteral("bezier"), bezierCurve()}};
}

} // namespace pastrelo
