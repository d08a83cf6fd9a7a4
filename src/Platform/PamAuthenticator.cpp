#include "PamAuthenticator.h"

#include "DialogPasswordPrompt.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

namespace pastrelo {
namespace {

QByteArray currentUserBytes()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QByteArray(found->pw_name);
}

QString pamText(int status)
{
    // Linux-PAM does not use the handle here; the text must not depend on a handle we may lack.
    return QString::fromLocal8Bit(pam_strerror(nullptr, status));
}

// pam_end for every handle pam_start gave us.
class PamHandle {
public:
    PamHandle() = default;
    ~PamHandle()
    {
        if (m_handle)
            pam_end(m_handle, m_lastStatus);
    }
    PamHandle(const PamHandle&) = delete;
    PamHandle& operator=(const PamHandle&) = delete;

    pam_handle_t** out() { return &m_handle; }
    pam_handle_t* get() const { return m_handle; }
    int track(int status)
    {
        m_lastStatus = status;
        return status;
    }

private:
    pam_handle_t* m_handle = nullptr;
    int m_lastStatus = PAM_SUCCESS;
};

// Answers PAM may free itself: a calloc'd array of strdup'd texts. Wiped before freeing when
// the conversation fails half-way.
void freeReplies(pam_response* replies, int count)
{
    if (!replies)
        return;
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

int silentConversation(int, const pam_message**, pam_response**, void*)
{
    return PAM_CONV_ERR;
}

const QString wrongPasswordNotice = QStringLiteral("Incorrect password. Try again.");

AuthenticationResult resultOf(int status)
{
    using Status = AuthenticationResult::Status;
    switch (status) {
    case PAM_SUCCESS:
        return AuthenticationResult::success();
    case PAM_AUTH_ERR:
    case PAM_PERM_DENIED:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_USER_UNKNOWN:
    case PAM_ACCT_EXPIRED:
    case PAM_AUTHTOK_EXPIRED:
        return {Status::failure, pamText(status)};
    default:
        return {Status::unavailable, pamText(status)};
    }
}

} // namespace

struct PamAuthenticator::Session {
    PamAuthenticator* owner = nullptr; // outlives the worker: the destructor joins it
    std::uint64_t id = 0;
    QString reason;
    QByteArray user;
    QByteArray service;
    QByteArray confDir;
    int tries = 1;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool hasAnswer = false;
    bool userCancelled = false;
    bool answered = false; // the user typed an answer during this attempt
    QString notice;        // put above the next question
    std::optional<SecretText> answer;

    void stop()
    {
        std::lock_guard lock(mutex);
        stopping = true;
        wake.notify_all();
    }

    // Worker thread: puts one question to the user on the main thread and waits for the answer.
    static std::optional<SecretText> ask(const std::shared_ptr<Session>& self, PasswordRequest request)
    {
        {
            std::lock_guard lock(self->mutex);
            if (self->stopping)
                return std::nullopt;
            self->hasAnswer = false;
            self->answer.reset();
        }
        PamAuthenticator* owner = self->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, self, request] {
                if (!owner->m_prompt) {
                    self->stop();
                    return;
                }
                owner->m_prompt->ask(request, [self](std::optional<SecretText> typed) {
                    std::lock_guard lock(self->mutex);
                    self->answer = std::move(typed);
                    self->hasAnswer = true;
                    self->wake.notify_all();
                });
            },
            Qt::QueuedConnection);

        std::unique_lock lock(self->mutex);
        self->wake.wait(lock, [&] { return self->hasAnswer || self->stopping; });
        std::optional<SecretText> typed = std::move(self->answer);
        self->answer.reset();
        if (!typed)
            self->userCancelled = true;
        else
            self->answered = true;
        return typed;
    }

    struct ConversationData {
        std::shared_ptr<Session> session;
    };

    static int converse(int count, const pam_message** messages, pam_response** responses, void* appData)
    {
        if (count <= 0 || count > PAM_MAX_NUM_MSG || !responses || !appData)
            return PAM_CONV_ERR;
        const auto& self = static_cast<ConversationData*>(appData)->session;
        auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
        if (!replies)
            return PAM_BUF_ERR;
        for (int i = 0; i < count; ++i) {
            const pam_message* message = messages[i];
            switch (message->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
            case PAM_PROMPT_ECHO_ON: {
                PasswordRequest request{self->reason, QString::fromLocal8Bit(message->msg),
                                        QString::fromLocal8Bit(self->user), message->msg_style == PAM_PROMPT_ECHO_ON,
                                        {}};
                {
                    std::lock_guard lock(self->mutex);
                    request.notice = self->notice;
                }
                std::optional<SecretText> typed = ask(self, std::move(request));
                if (!typed) {
                    freeReplies(replies, count);
                    return PAM_CONV_ERR;
                }
                replies[i].resp = strndup(typed->data(), static_cast<size_t>(typed->size()));
                if (!replies[i].resp) {
                    freeReplies(replies, count);
                    return PAM_BUF_ERR;
                }
                break; // typed wipes itself here
            }
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                break;
            default:
                freeReplies(replies, count);
                return PAM_CONV_ERR;
            }
        }
        *responses = replies;
        return PAM_SUCCESS;
    }

    static void run(std::shared_ptr<Session> self)
    {
        AuthenticationResult result = check(self);
        PamAuthenticator* owner = self->owner;
        const std::uint64_t id = self->id;
        QMetaObject::invokeMethod(owner, [owner, id, result] { owner->finish(id, result); }, Qt::QueuedConnection);
    }

    static AuthenticationResult check(const std::shared_ptr<Session>& self)
    {
        ConversationData data{self};
        const pam_conv conversation{&converse, &data};
        PamHandle handle;
        const int started = pam_start_confdir(self->service.constData(), self->user.constData(), &conversation,
                                              self->confDir.isEmpty() ? nullptr : self->confDir.constData(),
                                              handle.out());
        if (started != PAM_SUCCESS) {
            return {AuthenticationResult::Status::unavailable,
                    QStringLiteral("PAM could not start the service \u201c%1\u201d: %2")
                        .arg(QString::fromLocal8Bit(self->service), pamText(started))};
        }
        int status = PAM_AUTH_ERR;
        for (int attempt = 1;; ++attempt) {
            {
                std::lock_guard lock(self->mutex);
                self->answered = false;
            }
            status = handle.track(pam_authenticate(handle.get(), 0));
            bool retry = false;
            {
                std::lock_guard lock(self->mutex);
                // Only a typed answer that was refused earns another try; a rule that denies
                // without asking, or a cancel, ends the check.
                retry = status == PAM_AUTH_ERR && self->answered && !self->userCancelled && !self->stopping
                        && attempt < self->tries;
                if (retry)
                    self->notice = wrongPasswordNotice;
            }
            if (!retry)
                break;
        }
        if (status == PAM_SUCCESS) {
            status = handle.track(pam_acct_mgmt(handle.get(), 0));
            // The password was right; a due password change is not ours to enforce.
            if (status == PAM_NEW_AUTHTOK_REQD)
                status = handle.track(PAM_SUCCESS);
        }
        bool cancelled = false;
        {
            std::lock_guard lock(self->mutex);
            cancelled = self->userCancelled;
        }
        if (cancelled && status != PAM_SUCCESS)
            return {AuthenticationResult::Status::cancelled, QStringLiteral("Authentication was cancelled by the user.")};
        return resultOf(status);
    }
};

