// Cost of the per-row work of a history load and of a capture: decrypt, encrypt, keyed hash.
#include "Core/Security/EncryptionService.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace pastrelo;

namespace {

// Holds a single secret in memory for the service. Attributes are ignored, so the secret stored
// last answers every lookup; before a store or after a clear, lookup still reports available but
// carries no value.
class MemoryStore : public SecretStore {
public:
    Result lookup(const Attributes&) override { return {State::available, m_value, {}}; }
    Result store(const QString&, const Attributes&, const QByteArray& secret) override
    {
        m_value = secret;
        return {State::available, std::nullopt, {}};
    }
    Result clear(const Attributes&) override
    {
        m_value.reset();
        return {State::available, std::nullopt, {}};
    }

private:
    std::optional<QByteArray> m_value;
};

// Member order matters: service takes a pointer to defaults, whose path lies inside dir, so those
// two must be built before it and, in reverse order, destroyed after it.
struct Fixture {
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    EncryptionService service{std::make_shared<MemoryStore>(), &defaults};
    QString text = QString(200, QLatin1Char('x'));
};

Fixture& fixture()
{
    // Built on the first call and then shared, so the benchmarks all run on one service and one
    // text.
    static Fixture f;
    return f;
}

void BM_Decrypt200(benchmark::State& state)
{
    // Sealed once before the loop, by the same service that opens it, so that only decryption is
    // timed.
    const QString sealed = *fixture().service.encrypt(fixture().text);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().service.decrypt(sealed));
}
BENCHMARK(BM_Decrypt200);

void BM_Encrypt200(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().service.encrypt(fixture().text));
}
BENCHMARK(BM_Encrypt200);

void BM_KeyedContentHash200(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().service.keyedContentHash(fixture().text));
}
BENCHMARK(BM_KeyedContentHash200);

} // namespace

BENCHMARK_MAIN();
