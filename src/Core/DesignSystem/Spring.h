#pragma once

#include <QEasingCurve>

namespace pastrelo::Spring {

// A spring released at rest at 0 and pulled to 1, described as the design describes springs:
// its response (the period of the undamped spring, in seconds) and damping fraction (1 is
// critically damped, less overshoots). The position after `seconds`.
double value(double seconds, double response, double dampingFraction);

// How long until it stays within tolerance of 1.
double settlingTime(double response, double dampingFraction, double tolerance = 0.001);

// The springs the views animate with, as easing curves over settlingMilliseconds(); the curve
// may pass 1 before it settles. A pair the design does not use gives a plain ease-out.
QEasingCurve curve(double response, double dampingFraction);
int settlingMilliseconds(double response, double dampingFraction);

} // namespace pastrelo::Spring
