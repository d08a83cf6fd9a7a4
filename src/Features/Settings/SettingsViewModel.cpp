#include "SettingsViewModel.h"

#include <QVariantMap>

#include <algorithm>

namespace pastrelo {

SettingsViewModel::SettingsViewModel(QObject* parent)
    : QObject(parent)
{
}

QVariantList SettingsViewModel::tabs() const
{
    QVariantList entries;
    for (SettingsTab tab : allSettingsTabs) {
        entries.append(QVariantMap{
            {QStringLiteral("title"), rawValue(tab)},
            {QStringLiteral("iconName"), iconName(tab)},
            {QStringLiteral("glyph"), QString(QChar(iconGlyph(tab)))},
            {QStringLiteral("iconColor"), iconColor(tab)},
        });
    }
    return entries;
}

void SettingsViewModel::setSelectedTab(int index)
{
    if (index < 0 || index >= static_cast<int>(allSettingsTabs.size()))
        return;
    select(allSettingsTabs[static_cast<std::size_t>(index)]);
}

void SettingsViewModel::select(SettingsTab tab)
{
    if (tab == m_selected)
        return;
    m_selected = tab;
    Q_EMIT selectedTabChanged();
}

void SettingsViewModel::moveSelection(int delta)
{
    const int last = static_cast<int>(allSettingsTabs.size()) - 1;
    setSelectedTab(std::clamp(selectedTab() + delta, 0, last));
}

QString SettingsViewModel::heading() const
{
    return tr("Pastrelo Settings");
}

} // namespace pastrelo
