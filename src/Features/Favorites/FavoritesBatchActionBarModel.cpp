#include "FavoritesBatchActionBarModel.h"

#include "FavoritesViewModel.h"

namespace pastrelo {

FavoritesBatchActionBarModel::FavoritesBatchActionBarModel(QObject* parent)
    : QObject(parent)
{
}

void FavoritesBatchActionBarModel::setViewModel(FavoritesViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    disconnect(m_selection);
    disconnect(m_derived);
    m_viewModel = viewModel;
    if (viewModel) {
        m_selection = connect(viewModel, &FavoritesViewModel::selectedItemIDsChanged, this,
                              &FavoritesBatchActionBarModel::changed);
        m_derived = connect(viewModel, &FavoritesViewModel::derivedChanged, this,
                            &FavoritesBatchActionBarModel::changed);
    }
    Q_EMIT changed();
}

int FavoritesBatchActionBarModel::count() const
{
    return m_viewModel ? m_viewModel->selectedCount() : 0;
}

bool FavoritesBatchActionBarModel::allSelected() const
{
    return !m_viewModel || m_viewModel->allSelected();
}

QString FavoritesBatchActionBarModel::countText() const
{
    return QString::number(count());
}

QString FavoritesBatchActionBarModel::countTooltip() const
{
    return QStringLiteral("%1 items selected").arg(count());
}

QString FavoritesBatchActionBarModel::selectAllSymbol() const
{
    return allSelected() ? QStringLiteral("checklist.checked") : QStringLiteral("checklist");
}

QString FavoritesBatchActionBarModel::selectAllTooltip() const
{
    return allSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

QString FavoritesBatchActionBarModel::selectAllAccessibleName() const
{
    return allSelected() ? QStringLiteral("Deselect all items") : QStringLiteral("Select all items");
}

QString FavoritesBatchActionBarModel::selectAllAccessibleHint()
{
    return QStringLiteral("Toggles selection for all favorite items");
}

QString FavoritesBatchActionBarModel::copyTooltip() { return QStringLiteral("Copy selected items to clipboard"); }

QString FavoritesBatchActionBarModel::copyAccessibleName() const
{
    return QStringLiteral("Copy %1 selected items").arg(count());
}

QString FavoritesBatchActionBarModel::copyAccessibleHint()
{
    return QStringLiteral("Copies selected favorite items to clipboard");
}

QString FavoritesBatchActionBarModel::deleteTooltip() { return QStringLiteral("Delete selected items"); }

QString FavoritesBatchActionBarModel::deleteAccessibleName() const
{
    return QStringLiteral("Delete %1 selected items").arg(count());
}

QString FavoritesBatchActionBarModel::deleteAccessibleHint()
{
    return QStringLiteral("Permanently deletes selected items from history");
}

QString FavoritesBatchActionBarModel::pasteTooltip() { return QStringLiteral("Paste all selected items (Return)"); }

QString FavoritesBatchActionBarModel::pasteAccessibleName() const
{
    return QStringLiteral("Paste %1 selected items").arg(count());
}

QString FavoritesBatchActionBarModel::pasteAccessibleHint()
{
    return QStringLiteral("Inserts all selected favorite items into active application");
}

QString FavoritesBatchActionBarModel::doneTooltip() { return QStringLiteral("Done / Exit Selection Mode (Esc)"); }
QString FavoritesBatchActionBarModel::doneAccessibleName() { return QStringLiteral("Done, exit selection mode"); }
QString FavoritesBatchActionBarModel::doneAccessibleHint()
{
    return QStringLiteral("Clears selection and closes action bar");
}

void FavoritesBatchActionBarModel::toggleSelectAll()
{
    if (m_viewModel)
        m_viewModel->selectAll();
}

// A disabled button does nothing even when pressed through assistive technology.
void FavoritesBatchActionBarModel::copy()
{
    if (m_viewModel && actionsEnabled())
        m_viewModel->copySelected();
}

void FavoritesBatchActionBarModel::deleteSelected()
{
    if (m_viewModel && actionsEnabled())
        m_viewModel->deleteSelected();
}

void FavoritesBatchActionBarModel::paste()
{
    if (m_viewModel && actionsEnabled())
        m_viewModel->pasteSelected();
}

void FavoritesBatchActionBarModel::done()
{
    if (m_viewModel)
        m_viewModel->done();
}

} // namespace pastrelo
