#include "JsonSalvage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>
#include <vector>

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
    // The brackets open, innermost last: one closed by the other kind is damage.
    QByteArray open;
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
            open.append(c);
        } else if (c == '}' || c == ']') {
            if (open.isEmpty())
                return c == '}' ? i : -1;
            if (open.back() != (c == '}' ? '{' : '['))
                return -1;
            open.chop(1);
        } else if (c == ',' && open.isEmpty()) {
            return i;
        }
    }
    return open.isEmpty() ? text.size() : -1;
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
    qsizetype keyFrom, keyTo;     // the key's text, quotes included
    qsizetype valueFrom, valueTo; // the value's text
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

// The member whose key opens at `at`, when it is whole: in its shape, and when `parse`, also read.
std::optional<Member> memberAt(const QByteArray& text, qsizetype at, qsizetype& budget, bool parse = true)
{
    const qsizetype at0 = at;
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    const qsizetype keyEnd = stringEnd(text, at);
    if (keyEnd < 0)
        return std::nullopt;
    if (parse) {
        const std::optional<QJsonValue> key = parseValue(text, at, keyEnd);
        if (!key || !key->isString())
            return std::nullopt;
    }
    at = skipSpace(text, keyEnd);
    if (at >= text.size() || text[at] != ':')
        return std::nullopt;
    const qsizetype start = skipSpace(text, at + 1);
    const qsizetype end = valueEnd(text, start, budget);
    if (end < 0 || (end == text.size() && !endsItself(text.mid(start))))
        return std::nullopt;
    if (parse && !parseValue(text, start, end))
        return std::nullopt;
    return Member{at0, keyEnd, start, end, end};
}

// The members' texts as one object text.
QByteArray joined(const QByteArray& text, std::vector<Member>::const_iterator from, std::vector<Member>::const_iterator to)
{
    qsizetype size = 2;
    for (auto member = from; member != to; ++member)
        size += member->keyTo - member->keyFrom + member->valueTo - member->valueFrom + 2;
    QByteArray whole;
    whole.reserve(size);
    whole.append('{');
    for (auto member = from; member != to; ++member) {
        if (member != from)
            whole.append(',');
        whole.append(text.constData() + member->keyFrom, member->keyTo - member->keyFrom);
        whole.append(':');
        whole.append(text.constData() + member->valueFrom, member->valueTo - member->valueFrom);
    }
    whole.append('}');
    return whole;
}

std::optional<QJsonObject> read(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.object();
}

// Members in their shape are read together: a run that reads is kept whole, one that does not is
// cut in sixteen until the member that spoils it is alone, and dropped. A damaged spot costs a
// few readings of its neighbourhood, not a reading of each member.
void keepReadable(const QByteArray& text, std::vector<Member>::const_iterator from,
                  std::vector<Member>::const_iterator to, std::vector<Member>& kept)
{
    if (from == to)
        return;
    if (read(joined(text, from, to))) {
        kept.insert(kept.end(), from, to);
        return;
    }
    if (to - from == 1)
        return;
    const auto step = std::max<std::ptrdiff_t>(1, (to - from + 15) / 16);
    for (auto part = from; part != to;) {
        const auto end = to - part > step ? part + step : to;
        keepReadable(text, part, end, kept);
        part = end;
    }
}

// The first whole member that starts after `from`: one key's quote right after a ',' or '{'
// (or a byte that is never in UTF-8 text, where damage put it).
// Damage in one member (a stray quote, a byte that is not UTF-8) must not cost the ones after it.
std::optional<qsizetype> nextMember(const QByteArray& text, qsizetype from, qsizetype& budget)
{
    for (qsizetype at = text.indexOf('"', from); at >= 0 && budget > 0; at = text.indexOf('"', at + 1)) {
        qsizetype before = at - 1;
        while (before >= 0 && (text[before] == ' ' || text[before] == '\t' || text[before] == '\n' || text[before] == '\r'))
            --before;
        // A byte that is never in UTF-8 text may stand where the ',' was.
        const auto byte = before >= 0 ? static_cast<uchar>(text[before]) : 0;
        const bool opens = byte == ',' || byte == '{' || byte == 0xC0 || byte == 0xC1 || byte >= 0xF5;
        if (before >= 0 && opens && memberAt(text, at, budget))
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
    std::vector<Member> members;
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return {};
    ++at;
    for (;;) {
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        if (at >= text.size())
            break;
        if (text[at] == '}' && skipSpace(text, at + 1) >= text.size())
            break; // the end of the object
        if (const std::optional<Member> member = memberAt(text, at, budget, false)) {
            members.push_back(*member);
            at = member->end;
            continue;
        }
        const std::optional<qsizetype> next = nextMember(text, at + 1, budget);
        if (!next)
            break;
        at = *next;
    }
    // Read at once, the members' own texts as one object text: the parser sorts its keys once,
    // where an insert per member moves the ones after it. Members that do not read are found in
    // runs, and the others read together again.
    if (std::optional<QJsonObject> whole = read(joined(text, members.cbegin(), members.cend())))
        return *whole;
    std::vector<Member> kept;
    kept.reserve(members.size());
    keepReadable(text, members.cbegin(), members.cend(), kept);
    return read(joined(text, kept.cbegin(), kept.cend())).value_or(QJsonObject());
}

} // namespace pastrelo::JsonSalvage
