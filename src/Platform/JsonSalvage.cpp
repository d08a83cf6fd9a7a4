#include "JsonSalvage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace pastrelo::JsonSalvage {
namespace {

qsizetype skipSpace(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// Just past the closing quote of the string that opens at `at`; -1 when the text ends inside it.
qsizetype stringEnd(const QByteArray& text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return -1;
}

// Where the value that starts at `at` ends: at the ',' or '}' that follows it outside any nesting,
// or at the end of the text when it ends outside any nesting; -1 when it ends inside one. Each
// character looked at comes off `budget`: past it, -1 too.
qsizetype valueEnd(const QByteArray& text, qsizetype at, qsizetype& budget)
{
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (--budget < 0)
            return -1;
        const char c = text[i];
        if (c == '"') {
            const qsizetype end = stringEnd(text, i);
            if (end < 0)
                return -1;
            budget -= end - i;
            i = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return c == '}' ? i : -1;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return depth == 0 ? text.size() : -1;
}

// One JSON value read on its own; none when it is not one.
std::optional<QJsonValue> parseValue(const QByteArray& text, qsizetype from, qsizetype to)
{
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text.mid(from, to - from) + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

struct Member {
    QString key;
    QJsonValue value;
    qsizetype end; // the ',' or '}' after the value, or the end of the text
};

// A value that reaches the end of the text counts only when it cannot be the start of a longer
// one: a closed text, object or array, or a whole word. A number there may have been cut.
bool endsItself(const QByteArray& rest)
{
    const QByteArray value = rest.trimmed();
    if (value.isEmpty())
        return false;
    const char first = value.front();
    return first == '"' || first == '{' || first == '[' || value == "true" || value == "false" || value == "null";
}

// The member whose key opens at `at`, when it is whole.
std::optional<Member> memberAt(const QByteArray& text, qsizetype at, qsizetype& budget)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    const qsizetype keyEnd = stringEnd(text, at);
    if (keyEnd < 0)
        return std::nullopt;
    const std::optional<QJsonValue> key = parseValue(text, at, keyEnd);
    at = skipSpace(text, keyEnd);
    if (!key || !key->isString() || at >= text.size() || text[at] != ':')
        return std::nullopt;
    const qsizetype start = skipSpace(text, at + 1);
    const qsizetype end = valueEnd(text, start, budget);
    if (end < 0 || (end == text.size() && !endsItself(text.mid(start))))
        return std::nullopt;
    const std::optional<QJsonValue> value = parseValue(text, start, end);
    if (!value)
        return std::nullopt;
    return Member{key->toString(), *value, end};
}

// The first whole member that starts after `from`: one key's quote right after a ',' or '{'.
// Damage in one member (a stray quote, a byte that is not UTF-8) must not cost the ones after it.
std::optional<qsizetype> nextMember(const QByteArray& text, qsizetype from, qsizetype& budget)
{
    for (qsizetype at = text.indexOf('"', from); at >= 0 && budget > 0; at = text.indexOf('"', at + 1)) {
        qsizetype before = at - 1;
        while (before >= 0 && (text[before] == ' ' || text[before] == '\t' || text[before] == '\n' || text[before] == '\r'))
            --before;
        if (before >= 0 && (text[before] == ',' || text[before] == '{') && memberAt(text, at, budget))
            return at;
    }
    return std::nullopt;
}

} // namespace

QJsonObject objectMembers(const QByteArray& text)
{
    // Looking for the next whole member after damage can scan the rest of the text from each
    // quote: a bound on the characters looked at keeps a large damaged file from stalling the
    // start (a settings file is a few KiB; this allows dozens of damaged spots in it).
    qsizetype budget = 64 * text.size() + 1024 * 1024;
    QJsonObject members;
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return members;
    ++at;
    for (;;) {
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        if (at >= text.size())
            return members;
        if (text[at] == '}' && skipSpace(text, at + 1) >= text.size())
            return members; // the end of the object
        if (const std::optional<Member> member = memberAt(text, at, budget)) {
            members.insert(member->key, member->value);
            at = member->end;
            continue;
        }
        const std::optional<qsizetype> next = nextMember(text, at + 1, budget);
        if (!next)
            return members;
        at = *next;
    }
}

} // namespace pastrelo::JsonSalvage
