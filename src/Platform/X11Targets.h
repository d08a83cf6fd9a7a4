#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the names an X clipboard owner offers (its TARGETS) become the pasteboard's types.
namespace pastrelo::X11Targets {

// X protocol targets and legacy X names (TARGETS, MULTIPLE, INCR, UTF8_STRING, COMPOUND_TEXT,
// GTK_TEXT_BUFFER_CONTENTS, ...): names made only of capitals, digits and underscores.
bool isXTargetName(const QByteArray& name);

// The declared types for a TARGETS answer: the X text names count as "text/plain" (at the
// place of the first of them), X names are left out, MIME and marker names are kept as offered.
QStringList declaredTypes(const QList<QByteArray>& targetNames);

// The targets that can carry the plain text, best first (UTF-8 forms before Latin-1).
const QList<QByteArray>& plainTextTargets();

// Decodes a plain-text answer by the type the owner gave it; nullopt for encodings we
// cannot read (COMPOUND_TEXT). Trailing NULs are dropped.
std::optional<QString> decodeText(const QByteArray& replyType, const QByteArray& bytes);
// The same answer as UTF-8 bytes, as decodeText() would give them re-encoded; a well-formed
// UTF-8 answer comes back as it is, without being decoded.
std::optional<QByteArray> utf8Text(const QByteArray& replyType, const QByteArray& bytes);

} // namespace pastrelo::X11Targets
