#pragma once

#include "DeviceAuthenticator.h"
#include "PasswordPrompt.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <thread>

namespace pastrelo {

// Where PAM looks for the program's rules.
struct PamConfig {
    QString service = QStringLiteral("pastrelo");      // installed with the program
    QString fallbackService = QStringLiteral("login"); // used while that file is absent
    QString confDir;                                   // empty: the system folder, /etc/pam.d
    // Passwords the user may type before a check fails, as the desktop's own prompts allow.
    int tries = 3;
};

// Checks the logged-in user's own password through PAM, like a screen locker. Each check runs
// PAM on a thread of its own (a wrong password costs the module's fail delay); the questions
// PAM asks are put to the user through the prompt on the main thread, and the result comes
// back on the main thread. Nothing typed is logged or kept.
class PamAuthenticator : public QObject, public DeviceAuthenticator {
    Q_OBJECT
public:
    // Without a prompt, a PasswordDialog asks.
    explicit PamAuthenticator(std::unique_ptr<PasswordPrompt> prompt = nullptr, PamConfig config = PamConfig(),
                              QObject* parent = nullptr);
    // Cancels open questions and waits for the running checks to end.
    ~PamAuthenticator() override;

    bool canEvaluate(QString* errorDescription = nullptr) const override;
    void evaluate(const QString& reason, Callback callback) override;

    // The service whose rules apply now: the program's own when its file exists, else the fallback.
    QString effectiveService() const;
    // Login name of the user running the program; empty when it cannot be found.
    static QString currentUserName();

    int runningChecks() const { return static_cast<int>(m_workers.size()); }

    struct Session; // shared with the worker thread

private:
    void finish(std::uint64_t id, const AuthenticationResult& result);

    std::unique_ptr<PasswordPrompt> m_prompt;
    PamConfig m_config;
    std::uint64_t m_nextId = 1;
    struct Worker {
        std::shared_ptr<Session> session;
        std::thread thread;
        Callback callback;
    };
    std::map<std::uint64_t, Worker> m_workers;
};

} // namespace pastrelo
