#include "PamTestSupport.h"

#include "Platform/PamAuthenticator.h"
#include "Platform/SystemLog.h"

#include <QThread>

#include <gtest/gtest.h>

#include <security/pam_appl.h>

using namespace pastrelo;
using namespace pastrelo::test;
using Status = AuthenticationResult::Status;

namespace {

struct Outcome {
    int calls = 0;
    bool insideEvaluate = false;
    bool offMainThread = false;
    AuthenticationResult result;
};

// Runs one check and waits for its answer.
Outcome runCheck(PamAuthenticator& authenticator, const QString& reason = QStringLiteral("paste sensitive clipboard content"))
{
    auto outcome = std::make_shared<Outcome>();
    bool evaluating = true;
    authenticator.evaluate(reason, [outcome, &evaluating](const AuthenticationResult& result) {
        ++outcome->calls;
        outcome->insideEvaluate = evaluating;
        outcome->offMainThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        outcome->result = result;
    });
    evaluating = false;
    waitUntil([&] { return outcome->calls > 0 && authenticator.runningChecks() == 0; }, std::chrono::seconds(15));
    return *outcome;
}

struct Fixture {
    PamServiceFolder folder;
    std::shared_ptr<ScriptedPrompt::Shared> prompt = std::make_shared<ScriptedPrompt::Shared>();
    std::unique_ptr<PamAuthenticator> make(int tries = 3)
    {
        PamConfig config;
        config.confDir = folder.path();
        config.tries = tries;
        return std::make_unique<PamAuthenticator>(std::make_unique<ScriptedPrompt>(prompt), config);
    }
};

} // namespace

struct PamCase {
    const char* name;
    void (PamServiceFolder::*rules)(const QString&) const;
    std::vector<std::optional<QString>> replies;
    Status expected;
    size_t questions;
};

TEST(PamAuthenticator, ResultsOfTheServiceRules)
{
    const std::vector<PamCase> cases = {
        {"permit asks nothing", &PamServiceFolder::writePermit, {}, Status::success, 0},
        {"deny", &PamServiceFolder::writeDeny, {QStringLiteral("anything")}, Status::failure, 0},
        {"right password", &PamServiceFolder::writePasswordCheck, {knownPassword}, Status::success, 1},
        {"three wrong passwords", &PamServiceFolder::writePasswordCheck,
         {QStringLiteral("correct horse 9"), QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), QString()}, Status::failure, 3},
        {"wrong, then right", &PamServiceFolder::writePasswordCheck, {QStringLiteral("correct horse 9"), knownPassword},
         Status::success, 2},
        {"empty, then cancelled", &PamServiceFolder::writePasswordCheck, {QString(), std::nullopt}, Status::cancelled, 2},
        {"cancelled", &PamServiceFolder::writePasswordCheck, {std::nullopt}, Status::cancelled, 1},
    };
    for (const PamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        (f.folder.*c.rules)(QStringLiteral("pastrelo"));
        f.prompt->replies.assign(c.replies.begin(), c.replies.end());
        ScopedLogCapture capture;
        auto authenticator = f.make();
        ASSERT_TRUE(authenticator->canEvaluate());
        const Outcome outcome = runCheck(*authenticator);

        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.insideEvaluate);
        EXPECT_FALSE(outcome.offMainThread);
        EXPECT_EQ(outcome.result.status, c.expected);
        EXPECT_EQ(outcome.result.errorDescription.isEmpty(), c.expected == Status::success);
        if (c.expected == Status::failure) {
            EXPECT_EQ(outcome.result.errorDescription, QString::fromLocal8Bit(pam_strerror(nullptr, PAM_AUTH_ERR)));
        }
        EXPECT_EQ(f.prompt->requests.size(), c.questions);
        EXPECT_FALSE(f.prompt->askedOffMainThread);
        if (!f.prompt->requests.empty()) {
            const PasswordRequest& asked = f.prompt->requests.front();
            EXPECT_EQ(asked.reason, QStringLiteral("paste sensitive clipboard content"));
            EXPECT_EQ(asked.userName, PamAuthenticator::currentUserName());
            EXPECT_FALSE(asked.echo);
            EXPECT_FALSE(asked.message.isEmpty());
            EXPECT_TRUE(asked.notice.isEmpty());
        }
        // Each question after a refused password says so.
        for (size_t i = 1; i < f.prompt->requests.size(); ++i)
            EXPECT_EQ(f.prompt->requests[i].notice, QStringLiteral("Incorrect password. Try again."));
        // The authenticator itself writes nothing; above all not what was typed.
        EXPECT_TRUE(capture.logged().isEmpty()) << capture.logged().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(capture.printed().isEmpty());
        EXPECT_FALSE(outcome.result.errorDescription.contains(QStringLiteral("horse")));
    }
}

