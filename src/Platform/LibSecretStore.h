#pragma once

#include "SecretStore.h"

#include <atomic>
#include <chrono>

namespace pastrelo {

// SecretStore over libsecret, in the default collection. Every call runs on a worker thread with
// a deadline: with a display reachable, a locked or missing keyring can open a prompt that
// blocks the call for good, and cancelling it does not end it. While an abandoned call is still
// hanging, further calls fail at once instead of piling up threads.
class LibSecretStore : public SecretStore {
public:
    explicit LibSecretStore(QString schemaName, std::chrono::milliseconds timeout = std::chrono::seconds(3));

    Result lookup(const Attributes& attributes) override;
    Result store(const QString& label, const Attributes& attributes, const QByteArray& secret) override;
    Result clear(const Attributes& attributes) override;
    Result requestUnlock() override;

    enum class Operation { lookup, store, clear, unlock };

private:
    Result run(Operation operation, const QString& label, const Attributes& attributes, const QByteArray& secret);

    QString m_schemaName;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

} // namespace pastrelo
