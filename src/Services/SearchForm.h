#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace pastrelo::SearchForm {

// The comparable form of one searched field: ClipboardNormalizer's text, composed (NFC) so that
// canonically equivalent texts have equal bytes, its final sigmas made plain ones, in UTF-8 so
// that a byte scan can search it.
// `inner` lists the code-point starts that are not character boundaries (they lie inside an
// extended grapheme cluster, as ICU's BreakIterator finds them), ascending.
struct Form {
    QByteArray bytes;
    std::vector<std::uint32_t> inner;
};

// Any thread.
Form make(const QString& text);

// Never part of UTF-8: fields kept in one buffer are set apart by it, so no match spans two.
inline constexpr char separator = '\xFF';

// One query, prepared once and then looked for in many forms.
class Phrase {
public:
    explicit Phrase(const QString& query);

    // An empty phrase (a query of whitespace only) is in every field.
    bool isEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }

    // The first match at or after `from` in `text` that begins and ends on character boundaries
    // (code-point starts that are not in `inner`), or -1.
    qsizetype find(const char* text, qsizetype size, qsizetype from, std::span<const std::uint32_t> inner) const;
    bool isIn(const Form& form) const
    {
        return find(form.bytes.constData(), form.bytes.size(), 0, form.inner) >= 0;
    }

private:
    bool matchesAt(const char* text, qsizetype position, std::span<const std::uint32_t> inner) const;

    QByteArray m_bytes;
    // Candidates are positions where the bytes at these two offsets fit; the first offset skips
    // a lead byte, which most characters of a script share.
    qsizetype m_firstAnchor = 0;
};

} // namespace pastrelo::SearchForm
