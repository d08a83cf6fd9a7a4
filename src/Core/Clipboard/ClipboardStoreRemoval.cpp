// Removing many items at once: the list and the views lose them in one step, the database its rows
// in one transaction written by a worker.
#include "ClipboardStore.h"

#include "Core/Storage/FileStorage.h"
#include "Platform/SystemLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>

namespace pastrelo {
namespace {

using Run = std::pair<qsizetype, qsizetype>; // first and last row

std::vector<Run> runsOf(const std::vector<qsizetype>& rows)
{
    std::vector<Run> runs;
    for (const qsizetype row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

// Told run by run, each removal moves the items below it; past these bounds the removal is told
// as one reset instead, announced with its rows so that the models following the store still
// pass it on as removals.
constexpr std::size_t kMaxRuns = 64;
constexpr qsizetype kMaxMoves = 250'000;

} // namespace

std::vector<qsizetype> ClipboardStore::rowsOf(const QSet<QUuid>& ids) const
{
    std::vector<qsizetype> rows;
    rows.reserve(static_cast<std::size_t>(std::min(ids.size(), m_items.size())));
    if (ids.size() > m_items.size() / 8) {
        // Much of the list: one walk costs less than a look-up for each id.
        for (qsizetype row = 0; row < m_items.size(); ++row) {
            if (ids.contains(m_items.at(row).id))
                rows.push_back(row);
        }
        return rows;
    }
    for (const QUuid& id : ids) {
        if (const std::optional<qsizetype> row = m_order.rowOf(id))
            rows.push_back(*row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ClipboardStore::deleteItems(const QSet<QUuid>& ids)
{
    if (deferWhileLoading([this, ids] { deleteItems(ids); }))
        return;
    removeAtOnce(rowsOf(ids), QStringLiteral("Failed to delete item from DB: "));
}

void ClipboardStore::removeAtOnce(std::vector<qsizetype> rows, const QString& failureText)
{
    if (rows.empty())
        return;
    RemovalWriter::Job job;
    job.failureText = failureText;
    job.items = takeRows(rows);
    job.rows = std::move(rows);
    forgetRemoved(job.items);
    job.ids.reserve(job.items.size());
    for (const ClipboardItem& item : std::as_const(job.items)) {
        job.ids.append(item.id);
        if (item.imagePath)
            job.imageFiles.append(*item.imagePath);
        if (m_pendingIds.remove(item.id))
            job.wasPending.insert(item.id);
    }
    Q_EMIT itemsChanged();
    if (!job.wasPending.isEmpty())
        updateKeyWatch();

    sqlite3* db = m_repository.handle();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file && job.ids.size() >= m_backgroundRemovalRows) {
        const quint64 serial = ++m_removalSerial;
        m_removal = std::make_unique<RemovalWriter>(QByteArray(file), std::move(job), this,
                                                    [this, serial] { finishRemoval(serial); });
        return;
    }
    // A few rows, or no file to open a second time (a memory database, or no connection): written
    // here, as a single delete is.
    try {
        m_repository.deleteItems(job.ids);
    } catch (const std::exception& error) {
        putBack(std::move(job), QString::fromUtf8(error.what()));
        return;
    }
    for (const QString& image : std::as_const(job.imageFiles))
        FileStorage::deleteFile(image);
}

// Ascending rows out of the list, told to the views; the order index follows at each step.
QList<ClipboardItem> ClipboardStore::takeRows(const std::vector<qsizetype>& rows)
{
    QList<ClipboardItem> removed;
    removed.reserve(static_cast<qsizetype>(rows.size()));
    const std::vector<Run> runs = runsOf(rows);
    const auto forgetOrder = [this, &removed](qsizetype first, qsizetype count) {
        // Fewer rows left than gone: listing them again is the cheaper way.
        if (count > m_items.size()) {
            QList<QUuid> ids;
            ids.reserve(m_items.size());
            for (const ClipboardItem& item : std::as_const(m_items))
                ids.append(item.id);
            m_order.rebuild(ids);
            return;
        }
        for (qsizetype i = first; i < first + count; ++i)
            m_order.remove(removed.at(i).id);
    };

    qsizetype moves = 0;
    qsizetype removedBelow = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        moves += m_items.size() - 1 - run->second - removedBelow;
        removedBelow += run->second - run->first + 1;
    }
    if (runs.size() <= kMaxRuns && moves <= kMaxMoves) {
        // Bottom up, so each removal moves only the rows below it.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const auto [first, last] = *run;
            m_model.beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
            const qsizetype taken = removed.size();
            for (qsizetype row = last; row >= first; --row)
                removed.append(std::move(m_items[row]));
            m_items.remove(first, last - first + 1);
            forgetOrder(taken, removed.size() - taken);
            m_model.endRemoveRows();
        }
        std::reverse(removed.begin(), removed.end());
        return removed;
    }

    Q_EMIT m_model.rowsAboutToBeRemovedInReset(rows);
    m_model.beginResetModel();
    qsizetype kept = 0;
    auto next = rows.cbegin();
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (next != rows.cend() && *next == row) {
            removed.append(std::move(m_items[row]));
            ++next;
        } else {
            if (kept != row)
                m_items[kept] = std::move(m_items[row]);
            ++kept;
        }
    }
    m_items.erase(m_items.begin() + kept, m_items.end());
    forgetOrder(0, removed.size());
    m_model.endResetModel();
    return removed;
}

// The look-ups by hash and the sweeps' queue lose the removed items (the order index has).
void ClipboardStore::forgetRemoved(const QList<ClipboardItem>& removed)
{
    if (removed.size() > m_items.size()) {
        rebuildIndexes();
        return;
    }
    QSet<QUuid> ids;
    ids.reserve(removed.size());
    for (const ClipboardItem& item : removed) {
        ids.insert(item.id);
        if (item.contentHash)
            m_idsByHash.remove(*item.contentHash, item.id);
    }
    m_sweepable.eraseIf([&ids](const SweepQueue::Entry& entry) { return ids.contains(entry.second); });
}

void ClipboardStore::waitForRemoval()
{
    if (m_removal)
        finishRemoval(m_removalSerial);
}

void ClipboardStore::finishRemoval(quint64 serial)
{
    // The notice of a write finished already by waitForRemoval() comes late: nothing to do.
    if (!m_removal || serial != m_removalSerial)
        return;
    m_removal->wait();
    const std::unique_ptr<RemovalWriter> writer = std::move(m_removal);
    if (const QString error = writer->error(); !error.isEmpty())
        putBack(writer->takeJob(), error);
    Q_EMIT removalFinished();
    if (!m_loader)
        applyDeferred();
}

// The rows are all still in the database, so the items go back where they were: nothing else
// changed the list meanwhile (changes wait for the write), and it shows what a restart would.
void ClipboardStore::putBack(RemovalWriter::Job job, const QString& error)
{
    SystemLog::print(job.failureText + error);
    const qsizetype total = m_items.size() + job.items.size();
    QList<ClipboardItem> merged;
    merged.reserve(total);
    qsizetype kept = 0;
    std::size_t taken = 0;
    for (qsizetype row = 0; row < total; ++row) {
        if (taken < job.rows.size() && job.rows[taken] == row)
            merged.append(std::move(job.items[static_cast<qsizetype>(taken++)]));
        else
            merged.append(std::move(m_items[kept++]));
    }
    replaceAll(std::move(merged));
    if (!job.wasPending.isEmpty()) {
        m_pendingIds.unite(job.wasPending);
        updateKeyWatch();
    }
}

} // namespace pastrelo
