#pragma once

#include <functional>

namespace pastrelo::AppearancePreview {

// While the Appearance pane is on screen the shell shows the panel beside the settings window
// as a live preview. The shell puts its two steps here when it starts (the settings panes sit
// below it and cannot reach it); until then, and after uninstall(), both do nothing.
struct Handlers {
    std::function<void()> show;
    std::function<void()> stop;
};
void install(Handlers handlers);
void uninstall();

void show();
void stop();

} // namespace pastrelo::AppearancePreview
