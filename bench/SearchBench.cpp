// Search over a large history, as the history list does it (through its SearchIndex): one query
// as typed into the search field, for a Latin history, a mixed one (texts as people copy them)
// and a Cyrillic one, beside the floor of a plain byte scan of the same forms in one buffer.
// Also the warm-up (the forms made on workers), the main thread's time for a query typed during
// it, and the memory the forms take and give back. 100,000 items (2,000 with
// PASTRELO_BENCH_SMOKE=1); each benchmark reports its median.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Services/SearchIndex.h"
#include "Services/SearchService.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string.h> // memmem

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

using namespace pastrelo;

namespace {

using Clock = std::chrono::steady_clock;

std::size_t itemCount() { return qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE") ? 2000 : 100000; }

enum class Kind { latin, mixed, cyrillic };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::latin: return "latin";
    case Kind::mixed: return "mixed";
    case Kind::cyrillic: return "cyrillic";
    }
    return "";
}

QString textOf(Kind kind, qsizetype n)
{
    switch (kind) {
    case Kind::latin: return bench::sampleText(n);
    case Kind::mixed: return bench::mixedText(n);
    case Kind::cyrillic: return bench::cyrillicText(n);
    }
    return {};
}


QList<ClipboardItem> makeHistory(Kind kind)
{
    const char16_t* apps[] = {u"Text Editor", u"Web Browser", u"Terminal", u"Mail", u"Office Writer"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<ClipboardItem> result;
    result.reserve(static_cast<qsizetype>(itemCount()));
    for (std::size_t i = 0; i < itemCount(); ++i) {
        const QString text = textOf(kind, static_cast<qsizetype>(i));
        const bool isFile = i % 10 == 0;
        result.append(ClipboardItem(QUuid::createUuid(), isFile ? ClipboardType::file : ClipboardType::text, now, now,
                                    text, std::nullopt,
                                    isFile ? std::optional<QString>(QStringLiteral("/home/user/Documents/") + text.left(12))
                                           : std::nullopt,
                                    QString::fromUtf16(apps[i % 5]), std::nullopt, false, false, false, std::nullopt));
    }
    return result;
}

struct History {
    QList<ClipboardItem> items;
    std::unique_ptr<SearchIndex> index;
    QByteArray oneBuffer; // every field's form, set apart as in the index
};

History& history(Kind kind)
{
    static std::map<Kind, History> histories;
    History& h = histories[kind];
    if (h.items.isEmpty()) {
        h.items = makeHistory(kind);
        h.index = std::make_unique<SearchIndex>();
        h.index->reset(h.items);
        h.index->whenMade().waitForFinished();
        for (const ClipboardItem& item : h.items) {
            for (const std::optional<QString>* field : {&item.text, &item.sourceAppName, &item.filePath}) {
                if (*field)
                    h.oneBuffer += SearchForm::make(**field).bytes;
                h.oneBuffer += SearchForm::separator;
            }
        }
    }
    return h;
}

struct Queries {
    QString threeLetters;
    QString phrase;
    QString absent;
};

Queries queriesFor(Kind kind)
{
    // A 20-character phrase copied from one item in the middle of the history.
    const QString middle = *history(kind).items[static_cast<qsizetype>(itemCount() / 2)].text;
    switch (kind) {
    case Kind::latin: return {QStringLiteral("rev"), middle.mid(40, 20), QStringLiteral("zzzz yyyy xxxx wwwww")};
    case Kind::mixed: return {QStringLiteral("ter"), middle.mid(40, 20), QStringLiteral("zzzz yyyy xxxx wwwww")};
    case Kind::cyrillic: return {QStringLiteral("отч"), middle.mid(40, 20), QStringLiteral("щщщщ ъъъъ ыыыы ээээ")};
    }
    return {};
}

void reportMedian(benchmark::State& state, std::vector<double> milliseconds, const char* name = "median_ms")
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters[name] = milliseconds[milliseconds.size() / 2];
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_Query(benchmark::State& state, Kind kind, QString Queries::*which)
{
    History& h = history(kind);
    const SearchForm::Phrase phrase(queriesFor(kind).*which);
    std::vector<double> samples;
    std::size_t found = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        found = h.index->find(phrase, {}).rows.size();
        samples.push_back(since(start));
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    reportMedian(state, samples);
}

// The floor: the phrase looked for by glibc's memmem in one buffer of the same forms, split in
// stretches over as many threads as the index's scan uses.
void BM_ByteScanFloor(benchmark::State& state, Kind kind, QString Queries::*which)
{
    const QByteArray& buffer = history(kind).oneBuffer;
    const QByteArray needle = SearchForm::Phrase(queriesFor(kind).*which).bytes();
    constexpr std::size_t stretch = 1 << 20;
    const std::size_t size = static_cast<std::size_t>(buffer.size());
    const std::size_t stretches = (size + stretch - 1) / stretch;
    std::vector<double> samples;
    std::atomic<std::size_t> found{0};
    for (auto _ : state) {
        found = 0;
        const Clock::time_point start = Clock::now();
        SearchService::forEachStretch(stretches, 1, SearchService::scanHelpers(), [&](std::size_t begin, std::size_t) {
            const char* from = buffer.constData() + begin * stretch;
            const char* end = buffer.constData() + std::min(size, (begin + 1) * stretch + static_cast<std::size_t>(needle.size()) - 1);
            std::size_t hits = 0;
            while (from < end) {
                const void* at = memmem(from, static_cast<std::size_t>(end - from), needle.constData(),
                                        static_cast<std::size_t>(needle.size()));
                if (!at)
                    break;
                ++hits;
                from = static_cast<const char*>(at) + 1;
            }
            found += hits;
        });
        samples.push_back(since(start));
    }
    state.counters["found"] = static_cast<double>(found.load());
    reportMedian(state, samples);
}

// A reload: the forms of every item made on the workers, until the last is in.
void BM_WarmUp(benchmark::State& state, Kind kind)
{
    History& h = history(kind);
    const SearchForm::Phrase phrase(queriesFor(kind).threeLetters);
    std::vector<double> whole;
    std::vector<double> duringWarmUp;
    std::vector<double> firstAfter;
    for (auto _ : state) {
        SearchIndex index;
        const Clock::time_point start = Clock::now();
        index.reset(h.items);
        // A query typed at once: what the main thread spends on it while the workers run.
        const Clock::time_point query = Clock::now();
        benchmark::DoNotOptimize(index.find(phrase, {}).complete);
        duringWarmUp.push_back(since(query));
        index.whenMade().waitForFinished();
        whole.push_back(since(start));
        // The first query once they are made also takes them in.
        const Clock::time_point first = Clock::now();
        benchmark::DoNotOptimize(index.find(phrase, {}).rows.size());
        firstAfter.push_back(since(first));
    }
    reportMedian(state, whole, "warm_up_ms");
    reportMedian(state, duringWarmUp, "query_during_warm_up_main_ms");
    reportMedian(state, firstAfter, "first_query_after_ms");
}

void printMemory()
{
    {
        // The items alone, made and dropped: what the allocator keeps of them is not the index's.
        malloc_trim(0);
        const double before = bench::anonymousMegabytes();
        QList<ClipboardItem> items = makeHistory(Kind::mixed);
        items.clear(); // keeps the list's buffer
        malloc_trim(0);
        std::printf("memory: mixed items made and cleared without an index %+.1f MB (the list's buffer)\n",
                    bench::anonymousMegabytes() - before);
    }
    for (const Kind kind : {Kind::latin, Kind::mixed}) {
        malloc_trim(0);
        const double before = bench::anonymousMegabytes();
        QList<ClipboardItem> items = makeHistory(kind);
        malloc_trim(0);
        const double loaded = bench::anonymousMegabytes();
        auto index = std::make_unique<SearchIndex>();
        index->reset(items);
        index->whenMade().waitForFinished();
        benchmark::DoNotOptimize(index->find(SearchForm::Phrase(QStringLiteral("the")), {}).rows.size());
        const double forms = static_cast<double>(index->formBytes()) / (1024.0 * 1024.0);
        malloc_trim(0);
        const double indexed = bench::anonymousMegabytes();
        index->clear(); // as after Clear all
        items = {};
        malloc_trim(0);
        const double cleared = bench::anonymousMegabytes();
        std::printf("memory %s, %zu items: before %.1f MB, items %+.1f MB, index %+.1f MB (forms %.1f MB), "
                    "after clearing both %+.1f MB of before\n",
                    nameOf(kind), itemCount(), before, loaded - before, indexed - loaded, forms, cleared - before);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    printMemory();
    const int queryRuns = qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE") ? 3 : 31;
    const int warmUpRuns = qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE") ? 1 : 5;
    const std::pair<const char*, QString Queries::*> queries[] = {
        {"three_letters", &Queries::threeLetters}, {"phrase", &Queries::phrase}, {"absent_phrase", &Queries::absent}};
    for (const Kind kind : {Kind::latin, Kind::mixed, Kind::cyrillic}) {
        for (const auto& [name, which] : queries) {
            benchmark::RegisterBenchmark((std::string("Search/") + nameOf(kind) + "/" + name).c_str(), BM_Query, kind,
                                         which)
                ->Iterations(queryRuns)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("ByteScanFloor/") + nameOf(kind) + "/" + name).c_str(),
                                         BM_ByteScanFloor, kind, which)
                ->Iterations(queryRuns)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("WarmUp/") + nameOf(kind)).c_str(), BM_WarmUp, kind)
            ->Iterations(warmUpRuns)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::runRegistered(argc, argv);
}
