/*
 * Stands in for the surroundings of a PasteService so that a test can follow a paste step by step
 * in virtual time. The pasteboard, keyboard and workspace fakes append what they are asked to do
 * to one shared EventLog, which stamps the lines from a ManualScheduler; comparing that list
 * checks order and timing at once. The same scheduler drives the service and the privacy manager,
 * so a delayed step shows up when the test advances the clock. Settings, trust and the previous
 * application are plain fields read through closures, and a test may change them after the service
 * is built.
 */
#pragma once

#include "ManualScheduler.h"

#include "Core/Security/PrivacyManager.h"
#include "Models/ClipboardItem.h"
#include "Platform/DeviceAuthenticator.h"
#include "Platform/KeyboardEvents.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Workspace.h"
#include "Services/PasteService.h"

#include <QStringList>

#include <memory>
#include <ostream>

// Readable failure messages for text comparisons.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace pastrelo::test {

// What happened, stamped with the virtual time in milliseconds: "220 key-down".
struct EventLog {
    // Has to be set before the first add, which reads the time through it.
    const ManualScheduler* clock = nullptr;
    QStringList lines;
    void add(const QString& event) { lines.append(QString::number(clock->now().count()) + QLatin1Char(' ') + event); }
};

// Logs a call before handing it to MemoryPasteboard, so a write that the base class then fails
// still leaves its line in the log.
class RecordingPasteboard : public MemoryPasteboard {
public:
    explicit RecordingPasteboard(EventLog& log)
        : m_log(log)
    {
    }
    bool write(const QList<PasteboardRepresentation>& representations) override
    {
        // The types are joined in the order the service offers them, so an expected line such as
        // "write image/png,text/uri-list" also pins that order.
        QStringList types;
        for (const PasteboardRepresentation& r : representations)
            types.append(r.type);
        m_log.add(QStringLiteral("write ") + types.join(QLatin1Char(',')));
        return MemoryPasteboard::write(representations);
    }
    qint64 clearContents() override
    {
        m_log.add(QStringLiteral("clear"));
        return MemoryPasteboard::clearContents();
    }
    // The content's bytes of one type, or "" when it is not there.
    QByteArray content(const QString& type) const
    {
        // The first representation of the type wins if there are several.
        for (const PasteboardRepresentation& r : contents()) {
            if (r.type == type)
                return r.data;
        }
        return {};
    }

private:
    EventLog& m_log;
};

class FakeKeyboard : public KeyboardEvents {
public:
    explicit FakeKeyboard(EventLog& log)
        : m_log(log)
    {
    }
    bool available = true;
    // Read on each call, so a test can take the keyboard away after the service has been built.
    bool isAvailable() const override { return available; }
    bool postPasteKeyDown() override
    {
        m_log.add(QStringLiteral("key-down"));
        return true;
    }
    bool postPasteKeyUp() override
    {
        m_log.add(QStringLiteral("key-up"));
        return true;
    }

private:
    EventLog& m_log;
};

// Keeps the window that activate returns apart from the one that activeWindow reports. A test can
// so play a target that exists but is not in front.
class FakeWorkspace : public Workspace {
public:
    explicit FakeWorkspace(EventLog& log)
        : m_log(log)
    {
    }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    // The application's window comes to the front at once unless the test says otherwise.
    std::optional<std::uint32_t> activate(const RunningApplication& application) override
    {
        // Logged before the window is looked up: an activation that finds no window leaves the
        // same line as one that succeeds.
        m_log.add(QStringLiteral("activate ") + application.bundleIdentifier);
        if (!windowExists)
            return std::nullopt;
        // A window of 0 counts as not given and becomes 0x4242. A test that brings the target to
        // the front by hand has to set `active` to that same number.
        const std::uint32_t window = application.window ? application.window : 0x4242;
        // When the window does not come to the front, `active` keeps its old value although the
        // caller still gets the target's window.
        if (comesToFront)
            active = window;
        return window;
    }
    std::optional<std::uint32_t> activeWindow() override { return active; }

    bool windowExists = true;
    bool comesToFront = true;
    std::optional<std::uint32_t> active;

private:
    EventLog& m_log;
};

// Prompts that the test answers.
class FakeAuthenticator : public DeviceAuthenticator {
public:
    struct Pending {
        QString reason;
        Callback callback;
    };
    std::vector<Pending> pending;
    bool canEvaluate(QString*) const override { return true; }
    // Only queues the prompt; the caller hears nothing until the test calls answer.
    void evaluate(const QString& reason, Callback callback) override { pending.push_back({reason, std::move(callback)}); }
    void answer(bool granted)
    {
        // Answers the oldest prompt. It is moved out and erased before its callback runs, because
        // the callback may ask again and so append to the same vector. With no prompt pending,
        // at(0) throws.
        Pending prompt = std::move(pending.at(0));
        pending.erase(pending.begin());
        prompt.callback(granted ? AuthenticationResult::success()
                                : AuthenticationResult{AuthenticationResult::Status::failure, QStringLiteral("denied")});
    }
};

