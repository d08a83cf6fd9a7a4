#pragma once

#include <QString>

namespace pastrelo {

// The alert shown when an action needs what this session does not offer (the XTEST extension
// of an X11 server): what is missing and what is left to the user. There is nothing to grant,
// so its one button only closes it.
struct PermissionAlert {
    enum class Style { informational, warning };

    Style style = Style::informational;
    QString title;
    QString message;
    QString button;

    bool operator==(const PermissionAlert&) const = default;
};

// Shows the alert as a modal message box and returns once it is closed.
void runPermissionAlert(const PermissionAlert& alert);

} // namespace pastrelo
