#pragma once

#include <QString>

namespace pastrelo {

// The application's version and build number, fixed when the program was built.
class AppEnvironment {
public:
    static const AppEnvironment& shared();

    // Empty values fall back to "1.0" and "1".
    AppEnvironment(const QString& version, const QString& build);

    QString appVersion() const { return m_appVersion; }
    QString buildNumber() const { return m_buildNumber; }

private:
    QString m_appVersion;
    QString m_buildNumber;
};

} // namespace pastrelo
