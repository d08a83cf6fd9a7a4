// Cost of one settings load: every timer tick and every item card reads the settings afresh.
#include "BenchMain.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pastrelo;

namespace {

AppSettings typicalRecord()
{
    AppSettings s;
    s.theme = AppTheme::dark;
    s.windowScale = 1.15;
    s.excludedBundleIdentifiers = {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("org.example.Vault")};
    return s;
}

// Unchanged record: what nearly every load meets.
void BM_SettingsLoad(benchmark::State& state)
{
    SettingsRepository::shared().save(typicalRecord());
    for (auto _ : state) {
        AppSettings s = SettingsRepository::shared().load();
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SettingsLoad);

// A save between loads: the record is decoded again.
void BM_SettingsLoadAfterSave(benchmark::State& state)
{
    AppSettings record = typicalRecord();
    for (auto _ : state) {
        state.PauseTiming();
        ++record.historyLimit;
        SettingsRepository::shared().save(record);
        state.ResumeTiming();
        AppSettings s = SettingsRepository::shared().load();
        benchmark::DoNotOptimize(s);
    }
}

// The decoding alone, for comparison.
void BM_SettingsDecode(benchmark::State& state)
{
    const QByteArray bytes = *typicalRecord().encode();
    for (auto _ : state) {
        auto s = AppSettings::decode(bytes);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SettingsDecode);

} // namespace

int main(int argc, char** argv)
{
    // Never touch the user's own settings: a private defaults file for the run.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    UserDefaults::resetStandard(folder.path() + QStringLiteral("/Pastrelo/defaults.json"));

    // Each iteration writes the defaults file; a few are enough for the smoke run.
    auto* afterSave = benchmark::RegisterBenchmark("BM_SettingsLoadAfterSave", BM_SettingsLoadAfterSave);
    if (qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE"))
        afterSave->Iterations(20);

    return bench::runRegistered(argc, argv);
}