// A paste service whose every seam is a fake that writes to one event log.
struct PasteFixture {
    // The order of these members matters: the log keeps the clock's address and the fakes keep a
    // reference to the log, so both come before their users and are destroyed after them.
    ManualScheduler clock;
    EventLog log{&clock, {}};
    RecordingPasteboard pasteboard{log};
    FakeKeyboard keyboard{log};
    FakeWorkspace workspace{log};
    PrivacyManager privacy;
    // Not owned: the privacy manager holds the authenticator, and this pointer lets the test reach
    // its prompts.
    FakeAuthenticator* authenticator = nullptr;
    QObject observerContext;

    AppSettings settings;
    bool trusted = true;
    std::function<bool()> trustCheck; // overrides `trusted` when set
    std::function<bool(const QString&)> textIsSensitive = [](const QString&) { return false; };
    std::optional<RunningApplication> previousApp;
    QList<PermissionAlert> alerts;

    // Declared last and so destroyed first. A service that goes while the paste keys are down
    // still posts the key-up, which needs the keyboard, the log and the clock.
    std::unique_ptr<PasteService> service;

    PasteFixture()
    {
        auto device = std::make_unique<FakeAuthenticator>();
        authenticator = device.get();
        privacy.setAuthenticator(std::move(device));
        // Puts the pause after a granted prompt on the virtual clock too.
        privacy.setScheduler(clock.function());

        RunningApplication editor;
        // Any number but 1 will do, since isThisApplication below takes 1 for this program.
        editor.processIdentifier = 4242;
        editor.bundleIdentifier = QStringLiteral("org.example.Editor");
        previousApp = editor;

        PasteEnvironment env;
        env.pasteboard = &pasteboard;
        env.keyboard = &keyboard;
        env.workspace = &workspace;
        env.privacy = &privacy;
        env.scheduler = &clock;
        // These closures capture the fixture itself, so they see later changes to its fields, and
        // the fixture must not be copied or moved.
        env.loadSettings = [this] { return settings; };
        env.isTrusted = [this] { return trustCheck ? trustCheck() : trusted; };
        env.containsSensitiveContent = [this](const QString& text, const std::optional<QString>&) {
            return textIsSensitive(text);
        };
        env.closeMainWindow = [this] { log.add(QStringLiteral("hide-panel")); };
        env.previousApp = [this] { return previousApp; };
        env.isThisApplication = [](const RunningApplication& app) { return app.processIdentifier == 1; };
        env.hideApplication = [this] { log.add(QStringLiteral("hide-application")); };
        env.runAlert = [this](const PermissionAlert& alert) {
            alerts.append(alert);
            log.add(QStringLiteral("alert"));
        };
        service = std::make_unique<PasteService>(std::move(env));

        // The observers sit on the default center, so a second service that a test builds has its
        // notifications logged here as well.
        auto& center = NotificationCenter::defaultCenter();
        center.addObserver(Notifications::willWriteToPasteboard, &observerContext,
                           [this](const Notification&) { log.add(QStringLiteral("will-write")); });
        center.addObserver(Notifications::didWriteToPasteboard, &observerContext,
                           [this](const Notification&) { log.add(QStringLiteral("did-write")); });
    }
};

// The program's own paste service, which views that build their view models themselves use,
// with another service's seams (a fixture's fakes) for as long as this lives.
class SharedPasteSeams {
public:
    // The seams taken over point into the fake's fixture, so that fixture has to outlive this
    // object.
    explicit SharedPasteSeams(PasteService& fake)
        : m_saved(PasteService::shared().environment())
    {
        PasteService::shared().environment() = fake.environment();
    }
    ~SharedPasteSeams() { PasteService::shared().environment() = m_saved; }
    // A copy would put the saved seams back a second time, possibly while another object still has
    // its own in place.
    SharedPasteSeams(const SharedPasteSeams&) = delete;
    SharedPasteSeams& operator=(const SharedPasteSeams&) = delete;

private:
    PasteEnvironment m_saved;
};

// Each call draws a fresh id, so items with equal text remain distinct where authentication is
// tracked by id.
inline ClipboardItem makeItem(ClipboardType type, std::optional<QString> text, std::optional<QString> imagePath = {},
                              std::optional<QString> filePath = {}, bool isSensitive = false)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ClipboardItem(QUuid::createUuid(), type, now, now, std::move(text), std::move(imagePath),
                         std::move(filePath), std::nullopt, std::nullopt, false, false, isSensitive, std::nullopt);
}

inline ClipboardItem textItem(const QString& text, bool isSensitive = false)
{
    return makeItem(ClipboardType::text, text, std::nullopt, std::nullopt, isSensitive);
}

} // namespace pastrelo::test
