#pragma once

#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Models/ClipboardItem.h"
#include "Repositories/ClipboardRepository.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace pastrelo::bench {

namespace detail {

inline QString sentence(qsizetype n, const QStringList& words, QStringView gap = u" ")
{
    std::mt19937 rng(static_cast<unsigned>(n));
    QString text = QStringLiteral("#%1 ").arg(n);
    while (text.size() < 200)
        text += words[static_cast<qsizetype>(rng() % static_cast<unsigned>(words.size()))] + gap.toString();
    return text.left(200);
}

} // namespace detail

// About 200 characters of ordinary prose, different for each n.
inline QString sampleText(qsizetype n)
{
    static const QStringList words{
        QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("the"), QStringLiteral("quarterly"),
        QStringLiteral("report"), QStringLiteral("draft"), QStringLiteral("please"), QStringLiteral("review"),
        QStringLiteral("before"), QStringLiteral("Friday"), QStringLiteral("and"), QStringLiteral("send"),
        QStringLiteral("comments"), QStringLiteral("to"), QStringLiteral("team"), QStringLiteral("über")};
    return detail::sentence(n, words);
}

// About 200 characters of Russian prose.
inline QString cyrillicText(qsizetype n)
{
    static const QStringList words{
        QStringLiteral("встреча"), QStringLiteral("заметки"), QStringLiteral("квартальный"), QStringLiteral("отчёт"),
        QStringLiteral("черновик"), QStringLiteral("пожалуйста"), QStringLiteral("посмотрите"), QStringLiteral("до"),
        QStringLiteral("пятницы"), QStringLiteral("и"), QStringLiteral("отправьте"), QStringLiteral("комментарии"),
        QStringLiteral("команде"), QStringLiteral("Москва"), QStringLiteral("проект"), QStringLiteral("срочно")};
    return detail::sentence(n, words);
}

// Texts as people copy them, a tenth of each kind: plain English (two tenths), English with
// typographic punctuation (two tenths), emoji, Cyrillic, Greek, Chinese and Japanese, Arabic,
// Hebrew. About 200 characters each.
inline QString mixedText(qsizetype n)
{
    static const QStringList typographic{
        QStringLiteral("“meeting”"), QStringLiteral("notes —"), QStringLiteral("the"), QStringLiteral("quarterly"),
        QStringLiteral("report’s"), QStringLiteral("draft…"), QStringLiteral("please"), QStringLiteral("€120"),
        QStringLiteral("before"), QStringLiteral("Friday –"), QStringLiteral("‘and’"), QStringLiteral("send"),
        QStringLiteral("café"), QStringLiteral("naïve"), QStringLiteral("team"), QStringLiteral("№ 5")};
    static const QStringList emoji{
        QStringLiteral("lunch"), QStringLiteral("🍕"), QStringLiteral("at"), QStringLiteral("noon"),
        QStringLiteral("👍🏽"), QStringLiteral("see"), QStringLiteral("you"), QStringLiteral("😂😂"),
        QStringLiteral("❤️"), QStringLiteral("👨‍👩‍👧"), QStringLiteral("🇫🇷"), QStringLiteral("party"),
        QStringLiteral("🎉"), QStringLiteral("ok"), QStringLiteral("🙏"), QStringLiteral("tomorrow")};
    static const QStringList greek{
        QStringLiteral("συνάντηση"), QStringLiteral("σημειώσεις"), QStringLiteral("τριμηνιαία"), QStringLiteral("αναφορά"),
        QStringLiteral("προσχέδιο"), QStringLiteral("παρακαλώ"), QStringLiteral("ελέγξτε"), QStringLiteral("πριν"),
        QStringLiteral("την"), QStringLiteral("Παρασκευή"), QStringLiteral("και"), QStringLiteral("στείλτε"),
        QStringLiteral("σχόλια"), QStringLiteral("στην"), QStringLiteral("ομάδα"), QStringLiteral("Αθήνα")};
    static const QStringList cjk{
        QStringLiteral("会議"), QStringLiteral("のメモ"), QStringLiteral("四半期"), QStringLiteral("報告書"),
        QStringLiteral("草稿"), QStringLiteral("を"), QStringLiteral("金曜日"), QStringLiteral("までに"),
        QStringLiteral("確認して"), QStringLiteral("ください"), QStringLiteral("东京"), QStringLiteral("北京"),
        QStringLiteral("团队"), QStringLiteral("评论"), QStringLiteral("、"), QStringLiteral("。")};
    static const QStringList arabic{
        QStringLiteral("اجتماع"), QStringLiteral("ملاحظات"), QStringLiteral("التقرير"), QStringLiteral("الفصلي"),
        QStringLiteral("مسودة"), QStringLiteral("من"), QStringLiteral("فضلك"), QStringLiteral("راجع"),
        QStringLiteral("قبل"), QStringLiteral("الجمعة"), QStringLiteral("وأرسل"), QStringLiteral("التعليقات"),
        QStringLiteral("إلى"), QStringLiteral("الفريق"), QStringLiteral("القاهرة"), QStringLiteral("شكرًا")};
    static const QStringList hebrew{
        QStringLiteral("פגישה"), QStringLiteral("הערות"), QStringLiteral("דוח"), QStringLiteral("רבעוני"),
        QStringLiteral("טיוטה"), QStringLiteral("בבקשה"), QStringLiteral("לבדוק"), QStringLiteral("לפני"),
        QStringLiteral("יום"), QStringLiteral("שישי"), QStringLiteral("ולשלוח"), QStringLiteral("הערות"),
        QStringLiteral("לצוות"), QStringLiteral("ירושלים"), QStringLiteral("תודה"), QStringLiteral("שלום")};
    switch (n % 10) {
    case 0:
    case 1: return sampleText(n);
    case 2:
    case 3: return detail::sentence(n, typographic);
    case 4: return detail::sentence(n, emoji);
    case 5: return cyrillicText(n);
    case 6: return detail::sentence(n, greek);
    case 7: return detail::sentence(n, cjk, u"");
    case 8: return detail::sentence(n, arabic);
    default: return detail::sentence(n, hebrew);
    }
}

// A new history database in `folder` holding `size` items, oldest first, as `itemAt(n)` makes
// them; written a part at a time, so that a long history is never held whole besides the store's.
inline std::unique_ptr<DatabaseManager> seededHistory(const QString& folder, qsizetype size,
                                                      const std::function<ClipboardItem(qsizetype)>& itemAt)
{
    QDir().mkpath(folder);
    auto database = std::make_unique<DatabaseManager>([folder] { return folder; });
    database->open();
    DatabaseMigration::migrate(database->db());
    constexpr qsizetype kPart = 50'000;
    for (qsizetype done = 0; done < size; done += kPart) {
        QList<ClipboardItem> items;
        items.reserve(std::min(kPart, size - done));
        for (qsizetype n = done; n < std::min(size, done + kPart); ++n)
            items.append(itemAt(n));
        ClipboardRepository(database->db()).insertAll(items);
    }
    return database;
}

} // namespace pastrelo::bench
