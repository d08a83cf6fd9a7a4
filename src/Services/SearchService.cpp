#include "SearchService.h"

#include "Core/Clipboard/ClipboardNormalizer.h"

#include <QChar>
#include <QHash>
#include <QMutex>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string.h> // memmem
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pastrelo::SearchService {
namespace {

// Below U+0300 every character is its own composed form and nothing combines with it.
bool mayNeedComposition(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return true;
    }
    return false;
}

// Normalised and composed (NFC), so canonically equivalent texts have equal code units.
QString comparableForm(const QString& text)
{
    QString form = ClipboardNormalizer::normalize(text);
    if (mayNeedComposition(form))
        form = form.normalized(QString::NormalizationForm_C);
    return form;
}

// Whether a user-perceived character starts at `position` (or the text ends there). A match must
// begin and end on such boundaries: "e" must not match the start of "e" + a combining accent that
// has no composed form, nor half of an emoji sequence. Approximates grapheme boundaries with the
// cases that matter after composition: combining marks, joiners, skin-tone modifiers, surrogates.
bool isCharacterBoundary(QStringView text, qsizetype position)
{
    if (position == 0 || position >= text.size())
        return true;
    const char16_t c = text[position].unicode();
    const char16_t previous = text[position - 1].unicode();
    if (previous == 0x200D) // after a zero-width joiner
        return false;
    if (c < 0x300)
        return true;
    if (QChar::isLowSurrogate(c))
        return !QChar::isHighSurrogate(previous);
    char32_t code = c;
    if (QChar::isHighSurrogate(c) && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text[position + 1].unicode());
    if (code == 0x200D || (code >= 0x1F3FB && code <= 0x1F3FF))
        return false;
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        return true;
    }
}

// Finds one phrase in a long text. Candidates are positions where both the first and the last
// code unit of the phrase fit, tested eight at a time; only those are compared in full.
class PhraseFinder {
public:
    explicit PhraseFinder(QString phrase)
        : m_phrase(std::move(phrase))
    {
        // A phrase with a character past U+00FF is in no one-byte form.
        if (std::all_of(m_phrase.cbegin(), m_phrase.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
            m_narrowPhrase = m_phrase.toLatin1();
            m_first = m_phrase.isEmpty() ? 0 : m_phrase.front().unicode();
            m_second = m_phrase.size() > 1 ? m_phrase.at(1).unicode() : m_first;
            m_firstUpper = upperOf(m_first);
            m_secondUpper = upperOf(m_second);
        }
    }

    // The first match at or after `from` that begins and ends on character boundaries, or -1.
    qsizetype findFrom(QStringView text, qsizetype from) const
    {
        const qsizetype m = m_phrase.size();
        const qsizetype n = text.size();
        const char16_t* hay = text.utf16();
        qsizetype i = from;
#if defined(__SSE2__)
        const auto* needle = m_phrase.utf16();
        const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
        const __m128i last = _mm_set1_epi16(static_cast<short>(needle[m - 1]));
        for (; i + 8 + m - 1 <= n; i += 8) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, last))));
            while (mask != 0) {
                const int bit = __builtin_ctz(mask); // two mask bits per code unit
                if (matchesAt(text, i + bit / 2))
                    return i + bit / 2;
                mask &= ~(3u << bit);
            }
        }
#endif
        for (; i <= n - m; ++i) {
            if (matchesAt(text, i))
                return i;
        }
        return -1;
    }

private:
    bool matchesAt(QStringView text, qsizetype position) const
    {
        const qsizetype m = m_phrase.size();
        return std::memcmp(text.data() + position, m_phrase.constData(), static_cast<std::size_t>(m) * sizeof(QChar))
                   == 0
            && isCharacterBoundary(text, position) && isCharacterBoundary(text, position + m);
    }

    // Whether the phrase starts at `position` of a one-byte text read as normalize() would
    // leave it: letters lowered, and a space of the phrase taking a whole run of whitespace.
    bool matchesLatin1At(QStringView text, qsizetype position) const
    {
        const qsizetype n = text.size();
        qsizetype k = position;
        for (const char unit : *m_narrowPhrase) {
            const auto wanted = static_cast<char16_t>(static_cast<unsigned char>(unit));
            if (k >= n)
                return false;
            const char16_t c = text[k].unicode();
            if (wanted == u' ') {
                if (!ClipboardNormalizer::isLatin1Space(c))
                    return false;
                while (k < n && ClipboardNormalizer::isLatin1Space(text[k].unicode()))
                    ++k;
            } else {
                if (ClipboardNormalizer::latin1Lower(c) != wanted)
                    return false;
                ++k;
            }
        }
        return true;
    }

    // The character that lowers to `c`, or `c` itself.
    static char16_t upperOf(char16_t c)
    {
        for (char16_t u = 0x41; u < 0x100; ++u) {
            if (u != c && ClipboardNormalizer::latin1Lower(u) == c)
                return u;
        }
        return c;
    }

