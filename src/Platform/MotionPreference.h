#pragma once

#include <QVariant>

#include <chrono>
#include <optional>

namespace pastrelo::MotionPreference {

// Whether the desktop asks applications for less motion. Read from the settings portal:
// "org.freedesktop.appearance" "reduced-motion" (1 = reduce), else the GNOME interface's
// "enable-animations" (false = reduce) that the portal also serves. False without a session
// bus, without a portal or when it does not answer within the time-out; never starts a bus.
bool prefersReducedMotion(std::chrono::milliseconds timeout = std::chrono::milliseconds(300));

// The preference a portal value gives, or none for a value of another shape.
std::optional<bool> fromReducedMotion(const QVariant& value);
std::optional<bool> fromEnableAnimations(const QVariant& value);

} // namespace pastrelo::MotionPreference
