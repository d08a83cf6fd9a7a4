/*
 * Sorts the target names an X selection owner offers into pasteboard types, and turns the owner's
 * text answer into a QString or UTF-8 bytes. Nothing is kept between calls: declaredTypes()
 * filters the offer, plainTextTargets() ranks what to ask for, and the type of the reply then
 * picks the decoding in decodeText() or utf8Text().
 */
#include "X11Targets.h"

#include <QSet>

namespace pastrelo::X11Targets {
namespace {

bool isTextTargetName(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "text/plain"
        || name == "text/plain;charset=utf-8";
}

QByteArray withoutTrailingNuls(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

} // namespace

bool isXTargetName(const QByteArray& name)
{
    // An empty name counts as an X name, so declaredTypes() skips it instead of listing an empty
    // type.
    if (name.isEmpty())
        return true;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

QStringList declaredTypes(const QList<QByteArray>& targetNames)
{
    QStringList types;
    QSet<QString> seen; // owners may offer thousands of targets
    const QString plainText = QStringLiteral("text/plain");
    for (const QByteArray& name : targetNames) {
        // This test must come before the X name filter, which would drop UTF8_STRING, STRING and
        // TEXT. An offer of TARGETS, UTF8_STRING, text/html gives text/plain, text/html.
        if (isTextTargetName(name) && !seen.contains(plainText)) {
            types.append(plainText);
            seen.insert(plainText);
        }
        if (isXTargetName(name))
            continue;
        const QString type = QString::fromLatin1(name);
        if (!seen.contains(type)) {
            types.append(type);
            seen.insert(type);
        }
    }
    return types;
}

const QList<QByteArray>& plainTextTargets()
{
    static const QList<QByteArray> targets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
    return targets;
}

std::optional<QString> decodeText(const QByteArray& replyType, const QByteArray& bytes)
{
    if (replyType == "COMPOUND_TEXT")
        return std::nullopt;
    const QByteArray body = withoutTrailingNuls(bytes);
    if (replyType == "STRING")
        return QString::fromLatin1(body);
    // Other reply types, unknown ones included, are read as UTF-8; malformed bytes become
    // replacement characters, not a failure.
    return QString::fromUtf8(body);
}

std::optional<QByteArray> utf8Text(const QByteArray& replyType, const QByteArray& bytes)
{
    if (replyType != "STRING" && replyType != "COMPOUND_TEXT") {
        // A long text goes through here on the main thread: decoding tens of megabytes only to
        // encode them again costs a good part of a second.
        QByteArray body = withoutTrailingNuls(bytes);
        if (QByteArrayView(body).isValidUtf8())
            return body;
    }
    // Reached by Latin-1, malformed UTF-8 and COMPOUND_TEXT, the last of which gives nullopt.
    const std::optional<QString> text = decodeText(replyType, bytes);
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

} // namespace pastrelo::X11Targets