#if defined(__SSE2__)
    // Where eight code units could be the phrase's character `wanted` (`upper` its capital):
    // for a space, anything that could be whitespace.
    static __m128i mayBe(__m128i units, char16_t wanted, char16_t upper)
    {
        if (wanted == u' ') {
            const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x20)), _mm_setzero_si128());
            return _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x85)),
                                                  _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(0xA0)))));
        }
        return _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(wanted))),
                            _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(upper))));
    }
#endif

    QString m_phrase;
    std::optional<QByteArray> m_narrowPhrase;
    // The phrase's first two characters and their capitals (the second is the first again in a
    // phrase of one character).
    char16_t m_first = 0, m_firstUpper = 0, m_second = 0, m_secondUpper = 0;

public:
    // Within the item's own text, when every character of it is below U+0100: its normalised
    // form would be one-byte too and the same as lowering it and folding its whitespace as it is
    // read, so no copy of it is kept. The phrase neither starts nor ends with a space.
    bool isInLatin1Text(QStringView text) const
    {
        if (!m_narrowPhrase || m_narrowPhrase->isEmpty())
            return false;
        const qsizetype n = text.size();
        const char16_t* hay = text.utf16();
        qsizetype i = 0;
#if defined(__SSE2__)
        // Candidates fit the first two characters; only those are read in full.
        const qsizetype ahead = m_narrowPhrase->size() > 1 ? 1 : 0;
        for (; i + ahead + 8 <= n; i += 8) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            const __m128i nexts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + ahead));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(mayBe(heads, m_first, m_firstUpper), mayBe(nexts, m_second, m_secondUpper))));
            while (mask != 0) {
                const int bit = __builtin_ctz(mask); // two mask bits per code unit
                if (matchesLatin1At(text, i + bit / 2))
                    return true;
                mask &= ~(3u << bit);
            }
        }
#endif
        for (; i < n; ++i) {
            if ((hay[i] == m_first || hay[i] == m_firstUpper) && matchesLatin1At(text, i))
                return true;
        }
        return false;
    }

    // Within a one-byte text every position is a character boundary (nothing combines below
    // U+0300 and no joiner fits): a plain substring search.
    template <typename IndexForm>
    bool isIn(const IndexForm& form) const
    {
        if (!form.isNarrow())
            return findFrom(form.wide(), 0) >= 0;
        const QByteArrayView hay = form.narrow();
        // An empty form may have no buffer at all.
        if (!m_narrowPhrase || hay.size() < m_narrowPhrase->size())
            return false;
        return ::memmem(hay.data(), static_cast<std::size_t>(hay.size()), m_narrowPhrase->constData(),
                        static_cast<std::size_t>(m_narrowPhrase->size()))
            != nullptr;
    }
};

