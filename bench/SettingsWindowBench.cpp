// What the settings window costs: building its root view (sidebar and General pane), and
// switching panes, each switch building the new pane afresh from the stored settings.
// Offscreen, with private settings in a temporary folder.
#include "BenchMain.h"

#include "App/RootViews.h"
#include "Features/QmlModule.h"
#include "Features/Settings/SettingsViewModel.h"
#include "Platform/UserDefaults.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

#include <benchmark/benchmark.h>

using namespace pastrelo;

namespace {

QQmlEngine& engine()
{
    static QQmlEngine* instance = [] {
        auto* created = new QQmlEngine(qApp);
        QmlModule::install(*created);
        return created;
    }();
    return *instance;
}

std::unique_ptr<QQuickView> settingsView()
{
    auto view = std::make_unique<QQuickView>(&engine(), nullptr);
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

// One switch there and one back, General <-> Clipboard: building the panes only.
void BM_SwitchPanes(benchmark::State& state)
{
    std::unique_ptr<QQuickView> view = settingsView();
    auto* model = view->rootObject()->findChild<SettingsViewModel*>();
    if (!model) {
        state.SkipWithError("no view model");
        return;
    }
    for (auto _ : state) {
        model->select(SettingsTab::clipboard);
        model->select(SettingsTab::general);
    }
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

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot home;
    if (!home.isValid())
        return 2;
    UserDefaults::resetStandard(home.path() + QStringLiteral("/config/Pastrelo/defaults.json"));
    return bench::run(argc, argv);
}
