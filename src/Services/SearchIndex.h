#pragma once

#include "SearchForm.h"

#include "Models/ClipboardItem.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pastrelo {

// The comparable forms (SearchForm) of a list's items, one entry per row, kept in step with the
// list by its owner, so that a query only scans bytes. The forms of many rows at once (a load, a
// reload) are made on worker threads; a row whose form is not made yet is left out of results,
// which say so, and completed() tells when every row has its form. One or a few new rows get
// theirs at once. An entry goes with its row, and its bytes are overwritten before they are
// freed: nothing of an item stays here once it has left the list. Main thread only.
class SearchIndex : public QObject {
    Q_OBJECT
public:
    // Whether an item's text may be secret (a sensitive item's text is masked on its card). Runs
    // on worker threads.
    using SecretTest = std::function<bool(const ClipboardItem&)>;
    // Whether the text of the item in `row`, which SecretTest flagged, is masked now: then only
    // its application name is searched (a file's name is its text, and its path holds the name).
    // Called on the calling thread.
    using MaskedTest = std::function<bool(qsizetype row)>;

    explicit SearchIndex(SecretTest secretTest = {}, QObject* parent = nullptr);
    ~SearchIndex() override;

    // The list's changes, told as they happen.
    void reset(const QList<ClipboardItem>& items);
    // Rows [first, first + count) of `list` (the list as it is now) are new.
    void insert(const QList<ClipboardItem>& list, qsizetype first, qsizetype count);
    void remove(qsizetype first, qsizetype last);
    // Rows removed at once, ascending.
    void remove(const std::vector<qsizetype>& rows);
    // Rows [first, last] moved to before `destination` (numbered as before the move).
    void move(qsizetype first, qsizetype last, qsizetype destination);
    // The item in `row` may have changed: its form is made again when a searched field did.
    void update(qsizetype row, const ClipboardItem& item);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    // Every row has its form.
    bool isComplete() const { return m_waiting == 0; }
    // Finishes once the forms being made now are made (at once when none are); their rows take
    // them in at the next query or when completed() comes.
    QFuture<void> whenMade() const;
    // Bytes of forms held.
    qsizetype formBytes() const { return m_formBytes; }

    struct Found {
        std::vector<std::size_t> rows; // ascending
        bool complete = true;          // no row was left out for want of its form
    };
    // `masked` may be empty: then no text is hidden.
    Found find(const SearchForm::Phrase& phrase, const MaskedTest& masked);
    // Whether one row matches; none while its form is being made.
    std::optional<bool> matches(qsizetype row, const SearchForm::Phrase& phrase, const MaskedTest& masked);

    // One item by the same rule, its form made now: for lists too short to keep an index of their
    // own (the media tabs). `isTextMasked` is asked only when the match lies in the secret part.
    static bool itemMatches(const ClipboardItem& item, const SearchForm::Phrase& phrase, const SecretTest& secretTest,
                            const std::function<bool()>& isTextMasked);

Q_SIGNALS:
    // Rows that waited for their forms have them now.
    void completed();

public:
    // One row's forms in one buffer: text, separator, path, separator, application name; then the
    // positions inside it that are no character boundaries. What may be secret comes first, up
    // to textEnd().
    class Entry {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept { *this = std::move(other); }
        Entry& operator=(Entry&& other) noexcept;
        ~Entry() { release(); }

        static Entry make(const ClipboardItem& item, const SecretTest& secretTest);

        std::uint64_t ticket = 0; // nonzero while its form is being made
        std::size_t fingerprint = 0;
        bool secret = false;
        std::span<const char> bytes() const { return {m_data.get(), m_size}; }
        std::uint32_t textEnd() const { return m_textEnd; }
        std::span<const std::uint32_t> inner() const { return {m_inner.get(), m_innerCount}; }
        std::size_t heldBytes() const { return m_size + m_innerCount * sizeof(std::uint32_t); }

    private:
        void release();
        std::unique_ptr<char[]> m_data;
        std::unique_ptr<std::uint32_t[]> m_inner;
        std::uint32_t m_size = 0;
        std::uint32_t m_textEnd = 0;
        std::uint32_t m_innerCount = 0;
    };

private:
    struct Made {
        std::uint64_t ticket;
        Entry entry;
    };
    struct Source;
    struct Batch;
    struct Making {
        QFuture<void> future;
        std::shared_ptr<Batch> batch;
    };

    // What a row holds in its text, name and path fields, and what its secrecy is judged on.
    static std::size_t fingerprintOf(const ClipboardItem& item);
    Entry entryFor(const ClipboardItem& item) const;
    // Entries at `at` for rows [first, first + count) of `list`: at once, or on workers.
    void insertAt(qsizetype at, const QList<ClipboardItem>& list, qsizetype first, qsizetype count);
    void onMade();
    // Gives the finished workers' entries to the rows that wait for them.
    void takeMade();
    // Every waiting row takes what the finished batches made for it.
    void takeAllMade();
    void takeMadeFor(Entry& entry);
    void forgetWorkIfNothingWaits();
    void forget(const Entry& entry);
    void drop(Entry& entry);
    void add(const Entry& entry) { m_formBytes += static_cast<qsizetype>(entry.heldBytes()); }
    static std::optional<bool> matchesEntry(const Entry& entry, const SearchForm::Phrase& phrase, bool& needsMaskTest);

    SecretTest m_secretTest;
    std::deque<Entry> m_entries;
    qsizetype m_waiting = 0;
    qsizetype m_formBytes = 0;
    std::uint64_t m_nextTicket = 1;
    // Bumped when every waiting row is gone: workers skip what they still hold.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_owesCompleted = false;
    std::vector<Making> m_making;
    std::map<std::uint64_t, std::shared_ptr<Batch>> m_made; // finished, by first ticket
    QThreadPool m_pool;
};

} // namespace pastrelo
