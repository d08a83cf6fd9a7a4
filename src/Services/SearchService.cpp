#include "SearchService.h"

#include "Core/Clipboard/ClipboardNormalizer.h"

#include <QChar>
#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string.h> // memmem

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

// A comparable form as the cache keeps it: one byte per character when every character is below
// U+0100 (a text with a character past that may still lower to one: the Kelvin sign to "k").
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

// Finds one phrase in a comparable form. Candidates are positions where both the first and the
// last code unit of the phrase fit, tested eight at a time; only those are compared in full.
class PhraseFinder {
public:
    explicit PhraseFinder(QString phrase)
        : m_phrase(std::move(phrase))
    {
        if (Form::fitsOneByte(m_phrase))
            m_narrowPhrase = m_phrase.toLatin1();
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

    // Within a one-byte form every position is a character boundary (nothing combines below
    // U+0300 and no joiner fits): a plain substring search.
    bool isIn(const Form& form) const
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

private:
    bool matchesAt(QStringView text, qsizetype position) const
    {
        const qsizetype m = m_phrase.size();
        return std::memcmp(text.data() + position, m_phrase.constData(), static_cast<std::size_t>(m) * sizeof(QChar))
                   == 0
            && isCharacterBoundary(text, position) && isCharacterBoundary(text, position + m);
    }

    QString m_phrase;
    std::optional<QByteArray> m_narrowPhrase;
};

// Looks for the phrase in a field's own code units, reading them as normalize() reads a text of
// one-byte characters: letters lowered, a run of whitespace taken by one space. No form is made,
// so a history of such texts needs nothing remembered to be searched. A field with a character
// past U+00FF has another comparable form (Unicode lower-casing, composition, more whitespace);
// it is notOneByte then, unless the phrase was found in a stretch of one-byte characters between
// character boundaries, which that form holds as well.
class InPlaceFinder {
public:
    enum class Result { found, notFound, notOneByte };

    // A phrase that is not one-byte is in no one-byte field: then only that is told apart.
    explicit InPlaceFinder(const QString& phrase)
    {
        if (phrase.isEmpty() || !Form::fitsOneByte(phrase))
            return;
        m_phrase = phrase.toLatin1();
        // Candidates fit the first character and, a fixed distance on, the last one of the first
        // word (or the space after a word of one letter).
        const qsizetype space = m_phrase.indexOf(' ');
        const qsizetype head = space < 0 ? m_phrase.size() : space;
        m_secondAt = head >= 2 ? head - 1 : (m_phrase.size() > 1 ? 1 : 0);
        m_first = unitAt(0);
        m_second = unitAt(m_secondAt);
    }

    Result find(QStringView text) const
    {
        const qsizetype n = text.size();
        const char16_t* units = text.utf16();
        const bool probeOnly = m_phrase.isEmpty();
        qsizetype i = 0;
        char16_t seen = 0;
#if defined(__x86_64__)
        static const bool hasAvx2 = __builtin_cpu_supports("avx2");
        if (hasAvx2) {
            bool found = false;
            i = findSixteenAtATime(text, &seen, &found);
            if (found)
                return Result::found;
            if (probeOnly && seen >= 0x100)
                return Result::notOneByte;
        }
#endif
#if defined(__SSE2__)
        __m128i seenUnits = _mm_setzero_si128();
        const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
        const __m128i first = _mm_set1_epi16(static_cast<short>(m_first | 0x20));
        const __m128i second = _mm_set1_epi16(static_cast<short>(m_second | 0x20));
        const __m128i fold = _mm_set1_epi16(0x20);
        const bool secondIsSpace = m_second == u' ';
        for (; i + 8 + m_secondAt <= n; i += 8) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            seenUnits = _mm_or_si128(seenUnits, heads);
            if (probeOnly) {
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(heads, highByte), _mm_setzero_si128())) != 0xFFFF)
                    return Result::notOneByte;
                continue;
            }
            const __m128i seconds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + m_secondAt));
            // With the case bit set, a letter equals its capital (and a few other units fit too,
            // which the full comparison turns away).
            const __m128i firstFits = _mm_cmpeq_epi16(_mm_or_si128(heads, fold), first);
            const __m128i secondFits = secondIsSpace ? mayBeSpace(seconds) : _mm_cmpeq_epi16(_mm_or_si128(seconds, fold), second);
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firstFits, secondFits)));
            while (mask != 0) {
                const int bit = __builtin_ctz(mask); // two mask bits per code unit
                if (foundAt(text, i + bit / 2))
                    return Result::found;
                mask &= ~(3u << bit);
            }
        }
        alignas(16) char16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seenUnits);
        for (const char16_t lane : lanes)
            seen |= lane;
