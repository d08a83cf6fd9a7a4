/*
 * Keeps one searchable entry per list row and answers which rows contain a phrase. Short
 * insertions get their entries at once; longer ones insert placeholders carrying a ticket, and
 * pool tasks make the real entries in batches. Finished batches are collected on the index's own
 * thread and matched to their rows by ticket, so rows may move or vanish meanwhile. Queries scan
 * whatever entries are made and report when some are still waiting. Counts of waiting rows and
 * held bytes follow each change, and texts are overwritten before their memory is released.
 */
#include "SearchIndex.h"

#include "SearchService.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <string.h> // explicit_bzero
#include <utility>

namespace pastrelo {
namespace {

// Up to this many new rows get their forms at once, on the main thread (a copy, a short list).
constexpr std::size_t kMadeAtOnce = 256;
// ... unless their texts are long: the form of a log of tens of megabytes takes seconds.
constexpr qsizetype kMadeAtOnceLength = 256 * 1024;
// Rows per worker task; a long list's newest rows are made first.
constexpr qsizetype kBatch = 2048;
// Rows per stretch of a parallel scan. find() also divides a stretch's first row by this to get
// its result slot.
constexpr std::size_t kScanGrain = 4096;
// Marks a hit found only in a text that may be masked.
constexpr std::size_t kMaskTestBit = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

void wipe(void* data, std::size_t size)
{
    // explicit_bzero is used because a plain memset just before a free may be optimised away.
    if (data && size)
        explicit_bzero(data, size);
}

} // namespace

// The searched fields of one row, sharing the item's texts: a batch holds these rather than the
// list itself, whose next change would otherwise copy it whole.
struct SearchIndex::Source {
    QString text;
    QString sourceAppName;
    QString filePath;
    QString sourceBundleIdentifier;
    std::uint8_t present = 0; // which of the four optional fields are there, bit by bit
    bool isSensitive = false;

