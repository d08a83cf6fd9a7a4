#include "ClipboardMonitor.h"

#include "ClipboardClassifier.h"
#include "ClipboardStore.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/Storage/FileStorage.h"
#include "Core/Storage/PictureContent.h"
#include "Core/Database/FailureCause.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/QtPasteboard.h"
#include "Platform/SystemLog.h"
#include "Platform/UserNotice.h"
#include "Platform/Workspace.h"
#include "Repositories/SettingsRepository.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace pastrelo {

ClipboardMonitor::ClipboardMonitor(ClipboardStore& store, QObject* parent)
    : ClipboardMonitor(store, QtPasteboard::shared(), Workspace::shared(), ClipboardReader(), parent)
{
}

ClipboardMonitor::ClipboardMonitor(ClipboardStore& store, Pasteboard& pasteboard, Workspace& workspace,
                                   ClipboardReader reader, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_pasteboard(pasteboard)
    , m_workspace(workspace)
    , m_reader(std::move(reader))
    , m_lastChangeCount(pasteboard.changeCount()) // what is there at start is never recorded
{
    m_reader.setDefersFileCopies(true); // made here, off the main thread
    m_timer.setInterval(pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardMonitor::onTimer);
    if (auto* system = dynamic_cast<QtPasteboard*>(&m_pasteboard)) {
        m_pausesWhenIdle = true;
        connect(system, &QtPasteboard::changeCountChanged, this, &ClipboardMonitor::pasteboardDidChange);
    }

    // Delivered synchronously on the main thread, so the flag is set before the paste service
    // writes and cleared only after its write is done. The observers go with this object.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(Notifications::willWriteToPasteboard, this,
                       [this](const Notification&) { m_isWritingToPasteboard = true; });
    center.addObserver(Notifications::didWriteToPasteboard, this, [this](const Notification&) {
        m_isWritingToPasteboard = false;
        m_lastChangeCount = m_pasteboard.changeCount();
    });
}

ClipboardMonitor::~ClipboardMonitor()
{
    m_cancelCopies->store(true);
    for (QFuture<void>& worker : m_textWorkers)
        worker.waitForFinished();
}

void ClipboardMonitor::setOwnerGenerationSource(std::function<std::uint64_t()> source)
{
    m_ownerGeneration = std::move(source);
}

void ClipboardMonitor::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    m_grid.start();
    if (!m_pausesWhenIdle || hasChangeToTakeIn())
        m_timer.start(pollInterval);
}

void ClipboardMonitor::stop()
{
    m_isRunning = false;
    m_timer.stop();
}

bool ClipboardMonitor::hasChangeToTakeIn() const
{
    return m_isWritingToPasteboard || m_pasteboard.changeCount() != m_lastChangeCount;
}

void ClipboardMonitor::onTimer()
{
    checkPasteboard();
    if (!m_isRunning)
        return;
    if (m_pausesWhenIdle && !hasChangeToTakeIn())
        m_timer.stop();
    else if (m_timer.interval() != pollInterval.count())
        m_timer.start(pollInterval); // the first poll after a pause was a shorter wait to the grid
}

void ClipboardMonitor::pasteboardDidChange()
{
    if (!m_isRunning || m_timer.isActive())
        return;
    const qint64 interval = pollInterval.count();
    const qint64 untilGrid = interval - m_grid.elapsed() % interval;
    m_timer.start(static_cast<int>(untilGrid));
}

