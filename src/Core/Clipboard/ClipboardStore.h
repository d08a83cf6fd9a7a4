#pragma once

#include "ClipboardItemModel.h"
#include "ContentHashIndex.h"
#include "HistoryWriteFailures.h"
#include "ItemOrderIndex.h"
#include "RemovalWriter.h"
#include "RowWriter.h"
#include "SweepQueue.h"
#include "Core/Database/DamageCheck.h"
#include "Core/Database/DatabaseError.h"
#include "Core/Security/EncryptionKeyWatcher.h"
#include "Models/ClipboardItem.h"
#include "Repositories/ClipboardRepository.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace pastrelo {

// The one owner of the clipboard history in memory, newest first. Every change is written
// through to the database and published at once: row by row on `items` (the model QML binds
// to) and as itemsChanged() for C++ observers. Database failures are printed, never thrown;
// the list keeps the change. Main thread only.
//
// Without the data key (a locked keyring, an installation identifier that cannot be had) no
// text can be sealed or opened. Rows whose text cannot be opened then stay in the database,
// out of the list ("locked"); copies made meanwhile are listed but kept in memory ("pending").
// A retry every few seconds, and one at every opening of the panel, notices the key: the locked
// rows join the list and the pending copies are hashed (merging as usual) and written. The
// limit, retention and clear-all only ever touch listed items, so no row is removed for being
// unreadable.
//
// A copy whose write fails (a full disk, a history file that cannot be opened, a lock another
// program holds) is pending in the same way: it stays listed and is written, media file first,
// oldest first, at the next copy or retry round once writing works again; so is an item whose
// pin or star could not be written (its row is written whole again). The main connection waits
// for a lock only briefly (DatabaseManager::mainBusyTimeoutMs). writeFailures() tells the user of
// each such episode once. A write the engine breaks off for damage has the file checked off the
// main thread; damage found there is reported as historyDamaged(), as a load reports it.
class ClipboardStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* items READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    // More rows are on their way (a background load): an empty view is not the whole story yet.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)

