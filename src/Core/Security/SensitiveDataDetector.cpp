#include "SensitiveDataDetector.h"

#include "Core/Clipboard/CharacterBreaks.h"
#include "Platform/SystemLog.h"

#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <utility>
#include <vector>

namespace pastrelo::SensitiveDataDetector {
namespace {

const QStringList& patternSources()
{
    static const QStringList sources{
        // payment card numbers: Visa 13/16, Mastercard 51-55, American Express 34/37, Discover 6011/65
        QStringLiteral(R"re((?:4[0-9]{12}(?:[0-9]{3})?|5[1-5][0-9]{14}|3[47][0-9]{13}|6(?:011|5[0-9]{2})[0-9]{12}))re"),
        // AWS access-key IDs
        QStringLiteral(R"re((?:A3T[A-Z0-9]|AKIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASIA)[A-Z0-9]{16})re"),
        // PEM private keys (PKCS #1 RSA, DSA, EC, OpenSSH, PGP, unencrypted PKCS #8)
        QStringLiteral(R"re(-----BEGIN (?:RSA |DSA |EC |OPENSSH |PGP )?PRIVATE KEY)re"),
        // HTTP bearer credentials
        QStringLiteral(R"re(Bearer\s+[A-Za-z0-9\-._~+/]+=*)re"),
        // password assignments
        QStringLiteral(R"re((?i)(?:password|passwd|pwd|passcode|passphrase|db_pass|database_password|mysql_pwd|admin_password)\s*[:=]\s*["']?[^\s"']{4,64}["']?)re"),
        // API-key assignments
        QStringLiteral(R"re((?i)(?:api_key|apikey|api-key|secret_key|secretkey|client_secret|app_secret|access_token|auth_token|refresh_token|private_key|auth_secret)\s*[:=]\s*["']?[A-Za-z0-9_\-.+]{12,128}["']?)re"),
        // OpenAI secret keys (project and admin keys too)
        QStringLiteral(R"re(sk-(?:proj-|admin-)?[A-Za-z0-9_\-]{32,160})re"),
        // Anthropic API keys
        QStringLiteral(R"re(sk-ant-[A-Za-z0-9_\-]{30,120})re"),
        // Google API keys
        QStringLiteral(R"re(AIza[A-Za-z0-9_\-]{35})re"),
        // GitHub classic tokens and fine-grained personal access tokens
        QStringLiteral(R"re((?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36}|github_pat_[A-Za-z0-9_]{82})re"),
        // Stripe secret and restricted keys
        QStringLiteral(R"re((?:sk|rk)_(?:live|test)_[A-Za-z0-9]{24,34})re"),
        // Paddle keys
        QStringLiteral(R"re(paddle_v2_(?:live|test)_[A-Za-z0-9_\-]{30,})re"),
        // billing-platform keys
        QStringLiteral(R"re(am_(?:sk_)?(?:live|test)_[A-Za-z0-9_\-]{30,})re"),
        // webhook signing secrets
        QStringLiteral(R"re(whsec_[A-Za-z0-9]{32,})re"),
        // generic prefixed keys
        QStringLiteral(R"re((?:key|token|sec|secret|live|test|pk|sk)_[A-Za-z0-9]{24,64})re"),
        // GitLab personal access tokens
        QStringLiteral(R"re(glpat-[A-Za-z0-9\-]{20,})re"),
        // npm access tokens
        QStringLiteral(R"re(npm_[A-Za-z0-9]{36})re"),
        // Slack tokens
        QStringLiteral(R"re(xox[baprs]-[A-Za-z0-9]{10,72})re"),
        // Hugging Face access tokens
        QStringLiteral(R"re(hf_[A-Za-z0-9]{34})re"),
        // SendGrid API keys
        QStringLiteral(R"re(SG\.[A-Za-z0-9_\-]{22}\.[A-Za-z0-9_\-]{43})re"),
        // JSON Web Tokens; the first two segments cannot contain the dot that ends them, so they
        // are possessive and a long near-miss is not backtracked through
        QStringLiteral(R"re(eyJ[A-Za-z0-9_=\-]++\.eyJ[A-Za-z0-9_=\-]++\.[A-Za-z0-9_.+/=\-]+)re"),
        // hexadecimal secret assignments
        QStringLiteral(R"re((?i)(?:key|secret|token|hash|salt)\s*[:=]\s*["']?[0-9a-f]{32,64}["']?)re"),
    };
    return sources;
}

icu::UnicodeString aliasOf(QStringView text)
{
    // Read-only alias: no copy of the text.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

} // namespace

struct PatternSet::Data {
    std::vector<std::pair<int, std::unique_ptr<icu::RegexPattern>>> patterns; // source index, pattern
};

