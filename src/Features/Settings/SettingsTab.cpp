#include "SettingsTab.h"

#include "Core/DesignSystem/SymbolImages.h"

namespace pastrelo {

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::clipboard: return QStringLiteral("Clipboard");
    case SettingsTab::appearance: return QStringLiteral("Appearance");
    case SettingsTab::shortcuts: return QStringLiteral("Shortcuts");
    case SettingsTab::privacy: return QStringLiteral("Privacy");
    case SettingsTab::accessibility: return QStringLiteral("Accessibility");
    case SettingsTab::advanced: return QStringLiteral("Advanced");
    case SettingsTab::about: return QStringLiteral("About");
    }
    return QStringLiteral("General");
}

std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw)
{
    for (SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString iconName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("gearshape.fill");
    case SettingsTab::clipboard: return QStringLiteral("doc.on.clipboard.fill");
    case SettingsTab::appearance: return QStringLiteral("paintpalette.fill");
    case SettingsTab::shortcuts: return QStringLiteral("keyboard.fill");
    case SettingsTab::privacy: return QStringLiteral("lock.shield.fill");
    case SettingsTab::accessibility: return QStringLiteral("figure.roll");
    case SettingsTab::advanced: return QStringLiteral("slider.horizontal.3");
    case SettingsTab::about: return QStringLiteral("info.circle.fill");
    }
    return {};
}

char16_t iconGlyph(SettingsTab tab)
{
    return SymbolImages::codePoint(iconName(tab)).value_or(0);
}

QColor iconColor(SettingsTab tab)
{
    // The desktop's named system colours have no counterpart here: the usual light values.
    switch (tab) {
    case SettingsTab::general: return QColor(0, 122, 255);      // blue
    case SettingsTab::clipboard: return QColor(255, 45, 85);    // pink
    case SettingsTab::appearance: return QColor(255, 149, 0);   // orange
    case SettingsTab::shortcuts: return QColor(40, 205, 65);    // green
    case SettingsTab::privacy: return QColor(175, 82, 222);     // purple
    case SettingsTab::accessibility: return QColor(89, 173, 196); // teal
    case SettingsTab::advanced: return QColor(88, 86, 214);     // indigo
    case SettingsTab::about: return QColor(142, 142, 147);      // gray
    }
    return QColor(142, 142, 147);
}

QString paneViewName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("GeneralSettingsView");
    case SettingsTab::clipboard: return QStringLiteral("ClipboardSettingsView");
    case SettingsTab::appearance: return QStringLiteral("AppearanceSettingsView");
    case SettingsTab::shortcuts: return QStringLiteral("ShortcutsSettingsView");
    case SettingsTab::privacy: return QStringLiteral("PrivacySettingsView");
    case SettingsTab::accessibility: return QStringLiteral("AccessibilitySettingsView");
    case SettingsTab::advanced: return QStringLiteral("AdvancedSettingsView");
    case SettingsTab::about: return QStringLiteral("AboutSettingsView");
    }
    return QStringLiteral("GeneralSettingsView");
}

QUrl paneSource(SettingsTab tab)
{
    return QUrl(QStringLiteral("qrc:/Pastrelo/Features/Settings/") + paneViewName(tab) + QStringLiteral(".qml"));
}

} // namespace pastrelo