void ClipboardMonitor::checkPasteboard()
{
    // The system clipboard keeps the program's events flowing while it waits for another
    // program's answer, and this timer's ticks are among them: they wait their turn.
    if (m_isWritingToPasteboard || m_isReading)
        return;
    const SettingsRepository& repository = SettingsRepository::shared();
    const AppSettings settings = repository.load();
    if (!settings.enableHistory)
        return;

    const qint64 changeCount = m_pasteboard.changeCount();
    if (changeCount == m_lastChangeCount)
        return;
    // Taken in from here on, whatever becomes of it.
    m_lastChangeCount = changeCount;

    // A limit or period that could not be read back is no choice of the user's: nothing is
    // deleted on it.
    if (!repository.isLost(QStringLiteral("autoDeleteHistory")))
        m_store.enforceRetention(static_cast<int>(rawValue(settings.autoDeleteHistory)));

    // The workspace already leaves this program out: a copy made here has no source.
    const std::optional<RunningApplication> source = m_workspace.frontmostApplication();
    std::optional<QString> bundleId;
    if (source && !source->bundleIdentifier.isEmpty())
        bundleId = source->bundleIdentifier;

    PrivacyManager& privacy = PrivacyManager::shared();
    if (!privacy.canRecord(bundleId))
        return;

    const bool fieldEntry = ClipboardClassifier::isFieldEntryOrPassword(m_pasteboard.types(), bundleId);
    const bool dropsSensitive =
        settings.sensitiveContentDetection && settings.sensitiveContentAction == SensitiveContentAction::dontCopy;
    // Such a copy would be dropped after reading; it is not even read.
    if (fieldEntry && dropsSensitive)
        return;

    const std::uint64_t ownerGeneration = m_ownerGeneration ? m_ownerGeneration() : 0;
    QStringList writtenFiles;
    std::optional<ClipboardReader::Picture> picture;
    std::optional<ClipboardReader::LargeText> largeText;
    m_isReading = true;
    std::optional<ClipboardItem> item =
        m_reader.read(m_pasteboard, source, settings, &writtenFiles, &picture, &largeText);
    m_isReading = false;
    // The clipboard changed while it was read (a newer copy, or our own paste): what was read
    // may be half of each. The newer change is taken at the next poll.
    if (m_pasteboard.changeCount() != changeCount) {
        discard(writtenFiles);
        return;
    }
    const int historyLimit = repository.isLost(QStringLiteral("historyLimit"))
        ? 0
        : static_cast<int>(std::clamp<std::int64_t>(settings.historyLimit, 0, std::numeric_limits<int>::max()));
    // A picture is decoded, hashed and saved off the main thread. Whatever it becomes, it is kept
    // (image copies that are switched off or dropped as sensitive were never read).
    if (picture) {
        finishPictureThenRecord(std::move(*picture), fieldEntry, ownerGeneration, historyLimit);
        return;
    }
    if (largeText) {
        finishTextThenRecord(std::move(*largeText), settings, bundleId, ownerGeneration, historyLimit);
        return;
    }
    if (!item)
        return;
    item = kept(std::move(*item), settings, fieldEntry, bundleId);
    if (!item) {
        discard(writtenFiles);
        return;
    }

    if (item->type == ClipboardType::file && item->filePath
        && settings.fileStorageMode == FileStorageMode::copyContents) {
        copyThenRecord(std::move(*item), ownerGeneration, historyLimit);
        return;
    }
    enqueue(std::move(item), ownerGeneration, historyLimit);
}

// The sensitivity rules and the save switches: the item as it goes into the history, or none.
std::optional<ClipboardItem> ClipboardMonitor::kept(ClipboardItem item, const AppSettings& settings, bool fieldEntry,
                                                    const std::optional<QString>& bundleId, bool checked) const
{
    if (fieldEntry)
        item.isSensitive = true;
    if (!checked && !item.isSensitive && item.text
        && PrivacyManager::shared().containsSensitiveContent(*item.text, bundleId))
        item.isSensitive = true;

    const bool dropsSensitive =
        settings.sensitiveContentDetection && settings.sensitiveContentAction == SensitiveContentAction::dontCopy;
    bool keep = !(item.isSensitive && dropsSensitive);
    switch (item.type) {
    case ClipboardType::text:
    case ClipboardType::richText:
        keep = keep && settings.saveText;
        break;
    case ClipboardType::image:
        keep = keep && settings.saveImages;
        break;
    case ClipboardType::file:
        keep = keep && settings.saveFiles;
        break;
    case ClipboardType::url:
    case ClipboardType::unknown:
        break;
    }
    return keep ? std::optional<ClipboardItem>(std::move(item)) : std::nullopt;
}