bool sameBuffer(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// Whether `seen` still holds what `current` holds. Items are copied around with shared text
// buffers, so the usual answer comes from comparing buffers; an equal text in another buffer
// (after a reload) is adopted so that the next look is the quick one again.
bool sameField(QString& seen, const QString& current)
{
    if (sameBuffer(seen, current))
        return true;
    if (seen != current)
        return false;
    seen = current;
    return true;
}

// A comparable form as the index keeps it: one byte per character when every character is below
// U+0100. Item texts of that kind (most of them) are searched as they are, without a form.
class Form {
public:
    Form() = default;
    explicit Form(const QString& text)
        : m_narrow(fitsOneByte(text))
    {
        if (m_narrow)
            m_units = text.toLatin1();
        else
            m_units = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    }

    static bool fitsOneByte(QStringView text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    }

    bool isNarrow() const { return m_narrow; }
    QByteArrayView narrow() const { return m_units; }
    QStringView wide() const
    {
        return QStringView(reinterpret_cast<const char16_t*>(m_units.constData()), m_units.size() / qsizetype(sizeof(char16_t)));
    }

private:
    QByteArray m_units;
    bool m_narrow = true;
};

// What few items have: the form of a text that is not one-byte, and a file path with its form.
struct Extra {
    Form textForm;
    std::optional<QString> filePath;
    Form filePathForm;
};

// The searched fields of one item as last seen, and their comparable forms. The field buffers
// are held, so comparing them by address is sound; the forms are shared between entries and
// lists. Kept small: the index holds one entry for every item of the history.
struct Entry {
    QUuid id;
    QString text, sourceAppName;
    std::shared_ptr<const Form> sourceAppNameForm; // one for each name; none without a name
    std::shared_ptr<const Extra> extra;            // none when there is nothing of it
    bool hasText = false;
    bool searchesOwnText = false; // a one-byte text, searched in place of a form

    bool sameAs(const ClipboardItem& item)
    {
        if (id != item.id || hasText != item.text.has_value() || (hasText && !sameField(text, *item.text)))
            return false;
        const bool hasName = sourceAppNameForm != nullptr;
        if (hasName != item.sourceAppName.has_value() || (hasName && !sameField(sourceAppName, *item.sourceAppName)))
            return false;
        const bool hasFile = extra && extra->filePath;
        return hasFile == item.filePath.has_value() && (!hasFile || *extra->filePath == *item.filePath);
    }
};

// The entries of one list, in its order.
struct Snapshot {
    std::vector<Entry> entries;
    std::optional<QHash<QUuid, std::size_t>> positions; // by id, built when first needed

    bool matches(std::span<const ClipboardItem> list)
    {
        if (list.size() != entries.size())
            return false;
        if (!list.empty() && (list.front().id != entries.front().id || list.back().id != entries.back().id))
            return false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!entries[i].sameAs(list[i]))
                return false;
        }
        return true;
    }

    // The entry for an item anywhere in the list, if its fields are unchanged.
    Entry* find(const ClipboardItem& item)
    {
        if (!positions) {
            positions.emplace();
            positions->reserve(static_cast<qsizetype>(entries.size()));
            for (std::size_t i = 0; i < entries.size(); ++i)
                positions->insert(entries[i].id, i);
        }
        const auto found = positions->constFind(item.id);
        if (found == positions->cend() || !entries[*found].sameAs(item))
            return nullptr;
        return &entries[*found];
    }
};

// Keeps the comparable forms of the last two lists searched (the history and a tab's subset,
// say), so typing in the search field only scans. A changed list (a new copy on top, an item
// deleted or moved) is matched against the previous one in order, so only new or changed
// items are normalised; the forms of items that left both lists are dropped with them.
class SearchIndex {
public:
    std::vector<std::size_t> find(std::span<const ClipboardItem> items, const QString& phrase)
    {
        QMutexLocker lock(&m_mutex);
        const Snapshot& snapshot = snapshotFor(items);
        const PhraseFinder finder(phrase);
        const auto hit = [&finder](const Form& form) { return finder.isIn(form); };
        const auto hitText = [&finder, &hit](const Entry& entry) {
            return entry.searchesOwnText ? finder.isInLatin1Text(entry.text) : entry.extra && hit(entry.extra->textForm);
        };
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < snapshot.entries.size(); ++i) {
            const Entry& entry = snapshot.entries[i];
            // First the text, then the source application, then the path; the first hit decides.
            if (hitText(entry) || (entry.sourceAppNameForm && hit(*entry.sourceAppNameForm))
                || (entry.extra && hit(entry.extra->filePathForm)))
                indices.push_back(i);
        }
        return indices;
    }

    void prepare(std::span<const ClipboardItem> items)
    {
        QMutexLocker lock(&m_mutex);
        snapshotFor(items);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_snapshots = {};
        m_appNameForms.clear();
    }

