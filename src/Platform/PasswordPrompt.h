#pragma once

#include "SecretText.h"

#include <QString>

#include <functional>
#include <optional>

namespace pastrelo {

// One question of the authentication conversation.
struct PasswordRequest {
    QString reason;   // what the program wants to do, e.g. "paste sensitive clipboard content"
    QString message;  // what the authentication stack asks, e.g. "Password: "
    QString userName; // whose password it is
    bool echo = false; // true for a question whose answer may be shown while typed
    // Shown above the field when the question is asked again, e.g. after a wrong password.
    QString notice;
};

// Puts a question to the user. The seam between authentication and windows: the real one is a
// dialog, tests answer without one.
class PasswordPrompt {
public:
    // The typed answer, or nothing when the user cancelled.
    using Answer = std::function<void(std::optional<SecretText>)>;

    virtual ~PasswordPrompt() = default;

    // Main thread. Calls answer exactly once on the main thread, possibly later; destroying the
    // prompt first answers every open question with a cancellation.
    virtual void ask(const PasswordRequest& request, Answer answer) = 0;
};

} // namespace pastrelo
