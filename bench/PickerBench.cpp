// The character pickers: one keystroke in the search field (the filter over the whole table
// and the grid's model taking the result), and opening a tab (the model made afresh).
#include "Features/CharacterPicker/CharacterPickerModel.h"

#include <benchmark/benchmark.h>

using namespace pastrelo;
using Kind = CharacterPickerModel::Kind;

namespace {

void typeQuery(benchmark::State& state, Kind kind, const QStringList& keystrokes)
{
    CharacterPickerModel picker(kind, {});
    qsizetype i = 0;
    for (auto _ : state) {
        picker.setSearchQuery(keystrokes.at(i++ % keystrokes.size()));
        benchmark::DoNotOptimize(picker.cells()->rowCount());
    }
}

void openTab(benchmark::State& state, Kind kind)
{
    for (auto _ : state) {
        CharacterPickerModel picker(kind, {});
        benchmark::DoNotOptimize(picker.cells()->rowCount());
    }
}

const QStringList heartKeystrokes{QStringLiteral("h"), QStringLiteral("he"), QStringLiteral("hea"),
                                  QStringLiteral("hear"), QStringLiteral("heart")};

} // namespace

BENCHMARK_CAPTURE(typeQuery, emoji_heart, Kind::Emoji, heartKeystrokes);
BENCHMARK_CAPTURE(typeQuery, kaomoji_heart, Kind::Kaomoji, heartKeystrokes);
BENCHMARK_CAPTURE(typeQuery, symbols_heart, Kind::Symbols, heartKeystrokes);
BENCHMARK_CAPTURE(openTab, emoji, Kind::Emoji);
BENCHMARK_CAPTURE(openTab, kaomoji, Kind::Kaomoji);

BENCHMARK_MAIN();
