// Removing many items at once: the list and the views lose them in one step, the database its rows
// in one transaction written by a worker.
#include "ClipboardStore.h"
#include "RowRuns.h"

#include "Core/Database/DatabaseError.h"
#include "Core/Database/FailureCause.h"
#include "Core/Storage/FileStorage.h"
#include "Platform/SystemLog.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace pastrelo {
namespace {

using Run = std::pair<qsizetype, qsizetype>; // first and last row

// Told run by run, each removal moves the items below it; past these bounds (and kMaxRowRuns) the
// removal is told as one reset instead, announced with its rows so that the models following the
// store still pass it on as removals.
constexpr qsizetype kMaxMoves = 250'000;
// From here on, a removal of most of the list keeps the old list for the job (see takeRows).
constexpr qsizetype kManyRows = 1024;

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

void ClipboardStore::removeAtOnce(std::vector<qsizetype> rows, const QString& failureText, bool sweep)
{
    if (rows.empty())
        return;
    sqlite3* db = m_repository.handle();
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const bool inBackground = file && *file && static_cast<qsizetype>(rows.size()) >= m_backgroundRemovalRows;
    if (!inBackground) {
        // A few rows, or no file to open a second time (a memory database, or no connection):
        // written here, as a single delete is, before the list changes, so that a refused write
        // leaves the list as it is.
        QList<QUuid> ids;
        ids.reserve(static_cast<qsizetype>(rows.size()));
        for (const qsizetype row : rows)
            ids.append(m_items.at(row).id);
        try {
            m_repository.deleteItems(ids);
        } catch (const std::exception& error) {
            SystemLog::print(failureText + QString::fromUtf8(error.what()));
            if (sweep) {
                m_sweepRetryAfter.setRemainingTime(m_sweepRetryDelay);
                const auto* database = dynamic_cast<const DatabaseError*>(&error);
                m_writeFailures.sweepFailed(FailureCause::of(error), database ? database->engineCode() : 0,
                                            m_repository);
                if (FailureCause::isDamage(error) && !m_writeFailures.isDamageRuledOut())
                    checkForDamage();
            } else {
                m_writeFailures.removalFailed(FailureCause::of(error), m_repository);
            }
            return;
        }
    }
    RemovalWriter::Job job;
    job.isSweep = sweep;
    job.failureText = failureText;
    job.rows = std::move(rows);
    takeRows(job);
    forgetRemoved(job);
    for (const QUuid& id : std::as_const(m_pendingIds)) {
        if (!m_order.contains(id))
            job.wasPending.insert(id);
    }
    Q_EMIT itemsChanged();
    if (!job.wasPending.isEmpty()) {
        m_pendingIds.subtract(job.wasPending);
        for (const QUuid& id : std::as_const(job.wasPending))
            m_writeFailures.forget(id);
        updateKeyWatch();
    }

    if (inBackground) {
        const quint64 serial = ++m_removalSerial;
        m_listedDuringRemoval = 0;
        m_removal = std::make_unique<RemovalWriter>(QByteArray(file), std::move(job), this,
                                                    [this, serial] { finishRemoval(serial); });
        return;
    }
    QList<QUuid> ids;
    QStringList images;
    job.idsAndFiles(ids, images);
    m_writeFailures.removalWritten();
    job.wipeRemovedTexts();
    for (const QString& image : std::as_const(images))
        FileStorage::deleteFile(image);
}

// Takes the job's rows out of the list and tells the views; the order index follows at each step.
// When most of the list goes, the rows that stay move to a new list and the old one becomes the
// job's: a hundred thousand items are not moved (into pages the process has to be given first)
// just to be freed.
void ClipboardStore::takeRows(RemovalWriter::Job& job)
{
    const std::vector<qsizetype>& rows = job.rows;
    const std::vector<Run> runs = runsOf(rows);
    const qsizetype total = m_items.size();
    const auto removing = static_cast<qsizetype>(rows.size());
    const bool mostGo = removing >= kManyRows && removing * 2 >= total;

    const auto keepTheRest = [&] {
        QList<ClipboardItem> kept;
        kept.reserve(total - removing);
        auto next = rows.cbegin();
        for (qsizetype row = 0; row < total; ++row) {
            if (next != rows.cend() && *next == row)
                ++next;
            else
                kept.append(std::move(m_items[row]));
        }
        job.items = std::exchange(m_items, std::move(kept));
        job.itemsAreWholeList = true;
    };
    const auto forgetOrder = [this](const auto& forEachGone, qsizetype count) {
        // Fewer rows left than gone: listing them again is the cheaper way.
        if (count > m_items.size()) {
            QList<QUuid> ids;
            ids.reserve(m_items.size());
            for (const ClipboardItem& item : std::as_const(m_items))
                ids.append(item.id);
            m_order.rebuild(ids);
        } else {
            forEachGone([this](const ClipboardItem& item) { m_order.remove(item.id); });
        }
    };
    const auto forgetOrderOfJob = [&] {
        forgetOrder([&](const auto& function) { job.forEachItem(function); }, removing);
    };

    qsizetype moves = 0;
    qsizetype removedBelow = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        moves += total - 1 - run->second - removedBelow;
        removedBelow += run->second - run->first + 1;
    }
    if (runs.size() == 1 && mostGo) {
        m_model.beginRemoveRows(QModelIndex(), static_cast<int>(rows.front()), static_cast<int>(rows.back()));
        keepTheRest();
        forgetOrderOfJob();
        m_model.endRemoveRows();
        return;
    }
    if (runs.size() <= kMaxRowRuns && moves <= kMaxMoves && !mostGo) {
        // Bottom up, so each removal moves only the rows below it.
        job.items.reserve(removing);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const auto [first, last] = *run;
            m_model.beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
            const qsizetype taken = job.items.size();
            for (qsizetype row = last; row >= first; --row)
                job.items.append(std::move(m_items[row]));
            m_items.remove(first, last - first + 1);
            forgetOrder(
                [&](const auto& function) {
                    for (qsizetype i = taken; i < job.items.size(); ++i)
                        function(job.items.at(i));
                },
                job.items.size() - taken);
            m_model.endRemoveRows();
        }
        std::reverse(job.items.begin(), job.items.end());
        return;
    }

    Q_EMIT m_model.rowsAboutToBeRemovedInReset(rows);
    m_model.beginResetModel();
    if (mostGo) {
        keepTheRest();
    } else {
        // The removed rows out into the job's list, the others closed up in place.
        job.items.reserve(removing);
        qsizetype kept = 0;
        auto next = rows.cbegin();
        for (qsizetype row = 0; row < total; ++row) {
            if (next != rows.cend() && *next == row) {
                job.items.append(std::move(m_items[row]));
                ++next;
            } else {
                if (kept != row)
                    m_items[kept] = std::move(m_items[row]);
                ++kept;
            }
        }
        m_items.erase(m_items.begin() + kept, m_items.end());
    }
    forgetOrderOfJob();
    m_model.endResetModel();
}

