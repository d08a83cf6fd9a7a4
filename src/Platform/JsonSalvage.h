#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace pastrelo::JsonSalvage {

// What a damaged JSON object text still holds: every member that is whole, in order. A member that
// does not read (a stray quote, a byte that is not UTF-8, a file cut short) is skipped, and the
// reading goes on at the next member that does. A value at the very end of the text counts only
// when it cannot be a cut longer one (a closed text, object or array, or true, false, null), so a
// number cut there is not taken for the shorter one. Keys and values read as a JSON parser reads
// them; a key given twice keeps its last value. Nothing for a text that does not start as an object.
QJsonObject objectMembers(const QByteArray& text);

} // namespace pastrelo::JsonSalvage
