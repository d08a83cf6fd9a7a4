// What opening the panel by hot key costs once it exists: settings read, size check,
// placement, the will-open announcement, showing and focusing; and hiding it again.
// Offscreen, with private settings in a temporary folder.
#include "BenchMain.h"

#include "App/AppDelegate.h"
#include "App/ClipboardPanel.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QApplication>

#include <memory>

#include <benchmark/benchmark.h>

using namespace pastrelo;

namespace {

std::unique_ptr<AppDelegate> g_delegate;

AppDelegate& delegate()
{
    if (!g_delegate) {
        g_delegate = std::make_unique<AppDelegate>();
        g_delegate->setCursorPositionProvider([] { return QPoint(40, 30); });
        g_delegate->setFrontmostApplicationProvider([] { return std::nullopt; });
        g_delegate->openMainWindow(); // built once, as at start-up
        g_delegate->closeMainWindow();
    }
    return *g_delegate;
}

void BM_OpenAndHidePanel(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    for (auto _ : state) {
        shell.openMainWindow();
        shell.closeMainWindow();
    }
}
BENCHMARK(BM_OpenAndHidePanel);

void BM_HotKeyToggleTwice(benchmark::State& state)
{
    AppDelegate& shell = delegate();
    shell.applicationDidFinishLaunching();
    shell.closeMainWindow();
    for (auto _ : state) {
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired); // opens
        NotificationCenter::defaultCenter().post(Notifications::hotkeyFired); // hides
    }
}
BENCHMARK(BM_HotKeyToggleTwice);

} // namespace

int main(int argc, char** argv)
{
    const bench::PrivateRoot home;
    if (!home.isValid())
        return 2;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserDefaults::resetStandard(home.path() + QStringLiteral("/config/Pastrelo/defaults.json"));
    const int status = bench::runRegistered(argc, argv);
    g_delegate.reset();
    return status;
}
