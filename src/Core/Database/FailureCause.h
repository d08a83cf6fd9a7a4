#pragma once

#include <QString>

#include <exception>

namespace pastrelo::FailureCause {

// Why the history could not be read or written, in the few words the user is told and the log
// line carries ("the disk is full"). Built from result codes only, never from data.
QString ofEngineCode(int engineCode);
QString ofErrno(int error);
// A DatabaseError by its engine code (its own description when it has none); anything else by
// its description.
QString of(const std::exception& error);

// The engine says the file itself is damaged or is no database at all: it cannot come right by
// waiting, unlike a full disk or a lock held by another program.
bool isDamage(int engineCode);

} // namespace pastrelo::FailureCause
