#include "ClipboardItemModel.h"

#include "ClipboardStore.h"

namespace pastrelo {
namespace {

QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

ClipboardItemModel::ClipboardItemModel(const ClipboardStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
}

int ClipboardItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.items().size());
}

QVariant ClipboardItemModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ClipboardItem& item = m_store.items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: return optionalText(item.text);
    case IdRole: return item.idString();
    case TypeRole: return rawValue(item.type);
    case ImagePathRole: return optionalText(item.imagePath);
    case FilePathRole: return optionalText(item.filePath);
    case SourceAppNameRole: return optionalText(item.sourceAppName);
    case SourceBundleIdentifierRole: return optionalText(item.sourceBundleIdentifier);
    case CreatedAtRole: return item.createdAt;
    case UpdatedAtRole: return item.updatedAt;
    case IsPinnedRole: return item.isPinned;
    case IsFavoriteRole: return item.isFavorite;
    case IsSensitiveRole: return item.isSensitive;
    case ContentHashRole: return item.contentHash ? QVariant(item.contentHash->toString()) : QVariant();
    case IsGifRole: return item.isGif();
    case GifURLStringRole: return optionalText(item.gifURLString());
    case ItemRole: return QVariant::fromValue(item);
    default: return {};
    }
}

QHash<int, QByteArray> ClipboardItemModel::roleNames() const
{
    // "id" is taken in QML delegates, hence "itemId".
    return {
        {IdRole, "itemId"},
        {TypeRole, "type"},
        {TextRole, "text"},
        {ImagePathRole, "imagePath"},
        {FilePathRole, "filePath"},
        {SourceAppNameRole, "sourceAppName"},
        {SourceBundleIdentifierRole, "sourceBundleIdentifier"},
        {CreatedAtRole, "createdAt"},
        {UpdatedAtRole, "updatedAt"},
        {IsPinnedRole, "isPinned"},
        {IsFavoriteRole, "isFavorite"},
        {IsSensitiveRole, "isSensitive"},
        {ContentHashRole, "contentHash"},
        {IsGifRole, "isGif"},
        {GifURLStringRole, "gifURLString"},
        {ItemRole, "item"},
    };
}

} // namespace pastrelo