TEST(PamAuthenticator, UsesItsOwnServiceFileAndFallsBackToLogin)
{
    Fixture f;
    auto authenticator = f.make();
    EXPECT_EQ(authenticator->effectiveService(), QStringLiteral("login"));

    // Neither file: PAM cannot start, nothing can be evaluated.
    QString why;
    EXPECT_FALSE(authenticator->canEvaluate(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("login"))) << why.toStdString();
    Outcome outcome = runCheck(*authenticator);
    EXPECT_EQ(outcome.result.status, Status::unavailable);
    EXPECT_FALSE(outcome.result.errorDescription.isEmpty());
    EXPECT_TRUE(f.prompt->requests.empty());

    // Only the fallback: its rules apply.
    f.folder.writeDeny(QStringLiteral("login"));
    EXPECT_TRUE(authenticator->canEvaluate());
    EXPECT_EQ(runCheck(*authenticator).result.status, Status::failure);

    // Once the program's own file exists, it wins.
    f.folder.writePermit(QStringLiteral("pastrelo"));
    EXPECT_EQ(authenticator->effectiveService(), QStringLiteral("pastrelo"));
    EXPECT_EQ(runCheck(*authenticator).result.status, Status::success);
}

TEST(PamAuthenticator, OverlappingChecksKeepTheirOwnResults)
{
    Fixture f;
    f.folder.writePasswordCheck();
    auto authenticator = f.make(1); // questions stay open until answered below
    std::vector<Status> results(2, Status::unavailable);
    int done = 0;
    authenticator->evaluate(QStringLiteral("first"), [&](const AuthenticationResult& r) { results[0] = r.status; ++done; });
    authenticator->evaluate(QStringLiteral("second"), [&](const AuthenticationResult& r) { results[1] = r.status; ++done; });
    ASSERT_TRUE(waitUntil([&] { return f.prompt->open.size() == 2; }));
    ASSERT_EQ(f.prompt->requests.size(), 2u);

    // Answer each by its reason: the first gets a wrong password, the second the right one.
    for (size_t i = 0; i < 2; ++i) {
        QString typed = f.prompt->requests[i].reason == QStringLiteral("second") ? knownPassword : QStringLiteral("nope");
        f.prompt->open[i](SecretText::takeFrom(typed));
    }
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, std::chrono::seconds(15)));
    EXPECT_EQ(results[0], Status::failure);
    EXPECT_EQ(results[1], Status::success);
    EXPECT_EQ(authenticator->runningChecks(), 0);
}

TEST(PamAuthenticator, DestroyedWhileAskingEndsTheCheckWithoutCallingBack)
{
    Fixture f;
    f.folder.writePasswordCheck();
    auto authenticator = f.make();
    int calls = 0;
    authenticator->evaluate(QStringLiteral("reveal sensitive clipboard content"), [&](const AuthenticationResult&) { ++calls; });
    ASSERT_TRUE(waitUntil([&] { return f.prompt->open.size() == 1; }));
    authenticator.reset(); // must not hang on the worker waiting for an answer
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}
