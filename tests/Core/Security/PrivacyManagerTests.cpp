#include "Core/Security/PrivacyManager.h"
#include "Platform/DeviceAuthenticator.h"
#include "Platform/PamAuthenticator.h"
#include "Platform/PamTestSupport.h"
#include "Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using Status = AuthenticationResult::Status;

namespace {

class FakeAuthenticator : public DeviceAuthenticator {
public:
    struct Pending {
        QString reason;
        Callback callback;
    };
    bool available = true;
    QString unavailableWhy;
    std::vector<Pending> pending;
    std::function<void()> onEvaluate; // what the prompt does to the windows meanwhile

    bool canEvaluate(QString* why) const override
    {
        if (!available && why)
            *why = unavailableWhy;
        return available;
    }
    void evaluate(const QString& reason, Callback callback) override
    {
        pending.push_back({reason, std::move(callback)});
        if (onEvaluate)
            onEvaluate();
    }
    void reply(size_t index, AuthenticationResult result) { pending.at(index).callback(result); }
};

// Delays that run when the test says so.
struct VirtualTimers {
    struct Entry {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::vector<Entry> entries;

    PrivacyManager::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            entries.push_back({delay, context, std::move(work)});
        };
    }
    void runNext()
    {
        ASSERT_FALSE(entries.empty());
        Entry entry = std::move(entries.front());
        entries.erase(entries.begin());
        if (entry.context)
            entry.work();
    }
};

struct Fixture {
    PrivacyManager manager;
    FakeAuthenticator* device = nullptr;
    VirtualTimers timers;

    Fixture()
    {
        auto owned = std::make_unique<FakeAuthenticator>();
        device = owned.get();
        manager.setAuthenticator(std::move(owned));
        manager.setScheduler(timers.scheduler());
    }
};

struct Answers {
    std::vector<bool> values;
    PrivacyManager::Completion completion()
    {
        return [this](bool granted) { values.push_back(granted); };
    }
};

const QString reason = QStringLiteral("reveal sensitive clipboard content");

} // namespace

TEST(PrivacyManager, RefusesAtOnceWhenAuthenticationIsUnavailable)
{
    Fixture f;
    f.device->available = false;
    f.device->unavailableWhy = QStringLiteral("PAM could not start the service \u201clogin\u201d: Critical error - immediate abort");
    QSignalSpy flagChanges(&f.manager, &PrivacyManager::isAuthenticatingChanged);
    ScopedLogCapture capture;
    Answers answers;

    f.manager.authenticateUser(reason, answers.completion());

    EXPECT_EQ(answers.values, std::vector<bool>{false});
    EXPECT_FALSE(f.manager.isAuthenticating());
    EXPECT_EQ(flagChanges.count(), 2); // raised, then cleared
    EXPECT_TRUE(f.device->pending.empty());
    EXPECT_TRUE(f.timers.entries.empty()); // no pause on this path
    EXPECT_EQ(capture.logged(), QStringList{QStringLiteral("[PrivacyManager] Device owner authentication unavailable: "
                                                           "PAM could not start the service \u201clogin\u201d: Critical error - immediate abort")});
}