public:
    using Clock = std::function<QDateTime()>;

    // Uses the shared database connection; loads the history at once (which fails, with its
    // printed line, while the connection is not open yet).
    explicit ClipboardStore(QObject* parent = nullptr);
    explicit ClipboardStore(ClipboardRepository repository, QObject* parent = nullptr);
    ~ClipboardStore() override;

    const QList<ClipboardItem>& items() const noexcept { return m_items; }
    ClipboardItemModel* model() noexcept { return &m_model; }
    int count() const noexcept { return static_cast<int>(m_items.size()); }

    // Look-ups without walking the list. The pointer is valid until the next change.
    std::optional<qsizetype> rowOf(const QUuid& id) const;
    const ClipboardItem* item(const QUuid& id) const;
    // The media name (MediaSweeper::mediaName) of every image and file path the listed items refer to.
    QSet<QString> mediaFileNames() const;

    void reloadFromDatabase();

    // The same load on a worker thread (over a connection of its own), in two steps so that a long
    // history shows at once: the newest `firstRows` items as soon as they are read, then the rest
    // appended below them when it is all in, a part at each turn of the event loop. Changes asked
    // for in between (a copy, a delete, a sweep) wait and are applied in their order once the
    // history is complete, so none is lost or applied to half a list. loadingFinished() follows in
    // either case; at once only when there is no database file to read.
    void loadFromDatabaseInBackground(int firstRows = defaultFirstRows);
    // How many rows the end of a background load appends at each turn (tests).
    void setRowsPerLoadStep(qsizetype rows) { m_rowsPerLoadStep = std::max<qsizetype>(1, rows); }
    static constexpr qsizetype defaultRowsPerLoadStep = 16'384;
    bool isLoading() const noexcept { return m_loader != nullptr; }
    // Takes in the newest rows of a background load now, waiting for the worker up to `wait`
    // for them, rather than when its notice comes: a window about to show the list first shows
    // them. Nothing when there is no load or they are in already.
    void showNewestRowsWithin(std::chrono::milliseconds wait);
    static constexpr int defaultFirstRows = 200;

    // A copy: an item with the same content hash moves to the top (keeping everything but its
    // update time) and the new one is dropped; otherwise the new item goes on top.
    void add(const ClipboardItem& item);
    // The same with the item's text sealed ahead (see textSealer), so that a long text's row is
    // written without sealing it here. Such a row is written off the main thread, over a
    // connection of its own, while the item is listed at once; changes asked for meanwhile wait
    // for that write, as for a removal's. A failed write leaves the item pending, as any other.
    void add(const ClipboardItem& item, std::shared_ptr<const QByteArray> sealedText);
    // A row sealed ahead is being written.
    bool isWritingRow() const noexcept { return m_rowWrite != nullptr; }
    // Seals a text as the history stores it; none when it cannot now (no key). Safe on any thread
    // while the store lives.
    std::function<std::optional<QByteArray>(const QString&)> textSealer() const;
    void deleteItem(const QUuid& id);
    // Removes these items at once (ids not listed are ignored): the list loses them in one step and
    // their rows go in one transaction, their image files after. Many rows (a database file
    // taking a second for a hundred thousand) are written off the main thread; changes asked
    // for meanwhile wait for that write, as during a background load, except a new copy, which
    // is listed at once and written after it. A failed write puts the items back where they
    // were and tells the user. Single deletes and the sweeps take the same way.
    void deleteItems(const QSet<QUuid>& ids);
    // From how many rows a removal is written off the main thread (tests).
    void setBackgroundRemovalThreshold(qsizetype rows) { m_backgroundRemovalRows = rows; }
    static constexpr qsizetype defaultBackgroundRemovalRows = 1000;
    // A removal's rows are being deleted.
    bool isWritingRemoval() const noexcept { return m_removal != nullptr; }
    // Blocks until a removal or a row being written is done and its outcome applied (with the
    // changes that waited for it, and any removal among them).
    void waitForRemoval();
    void togglePin(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    // Removes every unpinned item (starred ones too) at once, as deleteItems() does.
    void clearAll();
    // Trims the oldest items beyond `limit`; pinned and starred items are kept. Both sweeps remove
    // what they pick as deleteItems() does.
    void enforceLimit(int limit);
    // Removes items created more than `hours` ago; pinned and starred items are kept.
    void enforceRetention(int hours);

    // The time source for update times and the retention cut-off (tests).
    void setClock(Clock clock);

    // Rows kept out of the list until the data key is there.
    int lockedItemCount() const { return static_cast<int>(m_lockedIds.size()); }
    // Listed items not written yet, for want of the data key or because their write failed.
    int pendingItemCount() const { return static_cast<int>(m_pendingIds.size()); }
    bool isWaitingForKey() const { return !m_lockedIds.isEmpty() || !m_pendingIds.isEmpty(); }
    // Tries for the key now, while waiting for it; what follows comes when it answers.
    void retryLockedItems();
    void setKeyRetryInterval(std::chrono::milliseconds interval);
    // How long the sweeps wait after one failed to be written (tests).
    static constexpr std::chrono::milliseconds defaultSweepRetryDelay{5000};
    void setSweepRetryDelay(std::chrono::milliseconds delay) { m_sweepRetryDelay = delay; }
    // One more try at writing the pending items now (at quit), without asking the keyring: a
    // removal being written and a load are finished first.
    void writePendingNow();
    // The history file was replaced by a fresh one (after historyDamaged()): every listed item
    // is written into it, newest first, and rewriteFinished() follows the last. Rows held back
    // for the key stay in the file moved aside.
    void moveIntoFreshHistory();
    bool isRewriting() const noexcept { return m_rewriting; }
    HistoryWriteFailures& writeFailures() noexcept { return m_writeFailures; }

Q_SIGNALS:
    void itemsChanged();
    // The whole history is in memory, or its load failed (with its printed line).
    void loadingFinished();
    // isLoading() changed; when it turns false, the rows read and the changes queued are in.
    void loadingChanged();
    // lockedItemCount() or pendingItemCount() changed.
    void lockedItemsChanged();
    // A removal's write is over (isWritingRemoval() is false again), written or put back.
    void removalFinished();
    // A background load could not read the rows, or a write was refused as damaged, and
    // quick_check finds the file damaged.
    void historyDamaged(const QString& problem);
    // Every item listed when moveIntoFreshHistory() was called is in the fresh file.
    void rewriteFinished();

private:
    struct Loader;
    // The look-ups kept beside the list, built for a whole list at once.
    struct Indexes {
        ItemOrderIndex order;
        ContentHashIndex byHash;
        SweepQueue sweepable;
    };
    static Indexes indexesOf(const QList<ClipboardItem>& items);
    void takeIndexes(Indexes indexes);

    static bool isSpared(const ClipboardItem& item) { return item.isPinned || item.isFavorite; }
    static void printFailure(const QString& what, const std::exception& error);

    void loadFromDatabase();
    // Rows that do not open with the key: told once (and again only when there are more).
    void tellUnreadable(qsizetype rows);
    QList<ClipboardItem> withPendingOnTop(QList<ClipboardItem> loaded) const;
    // Queues a change while a background load runs or a removal is being written; false when
    // neither is.
    bool deferWhileLoading(std::function<void()> change);
    // The same for a sweep, which never makes a new copy wait (see listsDuringRemoval).
    bool deferSweep(std::function<void()> sweep);
    qint64 retentionCutoff(int hours) const;
    void showNewestRows();
    void finishBackgroundLoad();
    // The same, with every part appended before it returns.
    void finishBackgroundLoadNow();
    // Appends the next part of a finished background load; the last one ends the load.
    void appendLoadedPart();
    void endBackgroundLoad(const std::optional<QString>& damage);
    // Ends any load in progress for observers: loadingChanged() if it was reported, then loadingFinished().
    void reportLoadingFinished();
    void applyDeferred();
    void replaceAll(QList<ClipboardItem> items);
    void rebuildIndexes();
    void indexInsert(const ClipboardItem& item);
    void indexRemove(const ClipboardItem& item);
    std::optional<qsizetype> firstRowWithHash(const ContentHash& hash) const;
    void moveToTop(qsizetype row);
    // A copy that can be listed while a removal is written (see deleteItems).
    bool listsDuringRemoval(const ClipboardItem& item) const;
    void toggleFlag(const QUuid& id, bool ClipboardItem::*flag, int role);
    void dropUnusedImage(const ClipboardItem& dropped, const ClipboardItem& kept);
    void writeThrough(const ClipboardItem& item, const QString& failureText, const QByteArray* sealedText = nullptr);
    // Starts the write of a row sealed ahead off the main thread; false when it is written the
    // usual way (a pending round, no key, no file to open a second time).
    bool writeInBackground(const ClipboardItem& item, const std::shared_ptr<const QByteArray>& sealedText,
                           const QString& failureText);
    void finishRowWrite(quint64 serial);
    void tellWaitingForKey();
    void keyBecameAvailable();
    // Once a removal or load is over: what the key watch left to it.
    void resumeWaiting();
    // A write of this item failed: it is pending, and the episode noted.
    void writeLater(const QUuid& id, const std::exception& error);
    void checkForDamage();
    void insertUnlocked(QList<ClipboardItem> rows);
    // The database's refusal that ended the round, if one did.
    static constexpr qsizetype kWritesPerRound = 250;
    std::optional<DatabaseError> flushPending(qsizetype limit = kWritesPerRound);
    QList<QUuid> pendingOldestFirst(qsizetype limit) const;
    qsizetype mergePending(qsizetype pendingRow, qsizetype existingRow);
    void updateKeyWatch();
    // Bulk removal (ClipboardStoreRemoval.cpp).
    std::vector<qsizetype> rowsOf(const QSet<QUuid>& ids) const;
    // `sweep`: the limit or the retention, which the user did not ask for at that moment.
    void removeAtOnce(std::vector<qsizetype> rows, const QString& failureText, bool sweep = false);
    // After a sweep whose write failed, the sweeps wait a while before they try again, as the
    // writes of pending copies do: each try under a lock costs the main thread its wait.
    bool sweepWaits() const { return !m_sweepRetryAfter.hasExpired(); }
    void takeRows(RemovalWriter::Job& job);
    void forgetRemoved(const RemovalWriter::Job& job);
    void finishRemoval(quint64 serial);
    void putBack(RemovalWriter::Job job, const QString& error, const QString& cause);

    ClipboardRepository m_repository;
    // What the encryption service reads sealed samples through; it may outlive the store.
    std::shared_ptr<const ClipboardRepository> m_sampleSource;
    Clock m_clock;
    QList<ClipboardItem> m_items;
    ClipboardItemModel m_model;
    ItemOrderIndex m_order;
    ContentHashIndex m_idsByHash;
    SweepQueue m_sweepable;
    QSet<QUuid> m_lockedIds;
    QSet<QUuid> m_pendingIds;
    EncryptionKeyWatcher m_keyWatcher;
    HistoryWriteFailures m_writeFailures;
    int m_reportedLocked = 0;
    int m_reportedPending = 0;
    qsizetype m_toldUnreadable = 0;
    std::unique_ptr<Loader> m_loader; // while the rest of the history is being read
    bool m_reportedLoading = false;
    qsizetype m_rowsPerLoadStep = defaultRowsPerLoadStep;
    std::vector<std::function<void()>> m_deferred;
    qsizetype m_deferredSweeps = 0; // of m_deferred
    std::unique_ptr<RemovalWriter> m_removal; // while a removal's rows are being deleted
    quint64 m_removalSerial = 0;
    qsizetype m_listedDuringRemoval = 0; // new copies on top of the list since the write began
    qsizetype m_backgroundRemovalRows = defaultBackgroundRemovalRows;
    std::unique_ptr<RowWriter> m_rowWrite; // while a row sealed ahead is being written
    quint64 m_rowWriteSerial = 0;
    QString m_rowWriteFailureText;
    std::unique_ptr<DamageCheck> m_damageCheck; // after a write refused as damaged
    bool m_nextRoundQueued = false;
    QDeadlineTimer m_sweepRetryAfter; // expired unless a sweep failed recently
    std::chrono::milliseconds m_sweepRetryDelay = defaultSweepRetryDelay;
    bool m_rewriting = false;
    bool m_toldWaitingForKey = false; // into a fresh file: newest first, so a kill costs the oldest
};

} // namespace pastrelo
