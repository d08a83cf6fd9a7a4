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
// Another connection holds the lock the write needs: it comes right once that program lets go.
bool isBusy(int engineCode);
// The same for any error, by the engine code a DatabaseError carries.
bool isDamage(const std::exception& error);
bool isBusy(const std::exception& error);

} // namespace pastrelo::FailureCause