#endif
        for (; i < n; ++i) {
            seen |= units[i];
            if (!probeOnly && (units[i] | 0x20) == (m_first | 0x20) && foundAt(text, i))
                return Result::found;
        }
        return seen >= 0x100 ? Result::notOneByte : Result::notFound;
    }

private:
    char16_t unitAt(qsizetype i) const { return static_cast<unsigned char>(m_phrase.at(i)); }

#if defined(__x86_64__)
    // The same candidates sixteen units at a time, where the processor has AVX2: where it
    // stopped, the units seen or-ed into *seen, and whether the phrase was found.
    __attribute__((target("avx2"))) qsizetype findSixteenAtATime(QStringView text, char16_t* seen, bool* found) const
    {
        const qsizetype n = text.size();
        const char16_t* units = text.utf16();
        const bool probeOnly = m_phrase.isEmpty();
        const bool secondIsSpace = m_second == u' ';
        const __m256i highByte = _mm256_set1_epi16(static_cast<short>(0xFF00));
        const __m256i first = _mm256_set1_epi16(static_cast<short>(m_first | 0x20));
        const __m256i second = _mm256_set1_epi16(static_cast<short>(m_second | 0x20));
        const __m256i fold = _mm256_set1_epi16(0x20);
        __m256i seenUnits = _mm256_setzero_si256();
        // The candidates among sixteen units from `at`, those before `from` left out.
        const auto candidates = [&](qsizetype at, qsizetype from) __attribute__((target("avx2"))) {
            const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at));
            const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at + m_secondAt));
            seenUnits = _mm256_or_si256(seenUnits, _mm256_or_si256(heads, seconds));
            if (probeOnly)
                return 0u;
            // With the case bit set, a letter equals its capital (and a few other units fit too,
            // which the full comparison turns away).
            const __m256i firstFits = _mm256_cmpeq_epi16(_mm256_or_si256(heads, fold), first);
            __m256i secondFits;
            if (secondIsSpace) {
                const __m256i low =
                    _mm256_cmpeq_epi16(_mm256_subs_epu16(seconds, _mm256_set1_epi16(0x20)), _mm256_setzero_si256());
                secondFits = _mm256_or_si256(low, _mm256_or_si256(_mm256_cmpeq_epi16(seconds, _mm256_set1_epi16(0x85)),
                                                                  _mm256_cmpeq_epi16(seconds, _mm256_set1_epi16(0xA0))));
            } else {
                secondFits = _mm256_cmpeq_epi16(_mm256_or_si256(seconds, fold), second);
            }
            const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(firstFits, secondFits)));
            // Two mask bits per code unit; the units before `from` are left out (all sixteen: a shift
            // by the whole width, done in 64 bits).
            return mask & ~static_cast<unsigned>((std::uint64_t{1} << (2 * (from - at))) - 1);
        };
        const auto foundAmong = [&](qsizetype at, unsigned mask) {
            while (mask != 0) {
                const int bit = __builtin_ctz(mask);
                if (foundAt(text, at + bit / 2))
                    return true;
                mask &= ~(3u << bit);
            }
            return false;
        };
        qsizetype i = 0;
        for (; i + 16 + m_secondAt <= n; i += 16) {
            if (foundAmong(i, candidates(i, i))) {
                *found = true;
                return i;
            }
            if (probeOnly && !_mm256_testz_si256(seenUnits, highByte))
                break;
        }
        // The end in one more block, overlapping the last one: no unit is left to the slower steps.
        if (i > 0 && i < n && !(probeOnly && !_mm256_testz_si256(seenUnits, highByte))) {
            const qsizetype last = n - 16 - m_secondAt;
            if (foundAmong(last, candidates(last, i))) {
                *found = true;
                return i;
            }
            i = n;
        }
        alignas(32) char16_t lanes[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), seenUnits);
        for (const char16_t lane : lanes)
            *seen |= lane;
        return i;
    }
#endif

#if defined(__SSE2__)
    // Where eight code units could be whitespace.
    static __m128i mayBeSpace(__m128i units)
    {
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x20)), _mm_setzero_si128());
        return _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x85)),
                                              _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(0xA0)))));
    }
