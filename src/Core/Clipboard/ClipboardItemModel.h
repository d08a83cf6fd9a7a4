#pragma once

#include <QAbstractListModel>

#include <vector>

namespace pastrelo {

class ClipboardStore;

// The store's history as a list model for QML, newest first. Only the store changes it, and it
// signals each change by rows (an insert, a move, a removal), never a reset on a copy.
class ClipboardItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        TextRole,
        ImagePathRole,
        FilePathRole,
        SourceAppNameRole,
        SourceBundleIdentifierRole,
        CreatedAtRole,
        UpdatedAtRole,
        IsPinnedRole,
        IsFavoriteRole,
        IsSensitiveRole,
        ContentHashRole,
        IsGifRole,
        GifURLStringRole,
        ItemRole, // the whole ClipboardItem, for views that hand it on (the item card)
    };
    Q_ENUM(Role)

    explicit ClipboardItemModel(const ClipboardStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // A removal too scattered to be told run by run comes as a reset. This goes first, with the
    // rows that go (ascending) while they are still there, so that a model following the store
    // can take them out of its own rows and need not start again from the reset.
    void rowsAboutToBeRemovedInReset(const std::vector<qsizetype>& rows);

private:
    friend class ClipboardStore;
    const ClipboardStore& m_store;
};

} // namespace pastrelo