private:
    const Snapshot& snapshotFor(std::span<const ClipboardItem> items)
    {
        for (std::size_t i = 0; i < m_snapshots.size(); ++i) {
            if (m_snapshots[i].matches(items)) {
                if (i != 0)
                    std::swap(m_snapshots[0], m_snapshots[1]);
                return m_snapshots[0];
            }
        }
        build(items);
        return m_snapshots[0];
    }

    // Where each entry of the next snapshot comes from.
    enum Origin : std::uint8_t { fresh, fromPrevious, fromOlder };
    struct Source {
        Origin origin;
        std::size_t index;
    };

    void build(std::span<const ClipboardItem> items)
    {
        // The list this one is most likely an edit of: the one of the closest length.
        const auto distance = [&items](const Snapshot& snapshot) {
            const std::size_t size = snapshot.entries.size();
            return size > items.size() ? size - items.size() : items.size() - size;
        };
        if (distance(m_snapshots[1]) < distance(m_snapshots[0]))
            std::swap(m_snapshots[0], m_snapshots[1]);
        Snapshot& previous = m_snapshots[0];
        Snapshot& older = m_snapshots[1];
        const std::size_t previousSize = previous.entries.size();
        std::vector<Source> sources;
        sources.reserve(items.size());
        std::vector<bool> taken(previousSize, false);
        std::size_t reused = 0;
        bool inOrder = true; // the entries taken over keep their order
        std::optional<std::size_t> lastTaken;
        const auto fromPreviousAt = [&](std::size_t index) {
            if (taken[index])
                return Source{fresh, 0}; // an id listed twice: its own forms
            taken[index] = true;
            ++reused;
            inOrder = inOrder && (!lastTaken || index > *lastTaken);
            lastTaken = index;
            return Source{fromPrevious, index};
        };
        std::size_t cursor = 0; // where the walk through the previous list has got to
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ClipboardItem& item = items[i];
            if (cursor < previousSize && previous.entries[cursor].sameAs(item)) {
                sources.push_back(fromPreviousAt(cursor++));
                continue;
            }
            // One item gone from the previous list (deleted, or moved to the top).
            if (cursor + 1 < previousSize && previous.entries[cursor + 1].sameAs(item)) {
                cursor += 1;
                sources.push_back(fromPreviousAt(cursor++));
                continue;
            }
            // One item inserted here: the next one continues the previous list.
            const bool inserted =
                cursor < previousSize && i + 1 < items.size() && previous.entries[cursor].sameAs(items[i + 1]);
            if (!inserted) {
                if (Entry* known = previous.find(item)) {
                    const auto index = static_cast<std::size_t>(known - previous.entries.data());
                    cursor = index + 1;
                    sources.push_back(fromPreviousAt(index));
                    continue;
                }
                if (Entry* known = older.find(item)) {
                    sources.push_back({fromOlder, static_cast<std::size_t>(known - older.entries.data())});
                    continue;
                }
            }
            sources.push_back({fresh, 0});
        }
        const std::size_t added = items.size() - reused;

        // A list that is an edit of the previous one (a copy on top, a delete, a move) takes its
        // entries over instead of copying them: copying touches every text's shared header,
        // which costs more than the whole walk. Another list (a tab's subset) copies them, so
        // that both stay remembered.
        const bool edit = previousSize > 0 && reused + editSlack >= previousSize;
        if (edit && inOrder && added + (previousSize - reused) <= editSlack) {
            editInPlace(previous, older, items, sources, taken, reused);
            return;
        }
        Snapshot next;
        next.entries.reserve(items.size() + items.size() / 8 + editSlack); // room for the next copies
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Source& source = sources[i];
            switch (source.origin) {
            case fromPrevious:
                if (edit)
                    next.entries.push_back(std::move(previous.entries[source.index]));
                else
                    next.entries.push_back(previous.entries[source.index]);
                break;
            case fromOlder: next.entries.push_back(older.entries[source.index]); break;
            case fresh: next.entries.push_back(entryOf(items[i])); break;
            }
        }
        if (edit) {
            m_snapshots[0] = std::move(next);
        } else {
            m_snapshots[1] = std::move(m_snapshots[0]);
            m_snapshots[0] = std::move(next);
        }
    }

    // A few entries added and removed, the rest in their order: the entries are shifted where
    // they are, without a second list of them being made.
    void editInPlace(Snapshot& previous, const Snapshot& older, std::span<const ClipboardItem> items,
                            const std::vector<Source>& sources, const std::vector<bool>& taken, std::size_t reused)
    {
        std::vector<Entry>& entries = previous.entries;
        previous.positions.reset();
        if (reused < entries.size()) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (taken[k]) {
                    if (kept != k)
                        entries[kept] = std::move(entries[k]);
                    ++kept;
                }
            }
            entries.resize(kept);
        }
        const std::size_t size = items.size();
        if (entries.capacity() < size)
            entries.reserve(size + size / 8 + editSlack); // room for the next copies
        entries.resize(size);
        // From the back, each kept entry moves to its new place, never over one not moved yet.
        std::size_t from = reused;
        for (std::size_t i = size; i-- > 0;) {
            const Source& source = sources[i];
            if (source.origin == fromPrevious) {
                --from;
                if (from != i)
                    entries[i] = std::move(entries[from]);
            } else {
                entries[i] = source.origin == fromOlder ? older.entries[source.index] : entryOf(items[i]);
            }
        }
    }

    Entry entryOf(const ClipboardItem& item)
    {
        Entry entry;
        entry.id = item.id;
        entry.hasText = item.text.has_value();
        if (entry.hasText)
            entry.text = *item.text;
        entry.searchesOwnText = entry.hasText && Form::fitsOneByte(entry.text);
        // A few application names stand on every row: one form for each.
        if (item.sourceAppName) {
            auto known = m_appNameForms.constFind(*item.sourceAppName);
            if (known == m_appNameForms.cend()) {
                if (m_appNameForms.size() >= 256)
                    m_appNameForms.clear(); // names from long ago; their entries keep theirs
                known = m_appNameForms.insert(*item.sourceAppName,
                                              std::make_shared<const Form>(comparableForm(*item.sourceAppName)));
            }
            entry.sourceAppName = *item.sourceAppName;
            entry.sourceAppNameForm = *known;
        }
        const bool textNeedsForm = entry.hasText && !entry.searchesOwnText;
        if (textNeedsForm || item.filePath) {
            entry.extra = std::make_shared<const Extra>(
                Extra{textNeedsForm ? Form(comparableForm(entry.text)) : Form(), item.filePath,
                      item.filePath ? Form(comparableForm(*item.filePath)) : Form()});
        }
        return entry;
    }

    // How many entries of the previous list may be gone for the new one to count as its edit.
    static constexpr std::size_t editSlack = 64;

    QMutex m_mutex;
    std::array<Snapshot, 2> m_snapshots;
    QHash<QString, std::shared_ptr<const Form>> m_appNameForms;
};

