#include "AppearancePreview.h"

namespace pastrelo::AppearancePreview {
namespace {

Handlers& installed()
{
    static Handlers handlers;
    return handlers;
}

} // namespace

void install(Handlers handlers)
{
    installed() = std::move(handlers);
}

void uninstall()
{
    installed() = {};
}

void show()
{
    // A copy: the step may replace the handlers.
    if (const auto step = installed().show)
        step();
}

void stop()
{
    if (const auto step = installed().stop)
        step();
}

} // namespace pastrelo::AppearancePreview
