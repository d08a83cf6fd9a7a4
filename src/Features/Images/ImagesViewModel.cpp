#include "ImagesViewModel.h"

#include "MediaGridListModel.h"

#include "Features/ClipboardHistory/ItemCardRules.h"
#include "Features/ClipboardHistory/SelectButtonTexts.h"
#include "Services/PasteService.h"

#include <utility>

namespace pastrelo {

namespace {

constexpr SelectButtonTexts::Listed listedImages{"images", "images"};

const QString separator = QStringLiteral("\n");

// The bar's texts for images; "%lld" stands for the count.
constexpr std::pair<const char*, const char*> barTexts[] = {
    {"countFormat", "%lld images selected"},
    {"selectAllLabelText", "Select all images"},
    {"deselectAllLabelText", "Deselect all images"},
    {"selectAllHint", "Toggles selection for all images"},
    {"copyTooltip", "Copy selected images to clipboard"},
    {"copyLabelFormat", "Copy %lld selected images"},
    {"copyHint", "Copies selected images to clipboard"},
    {"deleteTooltip", "Delete selected images"},
    {"deleteLabelFormat", "Delete %lld selected images"},
    {"deleteHint", "Permanently deletes selected images"},
    {"pasteTooltip", "Paste all selected images (Return)"},
    {"pasteLabelFormat", "Paste %lld selected images"},
    {"pasteHint", "Inserts selected images into active app"},
    {"doneTooltip", "Done / Exit Selection Mode (Esc)"},
    {"doneLabel", "Done, exit selection mode"},
    {"doneHint", "Clears selection and closes action bar"},
};

} // namespace

ImagesViewModel::ImagesViewModel(QObject* parent)
    : ImagesViewModel(nullptr, {}, parent)
{
}

ImagesViewModel::ImagesViewModel(ClipboardStore* store, Environment environment, QObject* parent)
    : MediaGridTabModel(MediaGridCardRules::Tab::images, std::move(environment), parent)
    , m_selection([this](MultiSelection::Changes changes, const QList<QUuid>& touched) { publish(changes, touched); })
    , m_batchBar(new BatchActionBarModel(this))
{
    m_batchBar->setTexts(barTexts);
    // The bar's "all selected" compares the selection's size with the grid as shown.
    connect(this, &ImagesViewModel::selectionChanged, this, [this] {
        m_batchBar->setSelectedCount(selectedCount());
        m_batchBar->setDisplayedCount(shownCount());
    });
    // The search and the store change the grid as shown.
    connect(this, &MediaGridTabModel::countsChanged, this, &ImagesViewModel::selectionChanged);
    setStore(store);
    m_windowWillOpen = NotificationCenter::defaultCenter().addObserver(
        Notifications::windowWillOpen, this, [this](const Notification&) { leaveSelectionMode(); });
}

ImagesViewModel::~ImagesViewModel() = default;

bool ImagesViewModel::allSelected() const
{
    return list() ? selection().allSelected(*list()) : selectedCount() == 0;
}

void ImagesViewModel::publish(MultiSelection::Changes changes, const QList<QUuid>& touched)
{
    if (changes.testFlag(MultiSelection::Part::selectionMode)) {
        if (list())
            list()->refreshSelection(); // every card's badge and words
        Q_EMIT isSelectionModeChanged();
    } else if (changes.testFlag(MultiSelection::Part::selectedIds) && list()) {
        list()->refreshSelection(touched);
    }
    if (changes.testFlag(MultiSelection::Part::selectedIds))
        Q_EMIT selectionChanged();
}

void ImagesViewModel::click(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    if (ItemCardRules::hasShift(modifiers)) {
        selectRange(id);
    } else if (ItemCardRules::hasCommand(modifiers) || isBatchBarShown()) {
        toggleMultiSelect(id);
    } else {
        m_selection.dropAnchor();
        if (const ClipboardItem* item = itemById(id))
            pasteService().paste(*item);
    }
}

void ImagesViewModel::click(const QString& id, int modifiers)
{
    if (const auto uuid = idFrom(id))
        click(*uuid, Qt::KeyboardModifiers(modifiers));
}

void ImagesViewModel::toggleMultiSelect(const QUuid& id)
{
    m_selection.toggle(id);
}

void ImagesViewModel::selectRange(const QUuid& target)
{
    if (list())
        m_selection.selectRange(target, list());
}

void ImagesViewModel::toggleSelectionMode()
{
    if (isSelectionMode())
        leaveSelectionMode();
    else
        m_selection.setSelectionMode(true);
}

void ImagesViewModel::selectAll()
{
    if (list())
        m_selection.selectAll(list());
}

void ImagesViewModel::leaveSelectionMode()
{
    m_selection.clear();
}

QList<ClipboardItem> ImagesViewModel::selectedImages() const
{
    QList<ClipboardItem> result;
    if (!list() || selectedCount() == 0)
        return result;
    for (const ClipboardItem& item : list()->tabItems())
        if (selection().contains(item.id))
            result.append(item);
    return result;
}

void ImagesViewModel::copySelected()
{
    const QList<ClipboardItem> images = selectedImages();
    if (images.isEmpty())
        return;
    pasteService().copy(images, separator);
    leaveSelectionMode();
}

void ImagesViewModel::pasteSelected()
{
    const QList<ClipboardItem> images = selectedImages();
    if (images.isEmpty())
        return;
    pasteService().paste(images, separator);
    leaveSelectionMode();
}

void ImagesViewModel::deleteSelected()
{
    if (!store())
        return;
    store()->deleteItems(selection().selectedIds());
    leaveSelectionMode();
}

QString ImagesViewModel::selectButtonText() const
{
    return SelectButtonTexts::text(isSelectionMode());
}

QString ImagesViewModel::selectButtonSymbol() const
{
    return SelectButtonTexts::symbol(isSelectionMode());
}

QString ImagesViewModel::selectButtonTooltip() const
{
    return SelectButtonTexts::tooltip(isSelectionMode(), listedImages);
}

QString ImagesViewModel::selectButtonAccessibleName() const
{
    return SelectButtonTexts::accessibleName(isSelectionMode(), listedImages);
}

QString ImagesViewModel::selectButtonAccessibleHint() const
{
    return SelectButtonTexts::accessibleHint(isSelectionMode(), listedImages);
}

} // namespace pastrelo
