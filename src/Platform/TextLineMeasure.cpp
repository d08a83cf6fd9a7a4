#include "TextLineMeasure.h"

#include "LinkDetector.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace pastrelo::TextLineMeasure {
namespace {

// Cuts measured on screen captures (see the figures in the OCR tests): text lines scored 0.62
// to 1.0 with 0.45 to 1.0 of their characters in words; lines read from pictures, icons and
// toolbars at most 0.78 and 0.40, and never both above these.
constexpr float kTextScore = 0.55f;
constexpr double kTextWordShare = 0.5;
constexpr float kCertainScore = 0.90f;

// The word without the punctuation around it: "(int" -> "int", "floor," -> "floor".
QStringView core(const QString& word)
{
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && !word[start].isLetterOrNumber())
        ++start;
    while (end > start && !word[end - 1].isLetterOrNumber())
        --end;
    return QStringView(word).mid(start, end - start);
}

bool isNumber(QStringView text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!QStringView(u".,:/-+%\u2013\u00B0").contains(c))
            return false;
    }
    return digit;
}

bool isAddress(QStringView text)
{
    const QString t = text.toString();
    if (LinkDetector::isWellFormedAddress(t))
        return true;
    const std::vector<LinkMatch> found = LinkDetector::links(t);
    return !found.empty() && found.front().position == 0 && found.front().length == t.size();
}

// Letters of one script, case as words have it: "word", "Word", "WORD", "getValue".
bool isLetterWord(QStringView text)
{
    const QList<uint> characters = text.toString().toUcs4();
    QChar::Script script = QChar::Script_Unknown;
    int letters = 0;
    int caseChanges = 0;
    int previousCase = 0; // 1 lower, 2 upper
    for (const uint c : characters) {
        if (c == '\'' || c == 0x2019 || c == '-' || c == '_')
            continue;
        if (!QChar::isLetter(c) && !QChar::isMark(c))
            return false;
        if (QChar::isMark(c))
            continue;
        ++letters;
        const QChar::Script s = QChar::script(c);
        if (script == QChar::Script_Unknown)
            script = s;
        else if (s != script)
            return false;
        const int letterCase = QChar::isLower(c) ? 1 : QChar::isUpper(c) ? 2 : 0;
        if (letterCase != 0 && previousCase != 0 && letterCase != previousCase && letters > 2)
            ++caseChanges;
        if (letterCase != 0)
            previousCase = letterCase;
    }
    return letters >= 3 && caseChanges <= 1;
}

// Tokens of punctuation alone ("=", "{", "--") and of one character count for nothing either way:
// an icon is read as "6" or "Q" as confidently as a table's lone digit.
bool counts(const ReadWord& word)
{
    return core(word.text).size() >= 2;
}

// The engine flags short readings of shapes ("of", two Arabic letters) as words of its list.
bool inDictionary(const ReadWord& word)
{
    return word.fromDictionary && core(word.text).size() >= 3;
}

// Parts of letters or digits joined by punctuation: "B-214", "x86_64", "prices[i",
// "https:/www.example.org" (an address written wrong is still text).
bool isJoinedWord(QStringView c)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= c.size(); ++i) {
        if (i == c.size() || !c[i].isLetterOrNumber()) {
            if (i > start)
                parts.append(c.mid(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() < 2)
        return false;
    bool substantial = false;
    for (const QStringView p : parts) {
        if (isNumber(p) || isLetterWord(p))
            substantial = true;
        else if (p.size() > 2 || !std::all_of(p.begin(), p.end(), [](QChar ch) { return ch.isLetter(); }))
            return false;
    }
    return substantial;
}

qsizetype visibleLength(const QString& text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// The words from `first` on that the engine split off an address at its punctuation
// ("https:", "//www.", "example.", "org/a"): how many, when joined they make one; 0 otherwise.
std::size_t splitAddress(const std::vector<ReadWord>& words, std::size_t first)
{
    const auto joins = [](QChar c) { return c == u':' || c == u'/' || c == u'.'; };
    QString joined = words[first].text;
    std::size_t end = first + 1;
    while (end < words.size() && !joined.isEmpty() && !words[end].text.isEmpty()
           && (joins(joined.back()) || joins(words[end].text.front()))) {
        joined += words[end].text;
        ++end;
    }
    return end - first > 1 && isAddress(core(joined)) ? end - first : 0;
}

double shareOf(const std::vector<ReadWord>& words, bool (*good)(const ReadWord&))
{
    qsizetype total = 0;
    qsizetype kept = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (const std::size_t parts = splitAddress(words, i)) {
            for (std::size_t p = i; p < i + parts; ++p) {
                total += visibleLength(words[p].text);
                kept += visibleLength(words[p].text);
            }
            i += parts - 1;
            continue;
        }
        const ReadWord& word = words[i];
        if (!counts(word))
            continue;
        const qsizetype length = visibleLength(word.text);
        total += length;
        if (good(word))
            kept += length;
    }
    return total == 0 ? 0.0 : static_cast<double>(kept) / static_cast<double>(total);
}

bool isModelIndependentWord(const ReadWord& word)
{
    const QStringView c = core(word.text);
    return inDictionary(word) || isNumber(c) || isAddress(c);
}

} // namespace

float characterScore(const std::vector<float>& characterConfidences)
{
    if (characterConfidences.empty())
        return 0;
    double sum = 0;
    for (const float confidence : characterConfidences)
        sum += std::exp((std::clamp(confidence, 0.0f, 100.0f) - 100.0) / 5.0);
    return static_cast<float>(sum / static_cast<double>(characterConfidences.size()));
}

float characterScore(const std::vector<ReadWord>& words)
{
    std::vector<float> all;
    for (const ReadWord& word : words)
        all.insert(all.end(), word.characterConfidences.begin(), word.characterConfidences.end());
    return characterScore(all);
}

bool isWordLike(const ReadWord& word)
{
    if (inDictionary(word))
        return true;
    const QStringView c = core(word.text);
    return !c.isEmpty() && (isNumber(c) || isAddress(c) || isLetterWord(c) || isJoinedWord(c));
}

double wordShare(const std::vector<ReadWord>& words)
{
    return shareOf(words, &isWordLike);
}

double dictionaryShare(const std::vector<ReadWord>& words)
{
    return shareOf(words, &isModelIndependentWord);
}

float comparableScore(const std::vector<ReadWord>& words)
{
    const double dictionary = dictionaryShare(words);
    return characterScore(words) * static_cast<float>(0.5 + 0.5 * dictionary);
}

bool isText(const std::vector<ReadWord>& words)
{
    const float score = characterScore(words);
    const double share = wordShare(words);
    if (score >= kCertainScore && share > 0)
        return true;
    return score >= kTextScore && share >= kTextWordShare;
}

QChar::Script dominantScript(const QString& text)
{
    QHash<QChar::Script, int> counts;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c))
            ++counts[QChar::script(c)];
    }
    QChar::Script dominant = QChar::Script_Unknown;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    }
    return dominant;
}

} // namespace pastrelo::TextLineMeasure
