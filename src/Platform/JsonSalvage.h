#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace pastrelo::JsonSalvage {

// What a damaged JSON object text still holds: its members, in order, up to the first one that is
// not whole (a file cut short, or overwritten further on). A value counts only when the text goes
// on past it, so a number or word cut at the very end is not taken for the shorter one. Keys and
// values read as a JSON parser reads them; a key given twice keeps its last value. Nothing for a
// text that does not start as an object.
QJsonObject objectMembers(const QByteArray& text);

} // namespace pastrelo::JsonSalvage