SearchIndex& searchIndex()
{
    // Never destroyed: a warm-up still running on a worker at exit must not outlive it.
    static SearchIndex* index = new SearchIndex;
    return *index;
}

template <typename List>
List collect(const List& items, const std::vector<std::size_t>& indices)
{
    List result;
    result.reserve(static_cast<decltype(result.size())>(indices.size()));
    for (std::size_t index : indices)
        result.push_back(items[static_cast<decltype(result.size())>(index)]);
    return result;
}

} // namespace

bool matches(const ClipboardItem& item, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (phrase.isEmpty())
        return true;
    const PhraseFinder finder(phrase);
    // First the text, then the source application, then the path; the first hit decides.
    for (const std::optional<QString>* field : {&item.text, &item.sourceAppName, &item.filePath}) {
        if (field->has_value() && finder.findFrom(comparableForm(**field), 0) >= 0)
            return true;
    }
    return false;
}

void prepare(std::span<const ClipboardItem> items) { searchIndex().prepare(items); }

QFuture<void> prepareInBackground(QList<ClipboardItem> items)
{
    return QtConcurrent::run([items = std::move(items)] {
        searchIndex().prepare(std::span<const ClipboardItem>(items.constData(), items.size()));
    });
}

std::vector<std::size_t> matchingIndices(std::span<const ClipboardItem> items, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (!phrase.isEmpty())
        return searchIndex().find(items, phrase);
    std::vector<std::size_t> all(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        all[i] = i;
    return all;
}

std::vector<ClipboardItem> search(const std::vector<ClipboardItem>& items, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (phrase.isEmpty())
        return items;
    return collect(items, searchIndex().find(items, phrase));
}

QList<ClipboardItem> search(const QList<ClipboardItem>& items, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (phrase.isEmpty())
        return items;
    return collect(items, searchIndex().find(std::span<const ClipboardItem>(items.constData(), items.size()), phrase));
}

void clearCache() { searchIndex().clear(); }

} // namespace pastrelo::SearchService
