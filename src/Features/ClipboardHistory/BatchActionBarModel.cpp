#include "BatchActionBarModel.h"

#include <QVariant>

namespace pastrelo {

BatchActionBarModel::BatchActionBarModel(QObject* parent)
    : QObject(parent)
{
}

void BatchActionBarModel::setTexts(std::span<const std::pair<const char*, const char*>> texts)
{
    for (const auto& [name, text] : texts) {
        const bool known = setProperty(name, QVariant(QString::fromUtf8(text)));
        Q_ASSERT(known);
        Q_UNUSED(known);
    }
}

void BatchActionBarModel::setSelectedCount(int count)
{
    if (count == m_selectedCount)
        return;
    m_selectedCount = count;
    Q_EMIT changed();
}

void BatchActionBarModel::setDisplayedCount(int count)
{
    if (count == m_displayedCount)
        return;
    m_displayedCount = count;
    Q_EMIT changed();
}

QString BatchActionBarModel::selectAllSymbol() const
{
    return allSelected() ? QStringLiteral("checklist.checked") : QStringLiteral("checklist");
}

QString BatchActionBarModel::selectAllTooltip() const
{
    return allSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

QString BatchActionBarModel::selectAllLabel() const
{
    return allSelected() ? m_deselectAllLabelText : m_selectAllLabelText;
}

QString BatchActionBarModel::filled(const QString& format) const
{
    QString text = format;
    return text.replace(QLatin1String("%lld"), countText());
}

} // namespace pastrelo
