#pragma once

#include <QString>
#include <QStringList>

#include <random>

namespace pastrelo::bench {

// About 200 characters of ordinary prose, different for each n.
inline QString sampleText(qsizetype n)
{
    static const QStringList words{
        QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("the"), QStringLiteral("quarterly"),
        QStringLiteral("report"), QStringLiteral("draft"), QStringLiteral("please"), QStringLiteral("review"),
        QStringLiteral("before"), QStringLiteral("Friday"), QStringLiteral("and"), QStringLiteral("send"),
        QStringLiteral("comments"), QStringLiteral("to"), QStringLiteral("team"), QStringLiteral("über")};
    std::mt19937 rng(static_cast<unsigned>(n));
    QString text = QStringLiteral("#%1 ").arg(n);
    while (text.size() < 200)
        text += words[static_cast<qsizetype>(rng() % static_cast<unsigned>(words.size()))] + QLatin1Char(' ');
    return text.left(200);
}

} // namespace pastrelo::bench