#endif

    // Whether the phrase starts at `position`, read as normalize() reads one-byte characters,
    // and begins and ends on character boundaries.
    bool foundAt(QStringView text, qsizetype position) const
    {
        const qsizetype n = text.size();
        qsizetype k = position;
        for (const char unit : m_phrase) {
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
        return isCharacterBoundary(text, position) && isCharacterBoundary(text, k);
    }

    QByteArray m_phrase;        // lower-case one-byte characters; empty: nothing to find
    qsizetype m_secondAt = 0;   // where the second candidate unit is tested
    char16_t m_first = 0;
    char16_t m_second = 0;
};

// Comparable forms of the fields that are not one-byte, by the buffer they were made from. The
// entry holds that text, so its address names the same characters as long as the entry lives;
// an entry whose text nobody else holds any more is dropped now and then.
class FormCache {
public:
    using Key = std::pair<quintptr, qsizetype>;
    static Key keyOf(const QString& text) { return {reinterpret_cast<quintptr>(text.constData()), text.size()}; }

    struct Entry {
        QString text;
        Form form;
    };

    // Readers hold the lock for a whole scan; forms made meanwhile are added after it.
    QReadWriteLock lock;

    const Form* find(const QString& text) const // with the lock held
    {
        const auto found = m_forms.constFind(keyOf(text));
        return found == m_forms.cend() ? nullptr : &found->form;
    }

    void add(std::vector<Entry> entries) // with the lock held for writing
    {
        for (Entry& entry : entries) {
            const Key key = keyOf(entry.text);
            if (!m_forms.contains(key))
                m_forms.insert(key, std::move(entry));
        }
        if (m_forms.size() > m_pruneAt) {
            m_forms.removeIf([](const auto& entry) { return entry->text.isDetached(); });
            m_pruneAt = std::max<qsizetype>(4096, m_forms.size() * 2);
        }
    }

    void clear() // with the lock held for writing
    {
        m_forms.clear();
        m_pruneAt = 4096;
    }

private:
    QHash<Key, Entry> m_forms;
    qsizetype m_pruneAt = 4096;
};

FormCache& formCache()
{
    // Never destroyed: a warm-up still running on a worker at exit must not outlive it.
    static FormCache* cache = new FormCache;
    return *cache;
}

// One query over a stretch of a list. Fields that are not one-byte are searched in their
// comparable form, from the cache or made here (and handed to the cache afterwards).
class Scan {
public:
    Scan(const PhraseFinder& finder, const InPlaceFinder& inPlace)
        : m_finder(finder), m_inPlace(inPlace)
    {
    }

    std::vector<FormCache::Entry> newForms;

    bool matches(const ClipboardItem& item)
    {
        // First the text, then the source application, then the path; the first hit decides.
        return (item.text && inField(*item.text)) || (item.sourceAppName && inAppName(*item.sourceAppName))
            || (item.filePath && inField(*item.filePath));
    }

    // Whether the field holds the phrase; a one-byte field is read as it is.
    bool inField(const QString& field)
    {
        switch (m_inPlace.find(field)) {
        case InPlaceFinder::Result::found: return true;
        case InPlaceFinder::Result::notFound: return false;
        case InPlaceFinder::Result::notOneByte: break;
        }
        if (const Form* form = formCache().find(field))
            return m_finder.isIn(*form);
        newForms.push_back({field, Form(comparableForm(field))});
        return m_finder.isIn(newForms.back().form);
    }

private:
    // A few application names stand on every row, mostly in buffers shared between the rows.
    bool inAppName(const QString& name)
    {
        const FormCache::Key key = FormCache::keyOf(name);
        for (const auto& [seen, hit] : m_names) {
            if (seen == key)
                return hit;
        }
        const bool hit = inField(name);
        m_names[m_nextName] = {key, hit};
        m_nextName = (m_nextName + 1) % m_names.size();
        return hit;
    }

    const PhraseFinder& m_finder;
    const InPlaceFinder& m_inPlace;
    std::array<std::pair<FormCache::Key, bool>, 4> m_names{};
    std::size_t m_nextName = 0;
};

