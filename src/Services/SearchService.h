#pragma once

#include "Models/ClipboardItem.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <cstddef>
#include <span>
#include <vector>

namespace pastrelo::SearchService {

// The search rule of the history: an item matches when its text, its source application's name
// or its file path contains the query as one phrase, after both sides went through
// ClipboardNormalizer and compared by canonical equivalence. An empty query (or one of only
// whitespace) matches everything. Results keep the given order; there is no ranking.
std::vector<ClipboardItem> search(const std::vector<ClipboardItem>& items, const QString& query);
QList<ClipboardItem> search(const QList<ClipboardItem>& items, const QString& query);

// The positions of the matching items, ascending (for models that keep their own rows). Fields
// of characters below U+0100 (most of them) are read as they are; a long list is scanned by a
// few threads at once.
std::vector<std::size_t> matchingIndices(std::span<const ClipboardItem> items, const QString& query);

// Whether one item matches, by the same rule. Leaves the remembered forms alone, so checking
// a new copy against the query does not push the history out of them.
bool matches(const ClipboardItem& item, const QString& query);

// Works out the comparable forms of a list's fields that are not one-byte before its first search
// (the history once it has loaded), so that the first query only scans. Any thread.
void prepare(std::span<const ClipboardItem> items);
// The same on a worker thread, over a copy of the list (which shares the items' texts).
QFuture<void> prepareInBackground(QList<ClipboardItem> items);

// The comparable forms made for fields that are not one-byte are remembered by the text they were
// made from, as long as something else holds that text too. Benchmarks and tests clear them to
// measure or check the first search.
void clearCache();

} // namespace pastrelo::SearchService
