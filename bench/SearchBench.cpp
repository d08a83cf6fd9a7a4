// Search over a large history: one query as typed into the search field.
#include "Services/SearchService.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace pastrelo;

namespace {

std::size_t itemCount() { return qEnvironmentVariableIsSet("PASTRELO_BENCH_SMOKE") ? 2000 : 100000; }

// Deterministic prose-like texts of about 200 characters: mixed case, some line breaks and accents.
const std::vector<ClipboardItem>& history()
{
    static const std::vector<ClipboardItem> items = [] {
        const char16_t* syllables[] = {u"ka", u"lo", u"mi", u"ne", u"ra", u"to", u"su", u"vi", u"pe", u"do",
                                       u"ch", u"st", u"an", u"or", u"é",  u"ü",  u"qu", u"ba", u"li", u"ze"};
        const char16_t* apps[] = {u"Text Editor", u"Web Browser", u"Terminal", u"Mail", u"Office Writer"};
        std::mt19937 random(20240601);
        std::uniform_int_distribution<int> syllable(0, 19), syllablesPerWord(1, 4), app(0, 4), separator(0, 15);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::vector<ClipboardItem> result;
        result.reserve(itemCount());
        for (std::size_t i = 0; i < itemCount(); ++i) {
            QString text;
            while (text.size() < 200) {
                QString word;
                for (int s = syllablesPerWord(random); s > 0; --s)
                    word += QString::fromUtf16(syllables[syllable(random)]);
                if (separator(random) == 0)
                    word[0] = word[0].toUpper();
                text += word;
                text += separator(random) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
            }
            const bool isFile = i % 10 == 0;
            result.emplace_back(QUuid::createUuid(), isFile ? ClipboardType::file : ClipboardType::text, now, now,
                                text, std::nullopt,
                                isFile ? std::optional<QString>(QStringLiteral("/home/user/Documents/") + text.left(12))
                                       : std::nullopt,
                                QString::fromUtf16(apps[app(random)]), std::nullopt, false, false, false,
                                std::nullopt);
        }
        return result;
    }();
    return items;
}

// A 20-character phrase copied from one item in the middle of the history.
QString phrase()
{
    const QString& text = *history()[history().size() / 2].text;
    return text.mid(40, 20);
}

void runSearch(benchmark::State& state, const QString& query, bool cold)
{
    const auto& items = history();
    SearchService::search(items, query); // fill the cache
    std::size_t found = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            SearchService::clearCache();
            state.ResumeTiming();
        }
        found = SearchService::matchingIndices(items, query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["found"] = static_cast<double>(found);
}

void BM_SearchThreeLetters(benchmark::State& state) { runSearch(state, QStringLiteral("Sto"), false); }
BENCHMARK(BM_SearchThreeLetters)->Unit(benchmark::kMillisecond);

void BM_SearchPhrase(benchmark::State& state) { runSearch(state, phrase(), false); }
BENCHMARK(BM_SearchPhrase)->Unit(benchmark::kMillisecond);

void BM_SearchAbsentPhrase(benchmark::State& state)
{
    runSearch(state, QStringLiteral("zzzz yyyy xxxx wwwww"), false);
}
BENCHMARK(BM_SearchAbsentPhrase)->Unit(benchmark::kMillisecond);

// The first query after start or a reload: every item is normalised once.
void BM_SearchFirstQuery(benchmark::State& state) { runSearch(state, QStringLiteral("sto"), true); }
BENCHMARK(BM_SearchFirstQuery)->Unit(benchmark::kMillisecond);

// The first query after a new copy: one item more at the top, every other item known.
void BM_SearchAfterNewCopy(benchmark::State& state)
{
    std::vector<ClipboardItem> items = history();
    const QString query = QStringLiteral("sto");
    SearchService::search(items, query);
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClipboardItem copy = items.back();
        copy.id = QUuid::createUuid();
        items.insert(items.begin(), copy);
        items.pop_back();
        state.ResumeTiming();
        found = SearchService::matchingIndices(items, query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchAfterNewCopy)->Unit(benchmark::kMillisecond);

// What the list gets: copies of the matching items.
void BM_SearchCopyingItems(benchmark::State& state)
{
    const auto& items = history();
    const QString query = QStringLiteral("sto");
    SearchService::search(items, query);
    for (auto _ : state) {
        auto result = SearchService::search(items, query);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SearchCopyingItems)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