// The look-ups by hash and the sweeps' queue lose the removed items (the order index has).
void ClipboardStore::forgetRemoved(const RemovalWriter::Job& job)
{
    if (static_cast<qsizetype>(job.rows.size()) > m_items.size()) {
        rebuildIndexes();
        return;
    }
    QSet<QUuid> ids;
    ids.reserve(static_cast<qsizetype>(job.rows.size()));
    job.forEachItem([&](const ClipboardItem& item) {
        ids.insert(item.id);
        if (item.contentHash)
            m_idsByHash.remove(*item.contentHash, item.id);
    });
    m_sweepable.eraseIf([&ids](const SweepQueue::Entry& entry) { return ids.contains(entry.second); });
}

void ClipboardStore::waitForRemoval()
{
    // A change that waited for the write may be a removal of its own, or a row written off the
    // main thread (never both at once: each makes the other wait).
    while (m_removal || m_rowWrite) {
        if (m_rowWrite)
            finishRowWrite(m_rowWriteSerial);
        else
            finishRemoval(m_removalSerial);
    }
}

void ClipboardStore::finishRemoval(quint64 serial)
{
    // The notice of a write finished already by waitForRemoval() comes late: nothing to do.
    if (!m_removal || serial != m_removalSerial)
        return;
    m_removal->wait();
    const std::unique_ptr<RemovalWriter> writer = std::move(m_removal);
    if (const QString error = writer->error(); !error.isEmpty())
        putBack(writer->takeJob(), error, writer->cause());
    else
        m_writeFailures.removalWritten();
    m_listedDuringRemoval = 0;
    Q_EMIT removalFinished();
    if (m_loader)
        return;
    applyDeferred();
    // The copies listed during the write, unless a removal that waited is being written now.
    if (!m_removal)
        writePendingNow();
}

// The rows are all still in the database, so the items go back where they were: nothing but new
// copies on top changed the list meanwhile (other changes wait for the write), and it shows what
// a restart would. The user is told, or the list would just fill again.
void ClipboardStore::putBack(RemovalWriter::Job job, const QString& error, const QString& cause)
{
    SystemLog::print(job.failureText + error);
    if (job.isSweep) {
        m_sweepRetryAfter.setRemainingTime(m_sweepRetryDelay);
        m_writeFailures.sweepFailed(cause, 0, m_repository);
    } else {
        m_writeFailures.removalFailed(cause, m_repository);
    }
    QList<ClipboardItem> merged;
    // Copies listed during the write stay on top; the rows below them are the ones the job left.
    const qsizetype onTop = std::exchange(m_listedDuringRemoval, 0);
    qsizetype kept = onTop;
    auto removed = job.rows.cbegin();
    if (job.itemsAreWholeList) {
        // The list as it was, its other rows given back their items.
        merged = std::move(job.items);
        for (qsizetype row = 0; row < merged.size(); ++row) {
            if (removed != job.rows.cend() && *removed == row)
                ++removed;
            else
                merged[row] = std::move(m_items[kept++]);
        }
        if (onTop > 0) {
            QList<ClipboardItem> withTop;
            withTop.reserve(onTop + merged.size());
            for (qsizetype row = 0; row < onTop; ++row)
                withTop.append(std::move(m_items[row]));
            for (ClipboardItem& item : merged)
                withTop.append(std::move(item));
            merged = std::move(withTop);
        }
    } else {
        const qsizetype total = m_items.size() - onTop + job.items.size();
        merged.reserve(onTop + total);
        for (qsizetype row = 0; row < onTop; ++row)
            merged.append(std::move(m_items[row]));
        qsizetype taken = 0;
        for (qsizetype row = 0; row < total; ++row) {
            if (removed != job.rows.cend() && *removed == row) {
                merged.append(std::move(job.items[taken++]));
                ++removed;
            } else {
                merged.append(std::move(m_items[kept++]));
            }
        }
    }
    replaceAll(std::move(merged));
    if (!job.wasPending.isEmpty()) {
        m_pendingIds.unite(job.wasPending);
        updateKeyWatch();
    }
}

} // namespace pastrelo
