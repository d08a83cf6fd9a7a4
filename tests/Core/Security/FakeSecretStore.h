#pragma once

#include "Platform/SecretStore.h"

#include <QMap>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace pastrelo::test {

// In-memory stand-in for the Secret Service. A locked store hides what it holds, as the real one does.
// Lookups may come from a worker thread (the key watcher's probe): the state and counters are
// atomic and the entries are read under a lock; the test changes entries only between probes.
class FakeSecretStore : public SecretStore {
public:
    std::atomic<State> state = State::available;
    QMap<QString, QByteArray> entries; // by flattened attributes
    std::atomic<int> lookups = 0;
    std::atomic<int> stores = 0;
    std::atomic<int> unlockRequests = 0;

    Result lookup(const Attributes& attributes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++lookups;
        Result r = answer();
        if (state == State::available && entries.contains(flat(attributes)))
            r.value = entries.value(flat(attributes));
        return r;
    }
    Result store(const QString&, const Attributes& attributes, const QByteArray& secret) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++stores;
        if (state == State::available)
            entries.insert(flat(attributes), secret);
        return answer();
    }
    Result clear(const Attributes& attributes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (state == State::available)
            entries.remove(flat(attributes));
        return answer();
    }

    Result requestUnlock() override
    {
        ++unlockRequests;
        Result r;
        r.state = state == State::locked ? State::available : state.load();
        return r;
    }

    // The one identifier held, whatever its attributes.
    QByteArray onlyValue() const { return entries.size() == 1 ? entries.first() : QByteArray(); }

private:
    std::mutex m_mutex;
    static QString flat(const Attributes& attributes)
    {
        QStringList parts;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + it.value();
        return parts.join(QLatin1Char('\n'));
    }
    Result answer() const
    {
        Result r;
        r.state = state;
        if (state != State::available)
            r.message = QStringLiteral("fake store not available");
        return r;
    }
};

} // namespace pastrelo::test
