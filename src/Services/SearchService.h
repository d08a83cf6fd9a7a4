#pragma once

#include "Models/ClipboardItem.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace pastrelo::SearchService {

// The search rule of the history: an item matches when its text, its source application's name
// or its file path contains the query as one phrase, after both sides went through
// ClipboardNormalizer, compared by canonical equivalence, beginning and ending on character
// boundaries (extended grapheme clusters). An empty query (or one of only whitespace) matches
// everything. Results keep the given order; there is no ranking. Nothing is kept between calls:
// the history's list keeps its forms in a SearchIndex instead.
std::vector<ClipboardItem> search(const std::vector<ClipboardItem>& items, const QString& query);
QList<ClipboardItem> search(const QList<ClipboardItem>& items, const QString& query);

// The positions of the matching items, ascending. A long list is scanned by a few threads at once.
std::vector<std::size_t> matchingIndices(std::span<const ClipboardItem> items, const QString& query);

// Whether one item matches, by the same rule.
bool matches(const ClipboardItem& item, const QString& query);

// Runs `work(begin, end)` over [0, count) in stretches of `grain`, on the calling thread and up
// to `helpers` threads of the global pool; returns once every stretch is done. A helper that only
// starts when nothing is left does nothing, so a busy pool never holds the caller up.
void forEachStretch(std::size_t count, std::size_t grain, int helpers,
                    const std::function<void(std::size_t, std::size_t)>& work);
// How many pool threads help a long scan.
int scanHelpers();

} // namespace pastrelo::SearchService
