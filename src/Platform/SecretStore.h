#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace pastrelo {

// A per-user store for small secrets (the desktop's Secret Service), addressed by attributes.
// Implementations answer within a bounded time and never prompt the user, except on request.
class SecretStore {
public:
    enum class State {
        available,   // the store answered; for a lookup, no value means "not stored"
        unavailable, // no store on this desktop (no session bus, no service, no default keyring)
        locked,      // the default keyring is locked: its entries cannot be seen, so no value proves nothing
        failed,      // the store answered with an error or not in time
    };
    struct Result {
        State state = State::failed;
        std::optional<QByteArray> value; // lookups only
        QString message;                 // why, for state other than available
    };
    using Attributes = QMap<QString, QString>;

    virtual ~SecretStore() = default;

    virtual Result lookup(const Attributes& attributes) = 0;
    // Replaces any value stored under the same attributes.
    virtual Result store(const QString& label, const Attributes& attributes, const QByteArray& secret) = 0;
    virtual Result clear(const Attributes& attributes) = 0;
    // Asks the store to unlock its default keyring with its own prompt, without waiting for the
    // user's answer: available when the request was made (or the keyring is open already).
    virtual Result requestUnlock()
    {
        Result r;
        r.state = State::unavailable;
        r.message = QStringLiteral("this store cannot be unlocked");
        return r;
    }

    // The desktop's Secret Service (libsecret).
    static std::shared_ptr<SecretStore> system();
};

} // namespace pastrelo
