#include "SelectButtonTexts.h"

namespace pastrelo::SelectButtonTexts {

QString text(bool selectionMode)
{
    return selectionMode ? QStringLiteral("Done") : QStringLiteral("Select");
}

QString symbol(bool selectionMode)
{
    return selectionMode ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle");
}

QString tooltip(bool selectionMode, const Listed& listed)
{
    return selectionMode ? QStringLiteral("Exit selection mode")
                         : QStringLiteral("Select multiple %1 to paste or copy").arg(QLatin1String(listed.items));
}

QString accessibleName(bool selectionMode, const Listed& listed)
{
    return selectionMode ? QStringLiteral("Done, exit selection mode")
                         : QStringLiteral("Select multiple %1").arg(QLatin1String(listed.items));
}

QString accessibleHint(bool selectionMode, const Listed& listed)
{
    return selectionMode
        ? QStringLiteral("Exits multi-selection mode")
        : QStringLiteral("Allows choosing multiple %1 to copy, delete, or paste").arg(QLatin1String(listed.hintItems));
}

} // namespace pastrelo::SelectButtonTexts
