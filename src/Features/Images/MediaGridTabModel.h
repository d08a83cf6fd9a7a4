#pragma once

#include "MediaGridCardRules.h"

#include "Core/Clipboard/ClipboardStore.h"
#include "Features/CharacterPicker/AdaptiveGridColumns.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pastrelo {

class PrivacyManager;
class SensitiveDisplayPolicy;

class MediaGridListModel;
class PasteService;

// What the images and GIF tabs share: the store, the search text, the grid's items and which
// of the empty, no-results and grid contents shows, and the card's star and trash. The tab's
// state starts afresh with each view. Main thread only.
class MediaGridTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The images or GIF tab model")
    Q_PROPERTY(pastrelo::ClipboardStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    // The grid's items (null without a store).
    Q_PROPERTY(QAbstractListModel* items READ items NOTIFY storeChanged)
    // All the tab's items, whatever the search; the header's count.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY countsChanged)
    // "empty", "noResults" or "grid" (also while a loading history has shown nothing yet).
    Q_PROPERTY(QString content READ content NOTIFY countsChanged)

public:
    // What the tab reaches outside itself; an empty member takes the program's own.
    struct Environment {
        PasteService* pasteService = nullptr;
        // Whether a card hides its item (the list card's masking of sensitive items); given, it
        // also hides the item's text from the search.
        std::function<bool(const ClipboardItem&)> isMasked;
        // Otherwise these decide both, as in the history.
        SensitiveDisplayPolicy* policy = nullptr;
        PrivacyManager* privacy = nullptr;
    };

    ClipboardStore* store() const { return m_store; }
    void setStore(ClipboardStore* store);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    QAbstractListModel* items() const;
    MediaGridListModel* list() const { return m_list; }
    int totalCount() const;
    int shownCount() const;
    QString content() const;

    void toggleFavorite(const QUuid& id);
    void deleteItem(const QUuid& id);
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void deleteItem(const QString& id);

    // The grid's adaptive columns: 160 to 200 points wide, 10 apart.
    static const AdaptiveGridColumns& columns();
    Q_INVOKABLE int columnCount(qreal width) const { return columns().count(width); }
    Q_INVOKABLE qreal columnWidth(qreal width) const { return columns().columnWidth(width); }
    Q_INVOKABLE qreal columnSpacing() const { return columns().spacing; }

Q_SIGNALS:
    void storeChanged();
    void searchQueryChanged();
    void countsChanged();

protected:
    MediaGridTabModel(MediaGridCardRules::Tab tab, Environment environment, QObject* parent);
    ~MediaGridTabModel() override;

    PasteService& pasteService() const;
    const ClipboardItem* itemById(const QUuid& id) const;
    // The selection the cards show; the GIF tab has none.
    virtual bool isSelected(const QUuid&) const { return false; }
    virtual bool isSelectionMode() const { return false; }
    static std::optional<QUuid> idFrom(const QString& text);

private:
    MediaGridCardRules::Tab m_tab;
    Environment m_environment;
    std::function<bool(const ClipboardItem&)> m_hidesFromSearch;
    QPointer<ClipboardStore> m_store;
    MediaGridListModel* m_list = nullptr;
    QString m_searchQuery;
};

} // namespace pastrelo
