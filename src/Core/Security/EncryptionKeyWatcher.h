#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace pastrelo {

class EncryptionService;

// Notices when the data key becomes available after it was not (a locked keyring, a Secret
// Service that did not answer). Each try first asks the Secret Service on a worker thread whether
// the keyring is open, so the main thread never waits on a locked or silent keyring; only then
// is the identifier read on the main thread, which is quick once the keyring answers.
class EncryptionKeyWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{5000};

    explicit EncryptionKeyWatcher(EncryptionService& service, QObject* parent = nullptr);
    ~EncryptionKeyWatcher() override;

    void setInterval(std::chrono::milliseconds interval);
    // Tries every interval until the key is at hand, then emits keyAvailable() and stops.
    void start();
    void stop();
    bool isWatching() const { return m_timer.isActive(); }
    // One try now, unless one is under way; only while watching.
    void retryNow();

Q_SIGNALS:
    void keyAvailable();

private:
    struct Mailbox;
    void probeFinished(bool worthTrying);

    EncryptionService& m_service;
    QTimer m_timer;
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_probing = false;
};

} // namespace pastrelo
