// What one item card costs: showing an item for the first time and again (a list recycling
// its cards while scrolling), reading what a redraw reads, and a privacy setting changing
// under the cards on screen. The "per redraw" figure is the cost of deciding everything again
// at each redraw, for comparison.
#include "BenchMain.h"
#include "SampleHistory.h"

#include "Core/Security/SensitiveDataDetector.h"
#include "Features/ClipboardHistory/ClipboardItemRowModel.h"
#include "Features/ClipboardHistory/ItemCardRules.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Features/QmlModule.h"
#include "Repositories/SettingsRepository.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQuickWindow>

#include <memory>
#include <vector>

using namespace pastrelo;

namespace {

std::vector<ClipboardItem> sampleItems(qsizetype count)
{
    std::vector<ClipboardItem> items;
    items.reserve(static_cast<std::size_t>(count));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype n = 0; n < count; ++n) {
        items.emplace_back(QUuid::createUuid(), ClipboardType::text, now, now, bench::sampleText(n), std::nullopt,
                           std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false,
                           false, std::nullopt);
    }
    return items;
}

qsizetype itemCount()
{
    return bench::smokeMode() ? 200 : 20'000;
}

void BM_CardShowsAnItemFirstTime(benchmark::State& state)
{
    const std::vector<ClipboardItem> items = sampleItems(itemCount());
    std::unique_ptr<SensitiveDisplayPolicy> policy;
    std::unique_ptr<ClipboardItemRowModel> card;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == 0) {
            // A fresh policy at each lap of the list: every item is new to it.
            state.PauseTiming();
            card.reset();
            policy = std::make_unique<SensitiveDisplayPolicy>();
            card = std::make_unique<ClipboardItemRowModel>(nullptr, nullptr, policy.get());
            state.ResumeTiming();
        }
        card->setItem(items[next]);
        benchmark::DoNotOptimize(card->displayText());
        next = (next + 1) % items.size();
    }
}
BENCHMARK(BM_CardShowsAnItemFirstTime)->Unit(benchmark::kMicrosecond);

void BM_CardShowsAnItemSeenBefore(benchmark::State& state)
{
    const std::vector<ClipboardItem> items = sampleItems(itemCount());
    SensitiveDisplayPolicy policy;
    ClipboardItemRowModel card(nullptr, nullptr, &policy);
    for (const ClipboardItem& item : items)
        card.setItem(item);
    std::size_t next = 0;
    for (auto _ : state) {
        card.setItem(items[next]);
        benchmark::DoNotOptimize(card.displayText());
        next = (next + 1) % items.size();
    }
}
BENCHMARK(BM_CardShowsAnItemSeenBefore)->Unit(benchmark::kMicrosecond);

// Everything a redraw of the card reads.
void BM_CardRedrawReads(benchmark::State& state)
{
    const std::vector<ClipboardItem> items = sampleItems(1);
    SensitiveDisplayPolicy policy;
    ClipboardItemRowModel card(nullptr, nullptr, &policy);
    card.setItem(items[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(card.displayText());
        benchmark::DoNotOptimize(card.showsEye());
        benchmark::DoNotOptimize(card.showsLock());
        benchmark::DoNotOptimize(card.rowAccessibilityLabel());
        benchmark::DoNotOptimize(card.lookName());
    }
}
BENCHMARK(BM_CardRedrawReads)->Unit(benchmark::kMicrosecond);

// The same decisions taken again at each redraw: the settings read three times and the
// detector run three times (header lock, text, eye).
void BM_DecidingAgainAtEachRedraw(benchmark::State& state)
{
    const std::vector<ClipboardItem> items = sampleItems(1);
    const ClipboardItem& item = items[0];
    for (auto _ : state) {
        for (int use = 0; use < 3; ++use) {
            const AppSettings settings = SettingsRepository::shared().load();
            const bool sensitive =
                ItemCardRules::isSensitive(item, settings.sensitiveContentDetection, &SensitiveDataDetector::containsSensitiveData);
            benchmark::DoNotOptimize(ItemCardRules::displayText(item, sensitive, false, settings.sensitiveContentAction));
        }
    }
}
BENCHMARK(BM_DecidingAgainAtEachRedraw)->Unit(benchmark::kMicrosecond);

// The action changes while 20 cards are on screen: each works out its text again.
void BM_SettingChangeUnderTwentyCards(benchmark::State& state)
{
    const std::vector<ClipboardItem> items = sampleItems(20);
    AppSettings settings;
    SensitiveDisplayPolicy policy([&] { return settings; }, &SensitiveDataDetector::containsSensitiveData);
    std::vector<std::unique_ptr<ClipboardItemRowModel>> cards;
    for (const ClipboardItem& item : items) {
        cards.push_back(std::make_unique<ClipboardItemRowModel>(nullptr, nullptr, &policy));
        cards.back()->setItem(item);
    }
    bool hide = false;
    for (auto _ : state) {
        hide = !hide;
        settings.sensitiveContentAction = hide ? SensitiveContentAction::hide : SensitiveContentAction::showFirstThree;
        policy.refresh();
    }
}
BENCHMARK(BM_SettingChangeUnderTwentyCards)->Unit(benchmark::kMicrosecond);

// Cards in a virtualised list of a long history, drawn offscreen: a frame with nothing
// changed, and a frame after scrolling one page (the cards that come into view are reused
// ones given new items).
constexpr char kCardList[] = R"(
import QtQuick
import Pastrelo
ListView {
    required property var items
    width: 380; height: 600
    spacing: 8
    reuseItems: true
    model: items.length
    delegate: ClipboardItemRow {
        required property int index
        width: ListView.view.width
        item: items[index]
        isSelected: false
        style: "Comfortable"
        isSelectionMode: false
        isInMultiSelect: false
        isActionsExpanded: false
    }
}
)";

struct CardList {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    explicit CardList(qsizetype count)
    {
        QVariantList values;
        for (const ClipboardItem& item : sampleItems(count))
            values.append(QVariant::fromValue(item));
        QmlModule::install(engine);
        QQmlComponent component(&engine);
        component.setData(kCardList, QUrl(QStringLiteral("qrc:/bench/CardList.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("items"), values}})));
        if (!root)
            qFatal("card list: %s", qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        window.resize(380, 600);
        window.show();
        window.grabWindow();
    }
    QQuickItem* list() const { return root.get(); }
};

void BM_CardListFrameUnchanged(benchmark::State& state)
{
    CardList cards(bench::smokeMode() ? 2'000 : 100'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(cards.window.grabWindow());
}
BENCHMARK(BM_CardListFrameUnchanged)->Unit(benchmark::kMillisecond);

void BM_CardListFrameAfterScrollingAPage(benchmark::State& state)
{
    CardList cards(bench::smokeMode() ? 2'000 : 100'000);
    const double end = cards.list()->property("contentHeight").toDouble() - 600;
    double y = 0;
    for (auto _ : state) {
        y = y + 600 > end ? 0 : y + 600;
        cards.list()->setProperty("contentY", y);
        benchmark::DoNotOptimize(cards.window.grabWindow());
    }
}
BENCHMARK(BM_CardListFrameAfterScrollingAPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::PrivateRoot root;
    return bench::run(argc, argv);
}