// A long text is checked, hashed and sealed on a worker, then takes its turn among the copies as
// any other; the rules are those of the poll that read it.
void ClipboardMonitor::finishTextThenRecord(ClipboardReader::LargeText text, const AppSettings& settings,
                                            const std::optional<QString>& bundleId, std::uint64_t ownerGeneration,
                                            int historyLimit)
{
    const std::shared_ptr<Capture> capture = enqueue(std::nullopt, ownerGeneration, historyLimit);
    const bool fieldEntry = text.fieldEntry;
    struct Outcome {
        std::optional<ClipboardItem> item;
        std::shared_ptr<const QByteArray> sealed;
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, capture, settings, fieldEntry, bundleId] {
        Outcome outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.item)
            outcome.item = kept(std::move(*outcome.item), settings, fieldEntry, bundleId, true);
        capture->item = std::move(outcome.item);
        capture->sealedText = capture->item ? std::move(outcome.sealed) : nullptr;
        capture->done = true;
        recordFinishedCaptures();
    });
    watcher->setFuture(QtConcurrent::run([text = std::move(text), hash = m_reader.hashFunction(), seal = m_store.textSealer(),
                                          detection = settings.sensitiveContentDetection, bundleId]() mutable {
        Outcome outcome{ClipboardReader::finishText(text, hash), nullptr};
        if (!outcome.item->isSensitive
            && PrivacyManager::containsSensitiveContent(detection, text.text, bundleId))
            outcome.item->isSensitive = true;
        if (std::optional<QByteArray> sealed = seal(text.text))
            outcome.sealed = std::make_shared<const QByteArray>(std::move(*sealed));
        return outcome;
    }));
    m_textWorkers.removeIf([](const QFuture<void>& worker) { return worker.isFinished(); });
    m_textWorkers.append(QFuture<void>(watcher->future()));
}

std::shared_ptr<ClipboardMonitor::Capture> ClipboardMonitor::enqueue(std::optional<ClipboardItem> item,
                                                                     std::uint64_t ownerGeneration, int historyLimit)
{
    // Without an item yet, it is one on its way (a file copy, a picture).
    const bool done = item.has_value();
    auto capture = std::make_shared<Capture>(Capture{std::move(item), done, ownerGeneration, historyLimit, nullptr});
    m_captures.push_back(capture);
    recordFinishedCaptures();
    return capture;
}

// In the order they were copied: a copy that is ready waits for the ones before it.
void ClipboardMonitor::recordFinishedCaptures()
{
    while (!m_captures.empty() && m_captures.front()->done) {
        const std::shared_ptr<Capture> capture = m_captures.front();
        m_captures.pop_front();
        if (capture->item)
            record(*capture->item, capture->ownerGeneration, capture->historyLimit, capture->sealedText);
    }
}

void ClipboardMonitor::record(const ClipboardItem& item, std::uint64_t ownerGeneration, int historyLimit,
                              std::shared_ptr<const QByteArray> sealedText)
{
    // A merge into an item already listed drops this copy's image in the store itself; a file
    // copy never merges, since its fresh path is what it is hashed over.
    m_store.add(item, std::move(sealedText));
    // In the history now (or waiting in the store to be): the media sweep may look at it again.
    if (item.filePath)
        FileStorage::releaseCopy(*item.filePath);
    if (!m_store.items().isEmpty())
        m_lastRecorded = Recorded{ownerGeneration, m_store.items().first().id};
    if (historyLimit > 0)
        m_store.enforceLimit(historyLimit);
}

void ClipboardMonitor::copyThenRecord(ClipboardItem item, std::uint64_t ownerGeneration, int historyLimit)
{
    struct Outcome {
        std::optional<QString> copy;
        FileStorage::CopyFailure failure = FileStorage::CopyFailure::none;
        int error = 0;
    };
    const QString source = *item.filePath;
    std::shared_ptr<std::atomic<bool>> cancel = m_cancelCopies;
    ++m_fileCopies;
    const std::shared_ptr<Capture> capture = enqueue(std::nullopt, ownerGeneration, historyLimit);
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, capture, item = std::move(item)]() mutable {
                const Outcome outcome = watcher->result();
                watcher->deleteLater();
                --m_fileCopies;
                if (outcome.copy) {
                    item.filePath = outcome.copy;
                    item.contentHash = m_reader.contentHash(outcome.copy->toUtf8());
                    m_toldCopyFailure = false;
                } else if (outcome.failure == FileStorage::CopyFailure::failed) {
                    tellCopyFailure(outcome.error);
                } else if (outcome.failure == FileStorage::CopyFailure::tooLarge) {
                    SystemLog::log(QStringLiteral("[FileStorage] A copied file or folder is larger than %1 MiB or %2 entries;"
                                                  " it is kept as a reference to its own place, not copied")
                                       .arg(m_copyBytes >> 20)
                                       .arg(m_copyEntries));
                }
                capture->item = std::move(item);
                capture->done = true;
                recordFinishedCaptures();
            });
    watcher->setFuture(QtConcurrent::run([source, cancel, limits = FileStorage::CopyLimits{m_copyBytes, m_copyEntries, cancel.get()}] {
        Outcome outcome;
        outcome.copy = FileStorage::copyFile(source, limits, &outcome.failure, &outcome.error);
        // Finished after the monitor went: nothing would refer to the copy.
        if (outcome.copy && cancel->load()) {
            discard({*outcome.copy});
            outcome.copy.reset();
        }
        return outcome;
    }));
}

