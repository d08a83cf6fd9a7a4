// The character pickers: one keystroke in the search field (the filter over the whole table
// and the grid's model taking the result), and opening a tab (the model made afresh). Then the
// same in the tab's view, offscreen: a keystroke up to the next frame drawn with the grid's
// new cells, against a frame with nothing changed.
#include "BenchMain.h"

#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/QmlModule.h"
#include "Platform/FontPreferences.h"

#include <QQmlEngine>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <memory>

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

// The tab's view over its model at the panel's content size, shown offscreen; null when the
// QML does not load.
std::unique_ptr<QQuickView> makeView(CharacterPickerModel& picker, const char* file)
{
    auto view = std::make_unique<QQuickView>();
    QmlModule::install(*view->engine());
    view->setInitialProperties({{QStringLiteral("picker"), QVariant::fromValue<QObject*>(&picker)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Pastrelo/Features/") + QLatin1String(file)));
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->resize(420, 500);
    view->show();
    return view;
}

// With an empty list of keystrokes, frames with nothing changed.
void typeQueryInView(benchmark::State& state, Kind kind, const char* file, const QStringList& keystrokes)
{
    CharacterPickerModel picker(kind, {});
    std::unique_ptr<QQuickView> view = makeView(picker, file);
    if (!view) {
        state.SkipWithError("the view does not load");
        return;
    }
    view->grabWindow();
    qsizetype i = 0;
    for (auto _ : state) {
        if (!keystrokes.isEmpty())
            picker.setSearchQuery(keystrokes.at(i++ % keystrokes.size()));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grabWindow());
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

BENCHMARK_CAPTURE(typeQueryInView, emoji_frame_only, Kind::Emoji, "Emoji/EmojiPickerView.qml", QStringList());
BENCHMARK_CAPTURE(typeQueryInView, emoji_heart, Kind::Emoji, "Emoji/EmojiPickerView.qml", heartKeystrokes);
BENCHMARK_CAPTURE(typeQueryInView, kaomoji_heart, Kind::Kaomoji, "Kaomoji/KaomojiPickerView.qml", heartKeystrokes);
BENCHMARK_CAPTURE(typeQueryInView, symbols_heart, Kind::Symbols, "Symbols/SymbolsPickerView.qml", heartKeystrokes);

int main(int argc, char** argv)
{
    // As the program does before the application object exists.
    FontPreferences::install();
    return pastrelo::bench::run(argc, argv);
}
