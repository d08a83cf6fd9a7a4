/*
 * Stores, finds, clears and unlocks secrets in the desktop's Secret Service through libsecret. The
 * public methods all go through run, which refuses without a session bus or while an earlier call
 * is outstanding, copies the arguments into a Request and waits for perform up to a deadline.
 * perform checks that the service exists, opens it and reads the default keyring's lock state
 * before it touches an item. Errors come back as a Result with a state and a message. State that
 * outlives a call is the in-flight counter and the connection kept for an unlock prompt.
 */
#include "LibSecretStore.h"

#include "DeadlineCall.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <vector>

namespace pastrelo {
namespace {

using State = SecretStore::State;
using Result = SecretStore::Result;

// This and the next three deleters let unique_ptr give back one reference on each return path.
// unique_ptr skips them for null, which these unref functions do not accept.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Owns a GError and hands out the address libsecret writes to.
class ErrorSlot {
public:
    ErrorSlot() = default;
    // A copy would free the same GError twice.
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { g_clear_error(&m_error); }
    // GLib expects the slot to be null when a call starts, so an earlier error is freed first.
    // Read message() before the slot is handed out again.
    GError** out()
    {
        g_clear_error(&m_error);
        return &m_error;
    }
    bool isSet() const { return m_error != nullptr; }
    QString message() const { return m_error ? QString::fromUtf8(m_error->message) : QString(); }

private:
    GError* m_error = nullptr;
};

Result result(State state, QString message = {})
{
    Result r;
    r.state = state;
    r.message = std::move(message);
    return r;
}

// A bare cast without a check: the text must be a valid type string such as "(b)", and must live
// as long as the result is used.
const GVariantType* variantType(const char* text)
{
    return reinterpret_cast<const GVariantType*>(text);
}

// Whether anyone owns or can be started as the Secret Service, asked with short time-outs so a
// desktop without one answers fast.
Result checkServicePresent()
{
    ErrorSlot error;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    if (!bus)
        return result(State::unavailable, QStringLiteral("no session bus: ") + error.message());
    std::unique_ptr<GDBusConnection, GObjectUnref> busRef(bus);
    // The shared connection would otherwise end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    // Applies to each of the two calls below, so together they can wait for about a second.
    constexpr int kTimeoutMs = 500;
    std::unique_ptr<GVariant, GVariantUnref> owner(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), variantType("(b)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
        nullptr, error.out()));
    if (!owner)
        return result(State::failed, QStringLiteral("session bus did not answer: ") + error.message());
    // Must be a gboolean, which is as wide as an int: g_variant_get would write past a C++ bool.
    gboolean hasOwner = FALSE;
    g_variant_get(owner.get(), "(b)", &hasOwner);
    if (hasOwner)
        return result(State::available);

