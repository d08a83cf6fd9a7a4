#include "DisplayName.h"

#include <QRegularExpression>

namespace pastrelo::DisplayName {

QString session(const QString& display)
{
    // [host]:number[.screen]; the host may be "unix" (the local socket) or a bracketed address.
    static const QRegularExpression pattern(QStringLiteral(R"(^([^:]*|\[[^\]]*\]):(\d+)(?:\.(\d+))?$)"));
    const QRegularExpressionMatch match = pattern.match(display.trimmed());
    if (!match.hasMatch())
        return {};
    QString host = match.captured(1);
    if (host == QLatin1String("unix"))
        host.clear();
    return host + QLatin1Char(':') + QString::number(match.captured(2).toUInt());
}

QString currentSession()
{
    return session(qEnvironmentVariable("DISPLAY"));
}

} // namespace pastrelo::DisplayName
