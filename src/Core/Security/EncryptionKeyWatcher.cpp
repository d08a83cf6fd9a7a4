#include "EncryptionKeyWatcher.h"

#include "EncryptionService.h"

#include <mutex>
#include <thread>

namespace pastrelo {

// Where a worker may post its answer: cleared under the lock when the watcher goes, so an answer
// is either posted while the watcher exists (and dropped with it) or not at all.
struct EncryptionKeyWatcher::Mailbox {
    std::mutex mutex;
    EncryptionKeyWatcher* watcher = nullptr;
};

EncryptionKeyWatcher::EncryptionKeyWatcher(EncryptionService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->watcher = this;
    m_timer.setInterval(defaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &EncryptionKeyWatcher::retryNow);
}

EncryptionKeyWatcher::~EncryptionKeyWatcher()
{
    std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->watcher = nullptr;
}

void EncryptionKeyWatcher::setInterval(std::chrono::milliseconds interval)
{
    m_timer.setInterval(interval);
}

void EncryptionKeyWatcher::start()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void EncryptionKeyWatcher::stop()
{
    m_timer.stop();
}

void EncryptionKeyWatcher::retryNow()
{
    if (!isWatching() || m_probing)
        return;
    m_probing = true;
    if (m_service.hasKey()) {
        QMetaObject::invokeMethod(this, [this] { probeFinished(true); }, Qt::QueuedConnection);
        return;
    }
    std::thread([probe = m_service.keyProbe(), mailbox = m_mailbox] {
        const bool worthTrying = probe();
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (EncryptionKeyWatcher* watcher = mailbox->watcher)
            QMetaObject::invokeMethod(watcher, [watcher, worthTrying] { watcher->probeFinished(worthTrying); },
                                      Qt::QueuedConnection);
    }).detach();
}

void EncryptionKeyWatcher::probeFinished(bool worthTrying)
{
    m_probing = false;
    if (!isWatching() || !worthTrying || !m_service.obtainKey())
        return;
    stop();
    Q_EMIT keyAvailable();
}

} // namespace pastrelo
