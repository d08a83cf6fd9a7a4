/*
 * Builds one shared instance, on first use, from the version and build strings compiled in as
 * macros.
 */
#include "AppEnvironment.h"

#ifndef PASTRELO_APP_VERSION
#define PASTRELO_APP_VERSION ""
#endif
#ifndef PASTRELO_BUILD_NUMBER
#define PASTRELO_BUILD_NUMBER ""
#endif

namespace pastrelo {

const AppEnvironment& AppEnvironment::shared()
{
    static const AppEnvironment instance(QStringLiteral(PASTRELO_APP_VERSION), QStringLiteral(PASTRELO_BUILD_NUMBER));
    return instance;
}

// Values are trimmed before the test, so blanks alone fall back too.
AppEnvironment::AppEnvironment(const QString& version, const QString& build)
    : m_appVersion(version.trimmed().isEmpty() ? QStringLiteral("1.0") : version.trimmed())
    , m_buildNumber(build.trimmed().isEmpty() ? QStringLiteral("1") : build.trimmed())
{
}

} // namespace pastrelo