// Runs `work(begin, end)` over [0, count) in stretches of `grain`, on the calling thread and
// up to `helpers` threads of the global pool; returns once every stretch is done. A helper that
// only starts when nothing is left does nothing, so a busy pool never holds the caller up.
void forEachStretch(std::size_t count, std::size_t grain, int helpers,
                    const std::function<void(std::size_t, std::size_t)>& work)
{
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::size_t grain = 1;
        QMutex lock;
        QWaitCondition idle;
        int running = 0;
        const std::function<void(std::size_t, std::size_t)>* work = nullptr;
        void take()
        {
            for (;;) {
                const std::size_t begin = next.fetch_add(grain);
                if (begin >= count)
                    return;
                (*work)(begin, std::min(count, begin + grain));
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->grain = std::max<std::size_t>(grain, 1);
    shared->work = &work;
    for (int h = 0; h < helpers; ++h) {
        QThreadPool::globalInstance()->start([shared] {
            {
                QMutexLocker locker(&shared->lock);
                if (shared->next.load() >= shared->count)
                    return; // late: the work is done or taken, and `work` may be gone
                ++shared->running;
            }
            shared->take();
            QMutexLocker locker(&shared->lock);
            if (--shared->running == 0)
                shared->idle.wakeAll();
        });
    }
    shared->take();
    // Every stretch is taken now: a helper that starts from here on leaves at once.
    QMutexLocker locker(&shared->lock);
    while (shared->running > 0)
        shared->idle.wait(&shared->lock);
}

std::vector<std::size_t> find(std::span<const ClipboardItem> items, const QString& phrase)
{
    const PhraseFinder finder(phrase);
    const InPlaceFinder inPlace(phrase);
    // Stretches of a few thousand items: a long history is scanned by a few threads at once.
    constexpr std::size_t grain = 8192;
    const std::size_t stretches = (items.size() + grain - 1) / grain;
    std::vector<std::vector<std::size_t>> found(stretches);
    std::vector<std::vector<FormCache::Entry>> made(stretches);
    {
        QReadLocker reading(&formCache().lock);
        const int helpers = std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 0, 5);
        forEachStretch(items.size(), grain, stretches > 1 ? helpers : 0, [&](std::size_t begin, std::size_t end) {
            Scan scan(finder, inPlace);
            std::vector<std::size_t>& hits = found[begin / grain];
            for (std::size_t i = begin; i < end; ++i) {
                if (scan.matches(items[i]))
                    hits.push_back(i);
            }
            made[begin / grain] = std::move(scan.newForms);
        });
    }
    std::vector<FormCache::Entry> newForms;
    std::size_t total = 0;
    for (std::size_t s = 0; s < stretches; ++s) {
        total += found[s].size();
        std::move(made[s].begin(), made[s].end(), std::back_inserter(newForms));
    }
    if (!newForms.empty()) {
        QWriteLocker writing(&formCache().lock);
        formCache().add(std::move(newForms));
    }
    std::vector<std::size_t> indices;
    indices.reserve(total);
    for (const std::vector<std::size_t>& hits : found)
        indices.insert(indices.end(), hits.begin(), hits.end());
    return indices;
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

void prepare(std::span<const ClipboardItem> items)
{
    // The forms of the fields that are not one-byte; the others need none.
    const InPlaceFinder probe{QString()};
    std::vector<FormCache::Entry> made;
    {
        QReadLocker reading(&formCache().lock);
        for (const ClipboardItem& item : items) {
            for (const std::optional<QString>* field : {&item.text, &item.sourceAppName, &item.filePath}) {
                if (field->has_value() && probe.find(**field) == InPlaceFinder::Result::notOneByte
                    && !formCache().find(**field))
                    made.push_back({**field, Form(comparableForm(**field))});
            }
        }
    }
    QWriteLocker writing(&formCache().lock);
    formCache().add(std::move(made));
}

QFuture<void> prepareInBackground(QList<ClipboardItem> items)
{
    return QtConcurrent::run([items = std::move(items)] {
        prepare(std::span<const ClipboardItem>(items.constData(), items.size()));
    });
}

std::vector<std::size_t> matchingIndices(std::span<const ClipboardItem> items, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (!phrase.isEmpty())
        return find(items, phrase);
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
    return collect(items, find(items, phrase));
}

QList<ClipboardItem> search(const QList<ClipboardItem>& items, const QString& query)
{
    const QString phrase = comparableForm(query);
    if (phrase.isEmpty())
        return items;
    return collect(items, find(std::span<const ClipboardItem>(items.constData(), items.size()), phrase));
}

void clearCache()
{
    QWriteLocker writing(&formCache().lock);
    formCache().clear();
}

} // namespace pastrelo::SearchService
