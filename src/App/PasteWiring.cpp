#include "PasteWiring.h"

#include "AppDelegate.h"

#include "Services/PasteService.h"

namespace pastrelo {

void connectPasteServiceToDelegate(PasteService& service)
{
    PasteEnvironment& env = service.environment();
    env.closeMainWindow = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->closeMainWindow();
    };
    env.previousApp = []() -> std::optional<RunningApplication> {
        AppDelegate* delegate = AppDelegate::shared();
        return delegate ? delegate->previousApp() : std::nullopt;
    };
}

} // namespace pastrelo
