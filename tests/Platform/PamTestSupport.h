#pragma once

// Helpers shared by the PAM tests: a folder of service files of the test's own and a prompt
// that answers from a script instead of a window.

#include "Platform/PasswordPrompt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <deque>
#include <optional>
#include <vector>

namespace pastrelo::test {

// Checks a known password the way a real stack checks the user's: pam_exec hands the typed
// text to a script on standard input.
inline const QString knownPassword = QStringLiteral("correct h\u00f6rse 9");

class PamServiceFolder {
public:
    PamServiceFolder()
        : m_path(makeTempDir(QStringLiteral("pam")))
    {
    }

    QString path() const { return m_path; }

    void write(const QString& service, const QString& rules) const
    {
        QFile file(m_path + QLatin1Char('/') + service);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(rules.toUtf8());
    }

    void writePermit(const QString& service = QStringLiteral("pastrelo")) const
    {
        write(service, QStringLiteral("auth required pam_permit.so\naccount required pam_permit.so\n"));
    }

    void writeDeny(const QString& service = QStringLiteral("pastrelo")) const
    {
        write(service, QStringLiteral("auth required pam_deny.so\naccount required pam_permit.so\n"));
    }

    // Succeeds exactly for knownPassword.
    void writePasswordCheck(const QString& service = QStringLiteral("pastrelo")) const
    {
        const QString script = m_path + QStringLiteral("/check-password.sh");
        QFile file(script);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("#!/bin/sh\n"
                       "typed=$(tr -d '\\000')\n"
                       "[ \"$typed\" = '" + knownPassword.toUtf8() + "' ]\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        write(service, QStringLiteral("auth [success=done default=ignore] pam_exec.so expose_authtok quiet %1\n"
                                      "auth requisite pam_deny.so\n"
                                      "account required pam_permit.so\n")
                           .arg(script));
    }

private:
    QString m_path;
};

// Answers each question with the next scripted reply (nothing = the user cancels); with no
// reply left, leaves the question open.
class ScriptedPrompt : public PasswordPrompt {
public:
    struct Shared {
        std::deque<std::optional<QString>> replies;
        std::vector<PasswordRequest> requests;
        std::vector<Answer> open;
        bool askedOffMainThread = false;
    };

    explicit ScriptedPrompt(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }
    ~ScriptedPrompt() override
    {
        std::vector<Answer> open = std::move(m_shared->open);
        for (Answer& answer : open)
            answer(std::nullopt);
    }

    void ask(const PasswordRequest& request, Answer answer) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_shared->askedOffMainThread = true;
        m_shared->requests.push_back(request);
        if (m_shared->replies.empty()) {
            m_shared->open.push_back(std::move(answer));
            return;
        }
        std::optional<QString> reply = std::move(m_shared->replies.front());
        m_shared->replies.pop_front();
        if (reply)
            answer(SecretText::takeFrom(*reply));
        else
            answer(std::nullopt);
    }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace pastrelo::test
