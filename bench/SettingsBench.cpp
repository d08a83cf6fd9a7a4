// Cost of one settings load: every timer tick and every item card reads the settings afresh.
#include "BenchMain.h"
#include "Platform/JsonSalvage.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"

#include <QJsonDocument>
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

// A settings file as written: the record, the identifier, a few flags.
QByteArray settingsFile()
{
    QJsonObject values;
    values.insert(QStringLiteral("Pastrelo.AppSettings"),
                  QJsonObject{{QStringLiteral("data"), QString::fromLatin1(typicalRecord().encode()->toBase64())}});
    values.insert(QStringLiteral("com.pastrelo.anonymous_instance_id"), QStringLiteral("6F0C1A52-0F3B-4F6E-9C43-3A1E7D2B8C11"));
    values.insert(QStringLiteral("hasCompletedOnboarding"), true);
    return QJsonDocument(values).toJson(QJsonDocument::Compact);
}

// The floor: parsing the intact file.
void BM_SettingsFileParse(benchmark::State& state)
{
    const QByteArray file = settingsFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(file));
}
BENCHMARK(BM_SettingsFileParse);

// What a start pays for a stray quote in the record (range: 0 as written, 1 a 64 KiB file of
// nested unclosed objects, the worst the member-by-member search meets).
void BM_SettingsFileSalvage(benchmark::State& state)
{
    QByteArray file = settingsFile();
    file[file.indexOf("data") + 40] = '"';
    if (state.range(0) == 1)
        file = QByteArray("{\"a\":").repeated(64 * 1024 / 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonSalvage::objectMembers(file));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SettingsFileSalvage)->Arg(0)->Arg(1);

// A large settings file (range: MiB) of many entries in the languages people write, the way
// another tool's settings could end up in it, with one stray quote near its start.
QByteArray largeFile(qsizetype mebibytes, bool damaged = true)
{
    const QByteArray texts[] = {"\u201cquoted\u201d notes", "Привет, мир", "中文和日本語の文字", "مرحبا بالعالم",
                                "emoji 🎉🙂"};
    QByteArray file("{");
    for (int n = 0; file.size() < mebibytes * 1024 * 1024; ++n) {
        if (n > 0)
            file.append(',');
        file.append("\"entry.").append(QByteArray::number(n)).append("\":\"").append(texts[n % 5]).append('"');
    }
    file.append('}');
    if (damaged)
        file[file.indexOf("entry.3") + 3] = '"';
    return file;
}

// The floor: parsing a file of that size that is whole.
void BM_LargeFileParse(benchmark::State& state)
{
    const QByteArray file = largeFile(state.range(0), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(file));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_LargeFileParse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LargeFileSalvage(benchmark::State& state)
{
    const QByteArray file = largeFile(state.range(0));
    qsizetype members = 0;
    for (auto _ : state)
        members = JsonSalvage::objectMembers(file).size();
    state.counters["members"] = static_cast<double>(members);
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_LargeFileSalvage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