PatternSet PatternSet::compile(const QStringList& sources)
{
    auto data = std::make_shared<Data>();
    for (int i = 0; i < sources.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        const QString& source = sources.at(i);
        std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(aliasOf(source), 0, parseError, status));
        if (U_FAILURE(status) || !pattern) {
            SystemLog::log(QStringLiteral("[SensitiveDataDetector] Pattern %1 skipped: %2 at offset %3")
                               .arg(i + 1)
                               .arg(QString::fromLatin1(u_errorName(status)))
                               .arg(parseError.offset));
            continue;
        }
        data->patterns.emplace_back(i, std::move(pattern));
    }
    PatternSet set;
    set.m_data = std::move(data);
    return set;
}

int PatternSet::size() const
{
    return m_data ? static_cast<int>(m_data->patterns.size()) : 0;
}

int PatternSet::firstMatch(const QString& text, qsizetype window) const
{
    if (!m_data || text.isEmpty() || window <= 0)
        return -1;
    // Only the window is handed to the matcher, so no match can reach past it.
    const icu::UnicodeString input = aliasOf(QStringView(text).left(window));
    for (const auto& [index, pattern] : m_data->patterns) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher)
            continue;
        const bool found = matcher->find(0, status);
        if (U_SUCCESS(status) && found)
            return index;
    }
    return -1;
}

const QStringList& patterns()
{
    return patternSources();
}

const PatternSet& compiledPatterns()
{
    static const PatternSet set = PatternSet::compile(patternSources());
    return set;
}

bool containsSensitiveData(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (isLikelyPassword(text))
        return true;
    return compiledPatterns().firstMatch(text) >= 0;
}

namespace {

QStringView trimmedView(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return QStringView(text).mid(begin, end - begin);
}

// Grapheme clusters of the text, or none when there are more than maxCount of them (the scan
// stops there, so a huge text costs no more than its first clusters).
std::optional<QList<QStringView>> graphemeClusters(QStringView text, int maxCount)
{
    icu::BreakIterator* iterator = characterBreakIterator();

    QList<QStringView> clusters;
    if (!iterator) {
        // Without ICU's break data, count code points instead.
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype length =
                (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
            if (clusters.size() == maxCount)
                return std::nullopt;
            clusters.append(text.mid(i, length));
            i += length;
        }
        return clusters;
    }

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    iterator->setText(utext, status);
    std::optional<QList<QStringView>> result;
    if (U_SUCCESS(status)) {
        result.emplace();
        int32_t start = iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
            if (result->size() == maxCount) {
                result.reset();
                break;
            }
            result->append(text.mid(start, end - start));
            start = end;
        }
    }
    // The iterator keeps a shallow clone of the UText; point it elsewhere before the text goes away.
    static const icu::UnicodeString empty;
    iterator->setText(empty);
    utext_close(utext);
    return result;
}

bool isSpecialCharacter(char32_t c)
{
    static constexpr char16_t specials[] = u"!@#$%^&*()_+-=[]{}|;':\",./<>?~`\\";
    for (const char16_t s : specials) {
        if (s != 0 && c == s)
            return true;
    }
    return false;
}

} // namespace

bool isLikelyPassword(const QString& text)
{
    const QStringView trimmed = trimmedView(text);
    if (trimmed.size() < 8) // fewer code units, so fewer than 8 characters
        return false;
    const std::optional<QList<QStringView>> clusters = graphemeClusters(trimmed, 64);
    if (!clusters)
        return false;
    const qsizetype n = clusters->size();
    if (n < 8)
        return false;

    for (const QChar c : trimmed) {
        if (c.isSpace())
            return false;
    }

    const QString head = trimmed.left(8).toString().toLower();
    static const QLatin1String linkPrefixes[] = {QLatin1String("http://"), QLatin1String("https://"),
                                                 QLatin1String("ftp://"),  QLatin1String("file://"),
                                                 QLatin1String("mailto:"), QLatin1String("ssh://")};
    for (const QLatin1String prefix : linkPrefixes) {
        if (head.startsWith(prefix))
            return false;
    }
    if (trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.')))
        return false; // an e-mail address
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')))
        return false; // a path
    if (trimmed.startsWith(QLatin1String("com.")) || trimmed.startsWith(QLatin1String("org.")) ||
        trimmed.startsWith(QLatin1String("net.")))
        return false; // a reverse-DNS identifier

    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool special = false;
    for (const char32_t c : trimmed.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Lowercase:
            lower = true;
            continue;
        case QChar::Letter_Uppercase:
        case QChar::Letter_Titlecase:
            upper = true;
            continue;
        case QChar::Number_DecimalDigit:
            digit = true;
            continue;
        default:
            break;
        }
        if (isSpecialCharacter(c))
            special = true;
    }
    const int k = int(lower) + int(upper) + int(digit) + int(special);
    if (k == 4)
        return true;
    if (k == 3)
        return special || n >= 12;

    if (n >= 16 && (lower || upper) && digit && k >= 2) {
        // Characters compare as Unicode canonical equivalents.
        QSet<QString> distinct;
        for (const QStringView cluster : *clusters)
            distinct.insert(cluster.toString().normalized(QString::NormalizationForm_C));
        if (distinct.size() >= 8)
            return true;
    }
    return false;
}

} // namespace pastrelo::SensitiveDataDetector