TEST(PrivacyManager, FlagCoversThePromptAndTheSettlingPause)
{
    struct Case {
        const char* name;
        AuthenticationResult result;
        QStringList log;
    };
    const std::vector<Case> cases = {
        {"success", AuthenticationResult::success(), {}},
        {"wrong password", {Status::failure, QStringLiteral("Authentication failure")},
         {QStringLiteral("[PrivacyManager] Authentication failed or cancelled: Authentication failure")}},
        {"cancelled", {Status::cancelled, QStringLiteral("Authentication was cancelled by the user.")},
         {QStringLiteral("[PrivacyManager] Authentication failed or cancelled: Authentication was cancelled by the user.")}},
        {"stack broke during the check", {Status::unavailable, QStringLiteral("Critical error - immediate abort")},
         {QStringLiteral("[PrivacyManager] Authentication failed or cancelled: Critical error - immediate abort")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ScopedLogCapture capture;
        Answers answers;

        f.manager.authenticateUser(reason, answers.completion());
        EXPECT_TRUE(f.manager.isAuthenticating());
        ASSERT_EQ(f.device->pending.size(), 1u);
        EXPECT_EQ(f.device->pending[0].reason, reason);

        f.device->reply(0, c.result);
        EXPECT_TRUE(f.manager.isAuthenticating()); // still protected while the focus settles
        EXPECT_TRUE(answers.values.empty());
        ASSERT_EQ(f.timers.entries.size(), 1u);
        EXPECT_EQ(f.timers.entries[0].delay, std::chrono::milliseconds(400));

        f.timers.runNext();
        EXPECT_FALSE(f.manager.isAuthenticating());
        EXPECT_EQ(answers.values, std::vector<bool>{c.result.succeeded()});
        EXPECT_EQ(capture.logged(), c.log);
    }
}

TEST(PrivacyManager, OverlappingPromptsEachRunAndTheFirstToEndClearsTheFlag)
{
    Fixture f;
    Answers first;
    Answers second;
    f.manager.authenticateUser(QStringLiteral("paste sensitive clipboard content"), first.completion());
    f.manager.authenticateUser(QStringLiteral("copy sensitive clipboard content"), second.completion());
    ASSERT_EQ(f.device->pending.size(), 2u);

    f.device->reply(1, {Status::failure, QStringLiteral("Authentication failure")});
    f.timers.runNext();
    EXPECT_FALSE(f.manager.isAuthenticating());
    EXPECT_EQ(second.values, std::vector<bool>{false});
    EXPECT_TRUE(first.values.empty());

    f.device->reply(0, AuthenticationResult::success());
    f.timers.runNext();
    EXPECT_EQ(first.values, std::vector<bool>{true});
    EXPECT_FALSE(f.manager.isAuthenticating());
}

TEST(PrivacyManager, CompletionDiesWithItsContextButTheFlagStillClears)
{
    Fixture f;
    Answers answers;
    auto card = std::make_unique<QObject>();
    f.manager.authenticateUser(reason, card.get(), answers.completion());
    card.reset();
    f.device->reply(0, AuthenticationResult::success());
    f.timers.runNext();
    EXPECT_TRUE(answers.values.empty());
    EXPECT_FALSE(f.manager.isAuthenticating());
}

TEST(PrivacyManager, DefaultPauseRunsOnARealTimer)
{
    PrivacyManager manager;
    auto owned = std::make_unique<FakeAuthenticator>();
    FakeAuthenticator* device = owned.get();
    manager.setAuthenticator(std::move(owned));
    Answers answers;
    manager.authenticateUser(reason, answers.completion());
    QElapsedTimer sinceReply;
    sinceReply.start();
    device->reply(0, AuthenticationResult::success());
    EXPECT_TRUE(manager.isAuthenticating());
    ASSERT_TRUE(waitUntil([&] { return !answers.values.empty(); }, std::chrono::seconds(3)));
    EXPECT_GE(sinceReply.elapsed(), 350); // never earlier than the pause (coarse timers may shave 5%)
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    EXPECT_FALSE(manager.isAuthenticating());
}

TEST(PrivacyManager, FocusGoesBackToTheKeyWindowOrElseTheFirstVisiblePanel)
{
    auto makeWindow = [](const QString& name) {
        auto window = std::make_unique<QWindow>();
        window->setObjectName(name);
        window->resize(200, 120);
        return window;
    };
    auto activate = [](QWindow* window) {
        window->show();
        window->requestActivate();
        return waitUntil([&] { return QGuiApplication::focusWindow() == window; });
    };
    auto other = makeWindow(QStringLiteral("other"));
    auto panel = makeWindow(QStringLiteral("panel"));
    auto key = makeWindow(QStringLiteral("key"));
    auto dialog = makeWindow(QStringLiteral("dialog")); // stands in for the password window

    Fixture f;
    f.manager.setPanelWindowTest([](const QWindow* w) { return w->objectName() == QStringLiteral("panel"); });
    other->show();
    panel->show();

    // The window that was key before the prompt gets the focus back.
    ASSERT_TRUE(activate(key.get()));
    f.device->onEvaluate = [&] { ASSERT_TRUE(activate(dialog.get())); };
    f.manager.authenticateUser(reason, {});
    f.device->reply(0, {Status::cancelled, QStringLiteral("cancelled")});
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == key.get(); }));
    EXPECT_TRUE(f.manager.isAuthenticating());
    f.timers.runNext();

    // That window went away meanwhile: the first visible panel, not any other window.
    ASSERT_TRUE(activate(key.get()));
    f.device->onEvaluate = [&] {
        ASSERT_TRUE(activate(dialog.get()));
        key->hide();
    };
    f.manager.authenticateUser(reason, {});
    f.device->reply(1, AuthenticationResult::success());
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == panel.get(); }));
    f.timers.runNext();

    // No panel on screen either: nothing is activated.
    ASSERT_TRUE(activate(key.get()));
    f.device->onEvaluate = [&] {
        ASSERT_TRUE(activate(dialog.get()));
        key->hide();
        panel->hide();
    };
    f.manager.authenticateUser(reason, {});
    f.device->reply(2, AuthenticationResult::success());
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), dialog.get());
    f.timers.runNext();
}

