#pragma once

#include <QString>

#include <functional>

namespace pastrelo {

// Outcome of one device-owner check. The description is readable text for the log; it never
// holds anything the user typed.
struct AuthenticationResult {
    enum class Status { success, failure, cancelled, unavailable };

    Status status = Status::unavailable;
    QString errorDescription; // empty on success

    bool succeeded() const { return status == Status::success; }
    static AuthenticationResult success() { return {Status::success, {}}; }
};

// Asks the person at the machine to prove that they are the logged-in user.
class DeviceAuthenticator {
public:
    using Callback = std::function<void(const AuthenticationResult&)>;

    virtual ~DeviceAuthenticator() = default;

    // Whether evaluate() can run here at all; when not, *errorDescription says why.
    virtual bool canEvaluate(QString* errorDescription = nullptr) const = 0;

    // Starts a check showing the reason text. The callback runs exactly once, on the main thread
    // and never inside this call, unless the authenticator is destroyed first (then it is dropped).
    virtual void evaluate(const QString& reason, Callback callback) = 0;
};

} // namespace pastrelo
