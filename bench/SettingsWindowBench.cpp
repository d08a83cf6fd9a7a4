// What the settings window costs: building its root view (sidebar and General pane),
// switching panes, each switch building the new pane afresh from the stored settings, and
// clearing a full history from the Privacy pane.
// Offscreen, with private settings in a temporary folder.
#include "BenchMain.h"
#include "BenchQml.h"
#include "SampleHistory.h"

#include "App/RootViews.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Features/Settings/AppearanceSettingsModel.h"
#include "Features/Settings/PrivacySettingsModel.h"
#include "Features/Settings/SettingsViewModel.h"
#include "Platform/UserDefaults.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

#include <benchmark/benchmark.h>

using namespace pastrelo;

namespace {

std::unique_ptr<QQuickView> settingsView()
{
    auto view = std::make_unique<QQuickView>(&bench::qmlEngine(), nullptr);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(750, 600);
    view->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject*>(nullptr)}});
    view->setSource(RootViews::settings());
    return view;
}

void BM_BuildSettingsRoot(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<QQuickView> view = settingsView();
        benchmark::DoNotOptimize(view->rootObject());
    }
}
BENCHMARK(BM_BuildSettingsRoot)->Unit(benchmark::kMillisecond);

// One switch there and one back: building the panes only.
void switchBetween(benchmark::State& state, SettingsTab first, SettingsTab second)
{
    std::unique_ptr<QQuickView> view = settingsView();
    auto* model = view->rootObject()->findChild<SettingsViewModel*>();
    if (!model) {
        state.SkipWithError("no view model");
        return;
    }
    for (auto _ : state) {
        model->select(first);
        model->select(second);
    }
}

// General <-> Clipboard.
void BM_SwitchPanes(benchmark::State& state)
{
    switchBetween(state, SettingsTab::clipboard, SettingsTab::general);
}
BENCHMARK(BM_SwitchPanes)->Unit(benchmark::kMillisecond);

// The same, each pane drawn once.
void BM_SwitchPanesAndDraw(benchmark::State& state)
{
    std::unique_ptr<QQuickView> view = settingsView();
    view->show();
    auto* model = view->rootObject()->findChild<SettingsViewModel*>();
    if (!model) {
        state.SkipWithError("no view model");
        return;
    }
    for (auto _ : state) {
        model->select(SettingsTab::clipboard);
        benchmark::DoNotOptimize(view->grabWindow());
        model->select(SettingsTab::general);
        benchmark::DoNotOptimize(view->grabWindow());
    }
}
BENCHMARK(BM_SwitchPanesAndDraw)->Unit(benchmark::kMillisecond);

// Appearance <-> Shortcuts: the slider pane and the three recorders.
void BM_SwitchAppearanceShortcuts(benchmark::State& state)
{
    switchBetween(state, SettingsTab::appearance, SettingsTab::shortcuts);
}
BENCHMARK(BM_SwitchAppearanceShortcuts)->Unit(benchmark::kMillisecond);

// One stop of the size slider up and one down: each saves the record, announces the size and
// reads the record back, as a drag does at every stop.
void BM_ScaleStep(benchmark::State& state)
{
    AppearanceSettingsModel model(AppearanceSettingsModel::Services{});
    for (auto _ : state) {
        model.stepUp();
        model.stepDown();
    }
}
BENCHMARK(BM_ScaleStep)->Unit(benchmark::kMicrosecond);

// General <-> one of the later panes, each drawn once: what opening that pane costs.
void BM_OpenPaneAndDraw(benchmark::State& state)
{
    std::unique_ptr<QQuickView> view = settingsView();
    view->show();
    auto* model = view->rootObject()->findChild<SettingsViewModel*>();
    if (!model) {
        state.SkipWithError("no view model");
        return;
    }
    const auto tab = static_cast<SettingsTab>(state.range(0));
    state.SetLabel(rawValue(tab).toStdString());
    for (auto _ : state) {
        model->select(tab);
        benchmark::DoNotOptimize(view->grabWindow());
        model->select(SettingsTab::general);
        benchmark::DoNotOptimize(view->grabWindow());
    }
}
BENCHMARK(BM_OpenPaneAndDraw)
    ->Arg(static_cast<int>(SettingsTab::privacy))
    ->Arg(static_cast<int>(SettingsTab::accessibility))
    ->Arg(static_cast<int>(SettingsTab::advanced))
    ->Arg(static_cast<int>(SettingsTab::about))
    ->Unit(benchmark::kMillisecond);

// "Clear History" confirmed in the Privacy pane on a full history (100,000 unpinned items, every
// tenth starred, 50 pinned): the time until the pane's call returns, the store's clearing included.
void BM_ClearHistoryFromThePrivacyPane(benchmark::State& state)
{
    const qsizetype count = bench::smokeMode() ? 2'000 : 100'000;
    DatabaseManager manager([folder = qEnvironmentVariable("XDG_DATA_HOME")] { return folder; });
    manager.open();
    DatabaseMigration::migrate(manager.db());
    ClipboardStore store{ClipboardRepository(manager.db())};
    PrivacySettingsModel pane;
    pane.setStore(&store);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        state.PauseTiming();
        // The last run's clearing may still be writing on the worker's connection.
        store.waitForRemoval();
        QList<ClipboardItem> items;
        items.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QString text = bench::sampleText(i);
            items.append(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now.addSecs(-i), now.addSecs(-i), text,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, i < 50, i % 10 == 0,
                                       false, ContentHasher::hash(text)));
        }
        ClipboardRepository(manager.db()).insertAll(items);
        store.reloadFromDatabase();
        state.ResumeTiming();
        pane.requestClear();
        pane.confirmClear();
        benchmark::DoNotOptimize(store.count());
    }
    state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BM_ClearHistoryFromThePrivacyPane)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot home;
    if (!home.isValid())
        return 2;
    UserDefaults::resetStandard(home.path() + QStringLiteral("/config/Pastrelo/defaults.json"));
    return bench::run(argc, argv);
}
