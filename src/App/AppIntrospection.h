#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace pastrelo {

class AppDelegate;

// Answers the requests that reach the running program over its instance socket. "reopen" is
// the second launch's request. With test requests enabled (PASTRELO_TEST_INTROSPECT set in the
// environment) it also answers "state" with a JSON description of the shell, "openSettings",
// "completeOnboarding", "setTheme <raw value>", and what the user does to the history ("togglePin",
// "toggleFavorite", "delete", "search", "selectTab", "setLimit"; see handle()).
namespace AppIntrospection {

inline constexpr const char* environmentVariable = "PASTRELO_TEST_INTROSPECT";

bool testRequestsEnabled();

QByteArray handle(AppDelegate& delegate, const QByteArray& request, bool testRequests);

QJsonObject describe(const AppDelegate& delegate);

} // namespace AppIntrospection
} // namespace pastrelo
