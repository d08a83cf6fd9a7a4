#pragma once

// A clipboard history of ordinary copies for the benchmarks: about 200 characters of prose
// each, different for each n, from one editor.
#include "Core/Clipboard/ContentHasher.h"
#include "Models/ClipboardItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <random>

namespace pastrelo::bench {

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

inline ClipboardItem sampleItem(qsizetype n, const QDateTime& created)
{
    const QString text = sampleText(n);
    return ClipboardItem(QUuid::createUuid(), ClipboardType::text, created, created, text, std::nullopt, std::nullopt,
                         QStringLiteral("Editor"), QStringLiteral("org.example.editor"), false, false, false,
                         ContentHasher::hash(text));
}

// count items spread over the six days before now, oldest first.
inline QList<ClipboardItem> sampleHistory(qsizetype count, const QDateTime& now)
{
    QList<ClipboardItem> items;
    items.reserve(count);
    const qint64 spanMs = 6LL * 24 * 3600 * 1000;
    for (qsizetype i = 0; i < count; ++i)
        items.append(sampleItem(i, now.addMSecs(-spanMs + spanMs * i / count)));
    return items;
}

} // namespace pastrelo::bench
