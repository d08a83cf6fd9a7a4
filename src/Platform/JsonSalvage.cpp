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

// Where the value that starts at `at` ends: at the ',' or '}' that follows it outside any nesting;
// -1 when the text ends first.
qsizetype valueEnd(const QByteArray& text, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype end = stringEnd(text, i);
            if (end < 0)
                return -1;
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
    return -1;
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

} // namespace

QJsonObject objectMembers(const QByteArray& text)
{
    QJsonObject members;
    qsizetype at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return members;
    ++at;
    for (;;) {
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        if (at >= text.size() || text[at] != '"')
            return members; // the end of the object, or where it stops making sense
        const qsizetype keyEnd = stringEnd(text, at);
        if (keyEnd < 0)
            return members;
        const std::optional<QJsonValue> key = parseValue(text, at, keyEnd);
        at = skipSpace(text, keyEnd);
        if (!key || !key->isString() || at >= text.size() || text[at] != ':')
            return members;
        const qsizetype start = skipSpace(text, at + 1);
        const qsizetype end = valueEnd(text, start);
        if (end < 0)
            return members;
        const std::optional<QJsonValue> value = parseValue(text, start, end);
        if (!value)
            return members;
        members.insert(key->toString(), *value);
        at = end;
    }
}

} // namespace pastrelo::JsonSalvage
