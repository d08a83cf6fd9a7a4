#include "ClipboardNormalizer.h"

#include <QChar>

namespace pastrelo::ClipboardNormalizer {
namespace {

bool isLatin1(QStringView text)
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x100;
}

} // namespace

QString normalize(const QString& text)
{
    // Most clipboard text is Latin-1: lower-case it here, without the Unicode tables.
    const bool latin1 = isLatin1(text);
    QString result = latin1 ? text : text.toLower();
    const auto isSpace = [latin1](char16_t c) { return latin1 ? isLatin1Space(c) : QChar::isSpace(c); };
    const auto lowered = [latin1](char16_t c) { return latin1 ? latin1Lower(c) : c; };

    // Leave an already normal text shared with the input: no copy for the common lower-case
    // path or name.
    const QStringView view(result);
    const qsizetype size = view.size();
    qsizetype first = 0;
    for (; first < size; ++first) {
        const char16_t c = view[first].unicode();
        if (lowered(c) != c)
            break;
        // A single plain space between two words is the only whitespace that stays.
        if (isSpace(c)
            && (c != u' ' || first == 0 || first + 1 == size || isSpace(view[first + 1].unicode())))
            break;
    }
    if (first == size)
        return result;

    // Rewrite in place from the first change on; the output never runs ahead of the input.
    QChar* out = result.data();
    qsizetype length = first;
    bool pendingSpace = false;
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = out[i].unicode();
        if (isSpace(c)) {
            pendingSpace = length > 0;
            continue;
        }
        if (pendingSpace) {
            out[length++] = QLatin1Char(' ');
            pendingSpace = false;
        }
        out[length++] = QChar(lowered(c));
    }
    result.truncate(length);
    return result;
}

} // namespace pastrelo::ClipboardNormalizer
