#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace pastrelo::SensitiveDataDetector {

// Pattern search looks at no more than this many UTF-16 code units from the start of a text.
inline constexpr qsizetype searchWindow = 16384;

// The regular-expression sources (ICU syntax), in the order they are tried.
const QStringList& patterns();

// A list of compiled patterns, immutable and safe to share between threads; every search makes
// its own matchers.
class PatternSet {
public:
    // Compiles each source with no options; a source that does not compile is logged once and
    // left out, the rest keep their order.
    static PatternSet compile(const QStringList& sources);

    int size() const;
    // Index in the compiled-from list of the first pattern that matches somewhere inside the first
    // `window` code units of the text; -1 when none does.
    int firstMatch(const QString& text, qsizetype window = searchWindow) const;

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// patterns(), compiled once per process at first use.
const PatternSet& compiledPatterns();

// A likely password, or any pattern matching inside the search window. Empty text never is.
bool containsSensitiveData(const QString& text);

// The password heuristic (a single 8 to 64 character word mixing character classes).
bool isLikelyPassword(const QString& text);

} // namespace pastrelo::SensitiveDataDetector
