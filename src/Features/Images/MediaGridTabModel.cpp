#include "MediaGridTabModel.h"

#include "MediaGridListModel.h"

#include "Core/Security/PrivacyManager.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Services/PasteService.h"

namespace pastrelo {

MediaGridTabModel::MediaGridTabModel(MediaGridCardRules::Tab tab, Environment environment, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_environment(std::move(environment))
{
    if (m_environment.isMasked) {
        m_hidesFromSearch = m_environment.isMasked;
    } else {
        SensitiveDisplayPolicy* policy = m_environment.policy ? m_environment.policy : &SensitiveDisplayPolicy::shared();
        PrivacyManager* privacy = m_environment.privacy ? m_environment.privacy : &PrivacyManager::shared();
        m_environment.isMasked = [policy](const ClipboardItem& item) { return policy->shouldMask(item); };
        // The history's rule: a masked item is found by its text once it is unlocked.
        m_hidesFromSearch = [policy, privacy](const ClipboardItem& item) { return policy->hidesFromSearch(item, privacy); };
        const auto refresh = [this] {
            if (m_list)
                m_list->refreshMasking();
        };
        connect(policy, &SensitiveDisplayPolicy::changed, this, refresh);
        connect(privacy, &PrivacyManager::sessionRevisionChanged, this, refresh);
        connect(privacy, &PrivacyManager::unlockedItemsChanged, this, refresh);
    }
}

MediaGridTabModel::~MediaGridTabModel() = default;

const AdaptiveGridColumns& MediaGridTabModel::columns()
{
    static const AdaptiveGridColumns grid{160, 200, 10};
    return grid;
}

void MediaGridTabModel::setStore(ClipboardStore* store)
{
    if (store == m_store)
        return;
    delete m_list;
    m_list = nullptr;
    m_store = store;
    if (store) {
        m_list = new MediaGridListModel(*store, m_tab, this);
        m_list->setRowState({[this](const QUuid& id) { return isSelected(id); },
                             [this] { return isSelectionMode(); }, m_environment.isMasked, m_hidesFromSearch});
        m_list->setQuery(m_searchQuery);
        connect(m_list, &MediaGridListModel::countChanged, this, &MediaGridTabModel::countsChanged);
        connect(store, &ClipboardStore::loadingChanged, m_list, [this] { Q_EMIT countsChanged(); });
    }
    Q_EMIT storeChanged();
    Q_EMIT countsChanged();
}

void MediaGridTabModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    if (m_list)
        m_list->setQuery(query);
    Q_EMIT searchQueryChanged();
}

QAbstractListModel* MediaGridTabModel::items() const
{
    return m_list;
}

int MediaGridTabModel::totalCount() const
{
    return m_list ? m_list->totalCount() : 0;
}

int MediaGridTabModel::shownCount() const
{
    return m_list ? m_list->rowCount() : 0;
}

QString MediaGridTabModel::content() const
{
    // Rows still on their way may hold the first image or the first match: no placeholder yet.
    if (shownCount() == 0 && m_store && m_store->isLoading())
        return QStringLiteral("grid");
    if (totalCount() == 0)
        return QStringLiteral("empty");
    return shownCount() == 0 ? QStringLiteral("noResults") : QStringLiteral("grid");
}

PasteService& MediaGridTabModel::pasteService() const
{
    return m_environment.pasteService ? *m_environment.pasteService : PasteService::shared();
}

const ClipboardItem* MediaGridTabModel::itemById(const QUuid& id) const
{
    return m_store ? m_store->item(id) : nullptr;
}

std::optional<QUuid> MediaGridTabModel::idFrom(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

void MediaGridTabModel::toggleFavorite(const QUuid& id)
{
    if (m_store)
        m_store->toggleFavorite(id);
}

void MediaGridTabModel::deleteItem(const QUuid& id)
{
    if (m_store)
        m_store->deleteItem(id);
}

void MediaGridTabModel::toggleFavorite(const QString& id)
{
    if (const auto uuid = idFrom(id))
        toggleFavorite(*uuid);
}

void MediaGridTabModel::deleteItem(const QString& id)
{
    if (const auto uuid = idFrom(id))
        deleteItem(*uuid);
}

} // namespace pastrelo