    // The bits keep a missing field apart from an empty one, since value_or() makes both an empty
    // string. An item with only a text and a path gets 1 | 4 = 5. take() restores the difference,
    // so the worker's fingerprint equals the one update() later computes from the real item.
    explicit Source(const ClipboardItem& item)
        : text(item.text.value_or(QString())), sourceAppName(item.sourceAppName.value_or(QString())),
          filePath(item.filePath.value_or(QString())),
          sourceBundleIdentifier(item.sourceBundleIdentifier.value_or(QString())),
          present(static_cast<std::uint8_t>((item.text ? 1 : 0) | (item.sourceAppName ? 2 : 0)
                                            | (item.filePath ? 4 : 0) | (item.sourceBundleIdentifier ? 8 : 0))),
          isSensitive(item.isSensitive)
    {
    }
    // The item as far as its forms and its secrecy go; the fields are moved out.
    ClipboardItem take()
    {
        // Returns the field if its bit is set, otherwise no value. The strings are moved, so
        // take() gives the right item only once per source.
        const auto field = [this](QString& value, int bit) {
            return (present & bit) ? std::optional<QString>(std::move(value)) : std::nullopt;
        };
        return ClipboardItem(QUuid(), ClipboardType::text, QDateTime(), QDateTime(), field(text, 1), std::nullopt,
                             field(filePath, 4), field(sourceAppName, 2), field(sourceBundleIdentifier, 8), false,
                             false, isSensitive, std::nullopt);
    }
};

// Shared by the worker and the index. The worker alone touches the sources and entries until its
// future has finished; only then does the index read `made`.
struct SearchIndex::Batch {
    std::vector<Source> sources; // emptied as the batch is made
    std::uint64_t firstTicket = 0;
    std::vector<Made> made;
};

// The old contents are wiped first, since replacing the pointers alone would free the texts
// unwiped. The source is left with zero sizes and ticket 0, so it counts as neither waiting nor
// holding anything.
SearchIndex::Entry& SearchIndex::Entry::operator=(Entry&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    ticket = std::exchange(other.ticket, 0);
    fingerprint = std::exchange(other.fingerprint, 0);
    secret = std::exchange(other.secret, false);
    m_data = std::move(other.m_data);
    m_inner = std::move(other.m_inner);
    m_size = std::exchange(other.m_size, 0);
    m_textEnd = std::exchange(other.m_textEnd, 0);
    m_innerCount = std::exchange(other.m_innerCount, 0);
    return *this;
}

void SearchIndex::Entry::release()
{
    // The forms are the items' texts in another shape: overwritten before the memory is handed back.
    wipe(m_data.get(), m_size);
    // The size is in bytes here, and both wipes must come before the counts are zeroed below.
    wipe(m_inner.get(), m_innerCount * sizeof(std::uint32_t));
    m_data.reset();
    m_inner.reset();
    m_size = 0;
    m_textEnd = 0;
    m_innerCount = 0;
}

// Lays the fields out in one buffer as text, separator, path, separator, application name. For
// "ab", "/c" and "X" that is 2 + 1 + 2 + 1 + 1 = 7 bytes, with m_textEnd at 5. A missing field
// takes no bytes but its separator stays, so everything before m_textEnd is text or path and
// everything after it is the name.
SearchIndex::Entry SearchIndex::Entry::make(const ClipboardItem& item, const SecretTest& secretTest)
{
    const auto formOf = [](const std::optional<QString>& field) {
        return field ? SearchForm::make(*field) : SearchForm::Form();
    };
    const SearchForm::Form text = formOf(item.text);
    const SearchForm::Form app = formOf(item.sourceAppName);
    const SearchForm::Form path = formOf(item.filePath);

    Entry entry;
    entry.fingerprint = fingerprintOf(item);
    // Without a text or path there is nothing to mask, so the secret test is not run.
    entry.secret = (item.text || item.filePath) && secretTest && secretTest(item);
    const std::size_t size = static_cast<std::size_t>(text.bytes.size() + 1 + app.bytes.size() + 1 + path.bytes.size());
    entry.m_data = std::make_unique_for_overwrite<char[]>(size);
    entry.m_size = static_cast<std::uint32_t>(size);
    entry.m_innerCount = static_cast<std::uint32_t>(text.inner.size() + app.inner.size() + path.inner.size());
    if (entry.m_innerCount)
        entry.m_inner = std::make_unique_for_overwrite<std::uint32_t[]>(entry.m_innerCount);
    char* out = entry.m_data.get();
    std::uint32_t* inner = entry.m_inner.get();
    std::uint32_t offset = 0;
    bool firstField = true;
    // A file's name is its text and its path holds the name: both are masked together.
    for (const SearchForm::Form* form : {&text, &path, &app}) {
        if (!firstField)
            out[offset++] = SearchForm::separator;
        firstField = false;
        std::memcpy(out + offset, form->bytes.constData(), static_cast<std::size_t>(form->bytes.size()));
        // Positions are shifted from the field to the whole buffer. Each field's list ascends and
        // the offset grows, so the joined list ascends too, which the binary search for character
        // boundaries relies on.
        for (const std::uint32_t position : form->inner)
            *inner++ = position + offset;
        offset += static_cast<std::uint32_t>(form->bytes.size());
        if (form == &path)
            entry.m_textEnd = offset;
    }
    return entry;
}

// Covers what an entry is made from. The bundle identifier and the sensitive flag are not
// searched, but the secret test is given them, so a change in either must lead to a new entry.
std::size_t SearchIndex::fingerprintOf(const ClipboardItem& item)
{
    const auto hashOf = [](const std::optional<QString>& field) {
        return field ? qHash(*field, 1) : std::size_t{0};
    };
    return qHashMulti(0, hashOf(item.text), hashOf(item.sourceAppName), hashOf(item.filePath),
                      hashOf(item.sourceBundleIdentifier), item.isSensitive);
}

SearchIndex::SearchIndex(SecretTest secretTest, QObject* parent)
    : QObject(parent), m_secretTest(std::move(secretTest))
{
    // Half the cores, within 1 to 4: a single core gives 0, raised to 1; six give 3; sixteen give
    // 4.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    m_pool.setExpiryTimeout(3000);
}

SearchIndex::~SearchIndex()
{
    // Raised before the wait, so that running batches stop after their current row and queued ones
    // make no entries.
    ++*m_generation;
    m_pool.waitForDone();
}

SearchIndex::Entry SearchIndex::entryFor(const ClipboardItem& item) const
{
    return Entry::make(item, m_secretTest);
}

// Takes an entry out of the totals: a waiting row counts in m_waiting, a made one in m_formBytes,
// never in both. Must run while the ticket and sizes are still intact.
void SearchIndex::forget(const Entry& entry)
{
    if (entry.ticket)
        --m_waiting;
    else
        m_formBytes -= static_cast<qsizetype>(entry.heldBytes());
}

void SearchIndex::drop(Entry& entry)
{
    forget(entry);
    // Assigning an empty entry wipes the old one through the move assignment.
    entry = Entry();
}


void SearchIndex::reset(const QList<ClipboardItem>& items)
{
    // Clearing first lets old workers stop, and the new batches then start under the current
    // generation.
    clear();
    insertAt(0, items, 0, items.size());
}

void SearchIndex::insert(const QList<ClipboardItem>& list, qsizetype first, qsizetype count)
{
    insertAt(first, list, first, count);
}

// Inserts `count` rows of `list`, starting at `first`, before row `at`. Up to 256 rows whose texts
// total at most 256 * 1024 UTF-16 units are made right here; otherwise placeholders go in and
// workers take over. Only the text field is measured.
void SearchIndex::insertAt(qsizetype at, const QList<ClipboardItem>& list, qsizetype first, qsizetype count)
{
    if (count <= 0)
        return;
    const auto position = m_entries.begin() + at;
    qsizetype length = 0;
    // Adding stops as soon as either limit is passed, so a huge insertion is not walked just to be
    // measured.
    for (qsizetype i = first; i < first + count && length <= kMadeAtOnceLength && static_cast<std::size_t>(count) <= kMadeAtOnce; ++i)
        length += list.at(i).text ? list.at(i).text->size() : 0;
    if (static_cast<std::size_t>(count) <= kMadeAtOnce && length <= kMadeAtOnceLength) {
        std::vector<Entry> made;
        made.reserve(static_cast<std::size_t>(count));
        for (qsizetype i = first; i < first + count; ++i) {
            made.push_back(entryFor(list.at(i)));
            add(made.back());
        }
        m_entries.insert(position, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        return;
    }
    // Tickets are consecutive within an insertion, so a row's place in its batch is its ticket
    // minus the batch's first. Ticket 0 marks an entry that is not waiting.
    const std::uint64_t firstTicket = m_nextTicket;
    m_nextTicket += static_cast<std::uint64_t>(count);
    std::vector<Entry> waiting(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        waiting[static_cast<std::size_t>(i)].ticket = firstTicket + static_cast<std::uint64_t>(i);
    m_entries.insert(position, std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    m_waiting += count;
    m_owesCompleted = true;
    // 5000 rows become batches of 2048, 2048 and 904, whose first tickets lie 0, 2048 and 4096
    // past firstTicket.
    for (qsizetype done = 0; done < count; done += kBatch) {
        auto batch = std::make_shared<Batch>();
        const qsizetype size = std::min(kBatch, count - done);
        batch->sources.reserve(static_cast<std::size_t>(size));
        for (qsizetype i = first + done; i < first + done + size; ++i)
            batch->sources.emplace_back(list.at(i));
        batch->firstTicket = firstTicket + static_cast<std::uint64_t>(done);
        // The worker compares this value before every row. It shares ownership of the counter
        // instead of reaching into the index.
        const std::uint64_t generation = m_generation->load();
        QFuture<void> future = QtConcurrent::run(
            &m_pool, [batch, secretTest = m_secretTest, current = m_generation, generation] {
                batch->made.reserve(batch->sources.size());
                for (std::size_t i = 0; i < batch->sources.size() && current->load() == generation; ++i) {
                    ClipboardItem item = batch->sources[i].take();
                    batch->made.push_back({batch->firstTicket + i, Entry::make(item, secretTest)});
                    // Its row went meanwhile and this was the text's last holder.
                    if (item.text && item.text->isDetached())
                        wipe(item.text->data(), static_cast<std::size_t>(item.text->size()) * sizeof(QChar));
                }
                // Rows gone before their turn: texts this batch held last are overwritten too.
                for (std::size_t i = batch->made.size(); i < batch->sources.size(); ++i) {
                    QString& text = batch->sources[i].text;
                    if (text.isDetached())
                        wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
                }
                batch->sources = {};
            });
        // Passing `this` as context runs the continuation on the index's thread, so the entries
        // need no lock.
        future.then(this, [this] { onMade(); });
        m_making.push_back({future, batch});
    }
}

// Runs once per finished batch, but the flag lets completed() go out only once for the work owed.
// A query may already have taken the last entries, and removals may have left no row waiting; the
// signal still comes from here.
void SearchIndex::onMade()
{
    takeMade();
    if (m_waiting == 0 && m_owesCompleted) {
        m_owesCompleted = false;
        Q_EMIT completed();
    }
}

// Finished batches wait, by their first ticket, for their rows to take their entries: one row at a
// time as it is asked about, every waiting row in one pass at a query, and once the last batch is
// in. Walking every row each time a batch finished would make a long load's warm-up quadratic.
void SearchIndex::takeMade()
{
    bool finishedAny = false;
    for (auto it = m_making.begin(); it != m_making.end();) {
        if (!it->future.isFinished()) {
            ++it;
            continue;
        }
        // When no row waits, the batch is let go with its record instead of being kept.
        if (m_waiting > 0) {
            const std::uint64_t firstTicket = it->batch->firstTicket;
            m_made.emplace(firstTicket, std::move(it->batch));
        }
        finishedAny = true;
        it = m_making.erase(it);
    }
    if (finishedAny && m_making.empty())
        takeAllMade();
}

void SearchIndex::takeAllMade()
{
    if (m_waiting > 0 && !m_made.empty()) {
        for (Entry& entry : m_entries) {
            if (entry.ticket)
                takeMadeFor(entry);
        }
    }
    // What is left belonged to rows gone meanwhile, and is wiped as it goes.
    if (m_making.empty())
        m_made.clear();
}

// Gives one waiting row its entry if its batch has been collected; otherwise the row stays as it
// is.
void SearchIndex::takeMadeFor(Entry& entry)
{
    if (m_made.empty())
        return;
    // Finds the last batch whose first ticket is not above the row's. With batches at 1, 2049 and
    // 4097, ticket 3000 steps back from 4097 to 2049 and gets offset 951. If only the batch at 1
    // is in, offset 2999 is past its end and the row keeps waiting.
    auto batch = m_made.upper_bound(entry.ticket);
    if (batch == m_made.begin())
        return;
    --batch;
    std::vector<Made>& made = batch->second->made;
    const std::uint64_t offset = entry.ticket - batch->first;
    // A batch stopped early (its rows went) has fewer entries than tickets.
    if (offset >= made.size() || made[offset].ticket != entry.ticket)
        return;
    entry = std::move(made[offset].entry);
    // Marks the slot as taken, so its emptied entry can't match a ticket again.
    made[offset].ticket = 0;
    add(entry);
    --m_waiting;
}

// Called after rows go or are remade. Apart from destruction, the generation is raised only here,
// with no row waiting, so a batch that some row still needs is never stopped.
void SearchIndex::forgetWorkIfNothingWaits()
{
    if (m_waiting > 0)
        return;
    m_made.clear();
    if (!m_making.empty())
        ++*m_generation; // the workers' rows are all gone: they stop and let go of their copies
}

// Both ends are included: remove(2, 4) takes out three rows.
void SearchIndex::remove(qsizetype first, qsizetype last)
{
    const auto begin = m_entries.begin() + first;
    const auto end = m_entries.begin() + last + 1;
    for (auto it = begin; it != end; ++it)
        drop(*it);
    m_entries.erase(begin, end);
    forgetWorkIfNothingWaits();
}

// `rows` must ascend without duplicates, because they are matched in a single pass. With {2, 2, 5}
// the second 2 would never be met again and row 5 would stay.
void SearchIndex::remove(const std::vector<qsizetype>& rows)
{
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
            drop(m_entries[i]);
            ++next;
            continue;
        }
        // Kept entries slide down over dropped ones: removing 1 and 3 of five moves 2 to 1 and 4
        // to 2. The tail cut off below then holds only dropped or moved-out entries, already out
        // of the totals.
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
    forgetWorkIfNothingWaits();
}

// `destination` is the row before which the block goes, counted before the move. Moving rows 1 to
// 2 of a b c d e f to 5 gives a d e b c f. A destination from first to last + 1 changes nothing.
// Tickets travel with their entries, so waiting rows can be moved too.
void SearchIndex::move(qsizetype first, qsizetype last, qsizetype destination)
{
    const auto begin = m_entries.begin();
    if (destination < first)
        std::rotate(begin + destination, begin + first, begin + last + 1);
    else if (destination > last + 1)
        std::rotate(begin + first, begin + last + 1, begin + destination);
}

void SearchIndex::update(qsizetype row, const ClipboardItem& item)
{
    Entry& entry = m_entries[static_cast<std::size_t>(row)];
    // An equal fingerprint counts as unchanged, which spares remaking the form when only other
    // properties of the item changed.
    if (!entry.ticket && entry.fingerprint == fingerprintOf(item))
        return;
    // A row waiting for its form is made again here: the worker has the item as it was.
    drop(entry);
    entry = entryFor(item);
    add(entry);
    forgetWorkIfNothingWaits();
}

void SearchIndex::clear()
{
    for (Entry& entry : m_entries)
        drop(entry);
    m_entries.clear();
    forgetWorkIfNothingWaits();
}

// The returned future ends when the workers known now are done. It doesn't put their entries into
// the rows; that happens in onMade() or at the next find().
QFuture<void> SearchIndex::whenMade() const
{
    if (m_making.empty())
        return QtFuture::makeReadyFuture();
    std::vector<QFuture<void>> futures;
    for (const Making& making : m_making)
        futures.push_back(making.future);
    // The wait runs on the global pool with its own copies of the futures, so the caller isn't
    // blocked and m_making may change meanwhile.
    return QtConcurrent::run([futures]() mutable {
        for (QFuture<void>& future : futures)
            future.waitForFinished();
    });
}

// Returns no value for a row still waiting. `needsMaskTest` is only ever set, so callers pass it
// in as false; when set, the hit counts only if the text is not masked.
std::optional<bool> SearchIndex::matchesEntry(const Entry& entry, const SearchForm::Phrase& phrase,
                                              bool& needsMaskTest)
{
    if (entry.ticket)
        return std::nullopt;
    const std::span<const char> bytes = entry.bytes();
    const qsizetype size = static_cast<qsizetype>(bytes.size());
    const qsizetype at = phrase.find(bytes.data(), size, 0, entry.inner());
    if (at < 0)
        return false;
    // The first hit is the leftmost, so one at or past textEnd() lies in the application name,
    // which is not masked.
    if (!entry.secret || at >= entry.textEnd())
        return true;
    // Found in a text or path that may be masked: the application name may hold the phrase too.
    if (phrase.find(bytes.data(), size, entry.textEnd(), entry.inner()) >= 0)
        return true;
    needsMaskTest = true;
    return true;
}

// Tests one item without an index, by the same rules as a row. The entry is made on the spot and
// never waits, and isTextMasked is asked only when the hit depends on it.
bool SearchIndex::itemMatches(const ClipboardItem& item, const SearchForm::Phrase& phrase, const SecretTest& secretTest,
                              const std::function<bool()>& isTextMasked)
{
    const Entry entry = Entry::make(item, secretTest);
    bool needsMaskTest = false;
    const std::optional<bool> hit = matchesEntry(entry, phrase, needsMaskTest);
    return hit.value_or(false) && !(needsMaskTest && isTextMasked && isTextMasked());
}

// Scans in parallel, then settles masked hits one by one on the calling thread, so `masked` is
// never called from a helper. Rows come out ascending because the stretches are joined in order.
SearchIndex::Found SearchIndex::find(const SearchForm::Phrase& phrase, const MaskedTest& masked)
{
    takeMade();
    takeAllMade();
    Found found;
    const std::size_t count = m_entries.size();
    // Every row matches, including those still waiting for their forms.
    if (phrase.isEmpty()) {
        found.rows.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            found.rows[i] = i;
        return found;
    }
    // Rounded up: 10000 rows give 3 stretches, the last covering rows 8192 to 9999.
    const std::size_t stretches = (count + kScanGrain - 1) / kScanGrain;
    std::vector<std::vector<std::size_t>> hits(stretches);
    // Each stretch writes only its own slot, so no lock is needed. The elements are char because
    // vector<bool> packs its flags into shared words, which threads could not write independently.
    std::vector<char> leftOut(stretches, 0);
    SearchService::forEachStretch(count, kScanGrain, stretches > 1 ? SearchService::scanHelpers() : 0,
                                  [&](std::size_t begin, std::size_t end) {
                                      std::vector<std::size_t>& stretch = hits[begin / kScanGrain];
                                      auto entry = m_entries.cbegin() + static_cast<std::ptrdiff_t>(begin);
                                      for (std::size_t i = begin; i < end; ++i, ++entry) {
                                          bool needsMaskTest = false;
                                          const std::optional<bool> hit = matchesEntry(*entry, phrase, needsMaskTest);
                                          if (!hit)
                                              leftOut[begin / kScanGrain] = 1;
                                          else if (*hit)
                                              stretch.push_back(needsMaskTest ? (i | kMaskTestBit) : i);
                                      }
                                  });
    std::size_t total = 0;
    for (std::size_t s = 0; s < stretches; ++s) {
        total += hits[s].size();
        // One waiting row is enough to make the result incomplete.
        found.complete = found.complete && !leftOut[s];
    }
    found.rows.reserve(total);
    for (const std::vector<std::size_t>& stretch : hits) {
        for (const std::size_t hit : stretch) {
            const std::size_t row = hit & ~kMaskTestBit;
            // A marked hit differs from its row number by the top bit, and only then is `masked`
            // asked.
            if (hit != row && masked && masked(static_cast<qsizetype>(row)))
                continue;
            found.rows.push_back(row);
        }
    }
    return found;
}

// Answers for one row, taking just that row's entry from the collected batches instead of walking
// the list. No value means its form is not there yet.
std::optional<bool> SearchIndex::matches(qsizetype row, const SearchForm::Phrase& phrase, const MaskedTest& masked)
{
    if (phrase.isEmpty())
        return true;
    Entry& entry = m_entries[static_cast<std::size_t>(row)];
    if (entry.ticket)
        takeMadeFor(entry);
    bool needsMaskTest = false;
    const std::optional<bool> hit = matchesEntry(entry, phrase, needsMaskTest);
    if (hit && *hit && needsMaskTest && masked && masked(row))
        return false;
    return hit;
}

} // namespace pastrelo