PamAuthenticator::PamAuthenticator(std::unique_ptr<PasswordPrompt> prompt, PamConfig config, QObject* parent)
    : QObject(parent)
    , m_prompt(std::move(prompt))
    , m_config(std::move(config))
{
    if (!m_prompt)
        m_prompt = std::make_unique<DialogPasswordPrompt>();
}

PamAuthenticator::~PamAuthenticator()
{
    for (auto& [id, worker] : m_workers)
        worker.session->stop();
    m_prompt.reset(); // closes open dialogs
    for (auto& [id, worker] : m_workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
}

QString PamAuthenticator::currentUserName()
{
    return QString::fromLocal8Bit(currentUserBytes());
}

QString PamAuthenticator::effectiveService() const
{
    const QStringList folders = m_config.confDir.isEmpty()
        ? QStringList{QStringLiteral("/etc/pam.d"), QStringLiteral("/usr/lib/pam.d")}
        : QStringList{m_config.confDir};
    for (const QString& folder : folders) {
        if (QFileInfo(folder + QLatin1Char('/') + m_config.service).isFile())
            return m_config.service;
    }
    return m_config.fallbackService;
}

bool PamAuthenticator::canEvaluate(QString* errorDescription) const
{
    const QByteArray user = currentUserBytes();
    if (user.isEmpty()) {
        if (errorDescription)
            *errorDescription = QStringLiteral("The current user has no account entry.");
        return false;
    }
    const QByteArray service = QFile::encodeName(effectiveService());
    const QByteArray confDir = QFile::encodeName(m_config.confDir);
    const pam_conv conversation{&silentConversation, nullptr};
    PamHandle handle;
    const int started = pam_start_confdir(service.constData(), user.constData(), &conversation,
                                          confDir.isEmpty() ? nullptr : confDir.constData(), handle.out());
    if (started != PAM_SUCCESS) {
        if (errorDescription) {
            *errorDescription = QStringLiteral("PAM could not start the service \u201c%1\u201d: %2")
                                    .arg(QString::fromLocal8Bit(service), pamText(started));
        }
        return false;
    }
    return true;
}

void PamAuthenticator::evaluate(const QString& reason, Callback callback)
{
    auto session = std::make_shared<Session>();
    session->owner = this;
    session->id = m_nextId++;
    session->reason = reason;
    session->user = currentUserBytes();
    session->service = QFile::encodeName(effectiveService());
    session->confDir = QFile::encodeName(m_config.confDir);
    session->tries = std::max(1, m_config.tries);

    if (session->user.isEmpty()) {
        const AuthenticationResult result{AuthenticationResult::Status::unavailable,
                                          QStringLiteral("The current user has no account entry.")};
        QMetaObject::invokeMethod(this, [callback, result] { callback(result); }, Qt::QueuedConnection);
        return;
    }
    const std::uint64_t id = session->id;
    Worker& worker = m_workers[id];
    worker.session = session;
    worker.callback = std::move(callback);
    worker.thread = std::thread(&Session::run, session);
}

void PamAuthenticator::finish(std::uint64_t id, const AuthenticationResult& result)
{
    auto it = m_workers.find(id);
    if (it == m_workers.end())
        return;
    if (it->second.thread.joinable())
        it->second.thread.join(); // it has nothing left to do but return
    Callback callback = std::move(it->second.callback);
    m_workers.erase(it);
    if (callback)
        callback(result);
}

} // namespace pastrelo
