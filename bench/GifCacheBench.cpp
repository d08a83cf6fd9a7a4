#include "BenchMain.h"

#include "Services/GifLoader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace pastrelo;

namespace {

const QString link = QStringLiteral("https://media.example.com/media/abc123/giphy.gif");

// A GIF-signed file of the given size in the loader's disk cache.
bool plant(const GifLoader& loader, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    bytes.replace(0, 6, "GIF89a");
    QFile file(loader.diskPath(link));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
}

void BM_CachedDataFromMemory(benchmark::State& state)
{
    QTemporaryDir dir;
    GifLoaderOptions options;
    options.cacheDirectory = dir.path() + QStringLiteral("/GifCache");
    GifLoader loader(options);
    if (!plant(loader, state.range(0)) || !loader.cachedData(link)) { // the first read fills memory
        state.SkipWithError("could not prepare the cache");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.cachedData(link));
}

void BM_CachedDataFromDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    GifLoaderOptions options;
    options.cacheDirectory = dir.path() + QStringLiteral("/GifCache");
    options.memoryCostLimit = 0; // nothing stays in memory: every call reads the file
    GifLoader loader(options);
    if (!plant(loader, state.range(0))) {
        state.SkipWithError("could not prepare the cache");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.cachedData(link));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b)
{
    if (bench::smokeMode()) {
        b->Arg(16 * 1024);
        return;
    }
    b->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(8 * 1024 * 1024)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_CachedDataFromMemory)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedDataFromDisk)->Apply(sizes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