TEST(PrivacyManager, UnlockedItemsLastUntilTheNextSession)
{
    PrivacyManager manager;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QSignalSpy revisions(&manager, &PrivacyManager::sessionRevisionChanged);
    const int revision = manager.sessionRevision();

    manager.markItemAuthenticated(a);
    manager.markItemAuthenticated(b);
    manager.unmarkItemAuthenticated(b);
    EXPECT_TRUE(manager.isItemAuthenticated(a));
    EXPECT_FALSE(manager.isItemAuthenticated(b));
    EXPECT_EQ(revisions.count(), 0); // unlocking does not start a session

    // Each opening of the panel locks everything again and starts a new revision, even when
    // nothing was unlocked: a card revealed without a prompt must mask again too.
    manager.resetSessionAuth();
    EXPECT_FALSE(manager.isItemAuthenticated(a));
    EXPECT_EQ(manager.sessionRevision(), revision + 1);
    manager.resetSessionAuth();
    EXPECT_EQ(manager.sessionRevision(), revision + 2);
    EXPECT_EQ(revisions.count(), 2);
}

TEST(PrivacyManager, WithPamTheTypedPasswordNeverReachesTheLog)
{
    PamServiceFolder folder;
    folder.writePasswordCheck();
    auto prompt = std::make_shared<ScriptedPrompt::Shared>();
    PamConfig config;
    config.confDir = folder.path();

    Fixture f;
    f.manager.setAuthenticator(std::make_unique<PamAuthenticator>(std::make_unique<ScriptedPrompt>(prompt), config));
    ScopedLogCapture capture;
    const QString wrong = QStringLiteral("hunter2-wrong");
    // Three wrong tries refuse; then a wrong one and the right one let the user in.
    prompt->replies = {wrong, wrong, wrong, wrong, knownPassword};
    Answers answers;
    for (int attempt = 0; attempt < 2; ++attempt) {
        f.manager.authenticateUser(reason, answers.completion());
        ASSERT_TRUE(waitUntil([&] { return !f.timers.entries.empty(); }, std::chrono::seconds(15)));
        f.timers.runNext();
    }
    EXPECT_EQ(answers.values, (std::vector<bool>{false, true}));
    ASSERT_EQ(capture.logged().size(), 1);
    EXPECT_TRUE(capture.logged()[0].startsWith(QStringLiteral("[PrivacyManager] Authentication failed or cancelled: ")));
    for (const QString& line : capture.logged() + capture.printed()) {
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(line.contains(QStringLiteral("h\u00f6rse")));
    }
}