void ClipboardMonitor::finishPictureThenRecord(ClipboardReader::Picture picture, bool fieldEntry,
                                               std::uint64_t ownerGeneration, int historyLimit)
{
    const std::shared_ptr<Capture> capture = enqueue(std::nullopt, ownerGeneration, historyLimit);
    ++m_picturesInProgress;
    // One picture at a time: each can take hundreds of megabytes while it is decoded.
    m_waitingPictures.push_back([this, capture, picture = std::move(picture), fieldEntry] {
        std::shared_ptr<std::atomic<bool>> cancel = m_cancelCopies;
        auto* watcher = new QFutureWatcher<ClipboardReader::PictureOutcome>(this);
        // A decoder that cannot be stopped at its reads (an SVG's drawing) is not waited for
        // long past the decoding bound (which counts processor time; this counts the clock's):
        // the copies after it go on, and what it makes in the end is thrown away.
        const int patience = PictureContent::decodeMilliseconds() * 4 + 1000;
        auto* overdue = new QTimer(watcher);
        overdue->setSingleShot(true);
        connect(overdue, &QTimer::timeout, this, [this, capture, patience] {
            SystemLog::log(QStringLiteral("[Capture] A copied picture is still being decoded after %1 ms; it is not "
                                          "stored")
                               .arg(patience));
            --m_picturesInProgress;
            m_pictureRunning = false;
            capture->done = true;
            recordFinishedCaptures();
            startNextPicture();
        });
        overdue->start(patience);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, overdue, capture, fieldEntry] {
            ClipboardReader::PictureOutcome outcome = watcher->result();
            watcher->deleteLater();
            if (!overdue->isActive()) {
                discard(outcome.writtenFiles); // given up on already
                return;
            }
            overdue->stop();
            --m_picturesInProgress;
            m_pictureRunning = false;
            if (outcome.item && fieldEntry)
                outcome.item->isSensitive = true;
            capture->item = std::move(outcome.item);
            capture->done = true;
            recordFinishedCaptures();
            startNextPicture();
        });
        watcher->setFuture(QtConcurrent::run([picture, hash = m_reader.hashFunction(), cancel] {
            ClipboardReader::PictureOutcome outcome = ClipboardReader::finishPicture(picture, hash);
            // Finished after the monitor went: nothing would refer to the file.
            if (cancel->load()) {
                discard(outcome.writtenFiles);
                outcome.item.reset();
            }
            return outcome;
        }));
    });
    startNextPicture();
}

void ClipboardMonitor::startNextPicture()
{
    if (m_pictureRunning || m_waitingPictures.empty())
        return;
    m_pictureRunning = true;
    const std::function<void()> start = std::move(m_waitingPictures.front());
    m_waitingPictures.pop_front();
    start();
}

// The copy stays in the history as a reference to the file's own place. Told once until a copy
// works again: a read-only or full folder fails every copy the same way.
void ClipboardMonitor::tellCopyFailure(int error)
{
    const QString cause = FailureCause::ofErrno(error);
    QString folder = FileStorage::filesDirectory();
    if (folder.isEmpty())
        folder = Paths::dataHome() + QStringLiteral("/Pastrelo/Media/Files");
    SystemLog::log(QStringLiteral("[FileStorage] Cannot copy a copied file into %1: %2; it is kept as a reference to "
                                  "its own place")
                       .arg(folder, cause));
    if (m_toldCopyFailure)
        return;
    m_toldCopyFailure = true;
    UserNotice::show(QStringLiteral("Copied file not saved"),
                     QStringLiteral("Pastrelo cannot keep its own copy of the files you copy: %1 (%2). They are kept in "
                                    "the history as references to the files themselves until copies work again.")
                         .arg(cause, folder));
}

void ClipboardMonitor::discard(const QStringList& writtenFiles)
{
    for (const QString& path : writtenFiles) {
        FileStorage::releaseCopy(path); // going anyway
        struct stat info = {};
        const QByteArray name = QFile::encodeName(path);
        if (::lstat(name.constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            QDir(path).removeRecursively(); // a copied folder; links inside are removed, not followed
        else
            FileStorage::deleteFile(path);
    }
}

} // namespace pastrelo
