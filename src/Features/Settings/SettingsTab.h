#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace pastrelo {

// The panes of the settings window, in sidebar order. The raw value is the pane's title, shown
// as it stands (not translated).
enum class SettingsTab { general, clipboard, appearance, shortcuts, privacy, accessibility, advanced, about };
inline constexpr std::array<SettingsTab, 8> allSettingsTabs{
    SettingsTab::general, SettingsTab::clipboard,
    SettingsTab::appearance, SettingsTab::shortcuts, SettingsTab::privacy, SettingsTab::accessibility,
    SettingsTab::advanced, SettingsTab::about};

QString rawValue(SettingsTab tab);
// Exactly the eight titles, case-sensitive.
std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw);

// The symbol the tab stands for, by its symbol name ("gearshape.fill"), and the code point of
// the Material Icons glyph drawn for it.
QString iconName(SettingsTab tab);
char16_t iconGlyph(SettingsTab tab);
QColor iconColor(SettingsTab tab);

// The pane's view, one QML file per pane beside this header.
QString paneViewName(SettingsTab tab);
QUrl paneSource(SettingsTab tab);

} // namespace pastrelo