    // A service that is not running yet still counts as present when the bus can start it on
    // demand.
    std::unique_ptr<GVariant, GVariantUnref> names(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, variantType("(as)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, error.out()));
    if (!names)
        return result(State::failed, QStringLiteral("session bus did not answer: ") + error.message());
    std::unique_ptr<GVariant, GVariantUnref> list(g_variant_get_child_value(names.get(), 0));
    const gsize count = g_variant_n_children(list.get());
    for (gsize i = 0; i < count; ++i) {
        std::unique_ptr<GVariant, GVariantUnref> name(g_variant_get_child_value(list.get(), i));
        if (g_strcmp0(g_variant_get_string(name.get(), nullptr), "org.freedesktop.secrets") == 0)
            return result(State::available);
    }
    return result(State::unavailable, QStringLiteral("no Secret Service on the session bus"));
}

// The Secret Service's Unlock, and the prompt it hands back shown; the user's answer is not
// waited for (the keyring is seen open at a later look-up). libsecret's own unlock would wait for
// it, holding the one call allowed in flight for as long as the prompt stays up.
Result askToUnlock(SecretCollection* collection)
{
    // The prompt belongs to the connection that asked and goes with it: that connection is one of
    // its own (the shared one would tie the process to this bus for good), kept until the next
    // request.
    static std::mutex keptLock;
    static GDBusConnection* kept = nullptr;
    ErrorSlot error;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    if (!address)
        return result(State::unavailable, QStringLiteral("no session bus: ") + error.message());
    // The message bus flag makes GLib register with the bus on connecting; without it this
    // connection would have no name there and could not call a service.
    std::unique_ptr<GDBusConnection, GObjectUnref> own(g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    // Freed before the result is checked, so both outcomes release it.
    g_free(address);
    if (!own)
        return result(State::failed, QStringLiteral("cannot reach the session bus: ") + error.message());
    g_dbus_connection_set_exit_on_close(own.get(), FALSE);
    GDBusConnection* bus = own.get();
    // The collection serves only for its object path, which is borrowed from the proxy; the call
    // itself goes over the new connection.
    const gchar* objects[] = {g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection))};
    constexpr int kTimeoutMs = 1000;
    std::unique_ptr<GVariant, GVariantUnref> unlocked(g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Unlock",
        g_variant_new("(@ao)", g_variant_new_objv(objects, 1)), variantType("(aoo)"), G_DBUS_CALL_FLAGS_NONE,
        kTimeoutMs, nullptr, error.out()));
    if (!unlocked)
        return result(State::failed, QStringLiteral("unlock failed: ") + error.message());
    const gchar* prompt = nullptr;
    // The reply holds the objects unlocked at once, skipped here, and the prompt's path. The "&"
    // makes prompt point into the reply, so unlocked must stay alive until the prompt call is
    // done.
    g_variant_get(unlocked.get(), "(@ao&o)", nullptr, &prompt);
    // The path "/" means that no prompt is needed.
    if (g_strcmp0(prompt, "/") == 0)
        return result(State::available);
    std::unique_ptr<GVariant, GVariantUnref> shown(g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", prompt, "org.freedesktop.Secret.Prompt", "Prompt", g_variant_new("(s)", ""),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, error.out()));
    if (!shown)
        return result(State::failed, QStringLiteral("the unlock prompt could not be shown: ") + error.message());
    // Reached only once the new prompt is up: after a failure above, the earlier connection and
    // its prompt stay as they were.
    std::lock_guard<std::mutex> lock(keptLock);
    if (kept)
        g_object_unref(kept);
    kept = own.release();
    // Here available means that the prompt was shown, not that the keyring is open.
    return result(State::available);
}

// Owns UTF-8 copies of all arguments, because the work can outlast the caller's wait. The schema
// and the attribute table in perform point into these bytes, so the request must not change while
// it runs.
struct Request {
    LibSecretStore::Operation operation = LibSecretStore::Operation::lookup;
    QByteArray schemaName;
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    QByteArray label;
    QByteArray secret;
};

Result perform(const Request& request)
{
    Result present = checkServicePresent();
    if (present.state != State::available)
        return present;

    ErrorSlot error;
    std::unique_ptr<SecretService, GObjectUnref> service(
        secret_service_open_sync(secret_service_get_type(), nullptr, SECRET_SERVICE_NONE, nullptr, error.out()));
    if (!service)
        return result(State::failed, QStringLiteral("cannot open the Secret Service: ") + error.message());

    // A locked keyring hides its items (lookups find nothing without an error), so its state is
    // read first; a missing default keyring means nothing can be kept without a prompt.
    std::unique_ptr<SecretCollection, GObjectUnref> collection(secret_collection_for_alias_sync(
        service.get(), "default", SECRET_COLLECTION_NONE, nullptr, error.out()));
    // The error is tested before the pointer, since a null collection without an error means
    // something else: no keyring has the default alias.
    if (error.isSet())
        return result(State::failed, QStringLiteral("cannot read the default keyring: ") + error.message());
    if (!collection)
        return result(State::unavailable, QStringLiteral("the Secret Service has no default keyring"));
    if (secret_collection_get_locked(collection.get())) {
        if (request.operation == LibSecretStore::Operation::unlock)
            return askToUnlock(collection.get());
        return result(State::locked, QStringLiteral("the default keyring is locked"));
    }
    // An unlock request on an open keyring is done at this point and needs no schema or
    // attributes.
    if (request.operation == LibSecretStore::Operation::unlock)
        return result(State::available);

    SecretSchema schema{};
    schema.name = request.schemaName.constData();
    // With this flag the schema name takes part in matching, so items stored under another name
    // are not found.
    schema.flags = SECRET_SCHEMA_NONE;
    // Made without destroy functions: the table borrows its keys and values from the request and
    // frees none of them.
    std::unique_ptr<GHashTable, GHashTableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    constexpr std::size_t kMaxAttributes = 31; // the schema's array ends with an empty entry
    // With 31 attributes, entries 0 to 30 are filled and the last of the 32 stays zeroed from the
    // initialisation, which ends the list.
    if (request.attributes.size() > kMaxAttributes)
        return result(State::failed, QStringLiteral("too many attributes"));
    for (std::size_t i = 0; i < request.attributes.size(); ++i) {
        const auto& [name, value] = request.attributes[i];
        schema.attributes[i] = {name.constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        g_hash_table_insert(attributes.get(), const_cast<char*>(name.constData()),
                            const_cast<char*>(value.constData()));
    }

    switch (request.operation) {
    case LibSecretStore::Operation::lookup: {
        std::unique_ptr<SecretValue, SecretValueUnref> value(
            secret_service_lookup_sync(service.get(), &schema, attributes.get(), nullptr, error.out()));
        if (error.isSet())
            return result(State::failed, QStringLiteral("lookup failed: ") + error.message());
        Result found = result(State::available);
        // No match is not an error: the state is still available, and value stays as a new Result
        // has it.
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            // Copies the bytes, which belong to value and go with it. The explicit length keeps
            // zero bytes inside a secret.
            found.value = QByteArray(bytes, static_cast<qsizetype>(length));
        }
        return found;
    }
    case LibSecretStore::Operation::store: {
        std::unique_ptr<SecretValue, SecretValueUnref> value(
            secret_value_new(request.secret.constData(), request.secret.size(), "text/plain"));
        // An item in the keyring with the same attributes is updated, not doubled; the label plays
        // no part in the match.
        if (!secret_service_store_sync(service.get(), &schema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                       request.label.constData(), value.get(), nullptr, error.out()))
            return result(State::failed, QStringLiteral("store failed: ") + error.message());
        return result(State::available);
    }
    case LibSecretStore::Operation::clear:
        secret_service_clear_sync(service.get(), &schema, attributes.get(), nullptr, error.out());
        // The call also returns false when nothing matched, so only the error tells a failure;
        // clearing an absent secret succeeds.
        if (error.isSet())
            return result(State::failed, QStringLiteral("clear failed: ") + error.message());
        return result(State::available);
    case LibSecretStore::Operation::unlock:
        return result(State::available); // answered above
    }
    return result(State::failed, QStringLiteral("unknown operation"));
}

} // namespace

std::shared_ptr<SecretStore> SecretStore::system()
{
    // The name is part of how items are matched, so changing it would hide the secrets already
    // stored.
    return std::make_shared<LibSecretStore>(QStringLiteral("com.pastrelo.Secret"));
}

LibSecretStore::LibSecretStore(QString schemaName, std::chrono::milliseconds timeout)
    : m_schemaName(std::move(schemaName))
    , m_timeout(timeout)
{
}

SecretStore::Result LibSecretStore::lookup(const Attributes& attributes)
{
    return run(LibSecretStore::Operation::lookup, {}, attributes, {});
}

SecretStore::Result LibSecretStore::store(const QString& label, const Attributes& attributes, const QByteArray& secret)
{
    return run(LibSecretStore::Operation::store, label, attributes, secret);
}

SecretStore::Result LibSecretStore::clear(const Attributes& attributes)
{
    return run(LibSecretStore::Operation::clear, {}, attributes, {});
}

SecretStore::Result LibSecretStore::requestUnlock()
{
    return run(LibSecretStore::Operation::unlock, {}, {}, {});
}

SecretStore::Result LibSecretStore::run(Operation operation, const QString& label,
                                        const Attributes& attributes, const QByteArray& secret)
{
    // Without an explicit session bus, GLib would try to autolaunch one that stays behind
    // ("disabled:" is how the program says there is none).
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (bus.isEmpty() || bus.startsWith(QLatin1String("disabled:")))
        return result(State::unavailable, QStringLiteral("no D-Bus session bus"));
    // A call that ran past its deadline still counts until perform returns, so a hanging service
    // does not gather more and more waiting calls.
    if (m_inFlight->load() > 0)
        return result(State::failed, QStringLiteral("an earlier call to the Secret Service has not returned"));

    Request request;
    request.operation = operation;
    request.schemaName = m_schemaName.toUtf8();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        request.attributes.emplace_back(it.key().toUtf8(), it.value().toUtf8());
    request.label = label.toUtf8();
    request.secret = secret;

    auto inFlight = m_inFlight;
    ++*inFlight;
    // The work captures the request and the counter's pointer by value and does not use this, as
    // it may still be running after run has returned.
    std::optional<Result> answer = callWithDeadline<Result>(
        [request = std::move(request), inFlight] {
            Result r = perform(request);
            --*inFlight;
            return r;
        },
        m_timeout);
    // Giving up does not cancel the work: a store or clear reported as failed here may still take
    // effect later.
    if (!answer)
        return result(State::failed, QStringLiteral("the Secret Service did not answer in time"));
    return *answer;
}

} // namespace pastrelo
