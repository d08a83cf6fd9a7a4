#pragma once

#include "Platform/UpdateChecker.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace pastrelo {

class UserDefaults;

// What the update dialog shows for a check's result.
struct UpdateDialogContent {
    bool isError = false;
    QString title;
    QString message;
    QString informativeText;
    QUrl downloadUrl; // set when there is a page to offer
};

// Check-only software updates: "Check for Updates..." and the automatic checks, over the feed
// whose address the user defaults hold ("updateFeedURL"; none configured means no checks).
// Nothing is downloaded or run: an available update is announced with a link to its page.
// The automatic-check setting lives in the user defaults ("automaticallyChecksForUpdates",
// on unless switched off); automatic checks run at start-up and then once a day, and speak up
// only when an update is available. Main thread only.
class UpdateManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    static inline const QString feedUrlKey = QStringLiteral("updateFeedURL");
    static inline const QString automaticChecksKey = QStringLiteral("automaticallyChecksForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheckTime");
    static constexpr qint64 checkIntervalSeconds = 24 * 60 * 60;

    using Presenter = std::function<void(const UpdateDialogContent&)>;
    using Clock = std::function<QDateTime()>;

    // On the standard user defaults and this build's version; owned by the application object.
    static UpdateManager& shared();

    UpdateManager(UserDefaults& defaults, QString currentVersion, QObject* parent = nullptr);

    bool automaticallyChecksForUpdates() const;
    Q_INVOKABLE void setAutomaticallyChecksForUpdates(bool enabled);

    // User-initiated: the result, whatever it is, is shown in a dialog.
    Q_INVOKABLE void checkForUpdates();
    // At start-up: checks now when automatic checks are on and the last check is a day old,
    // and keeps checking daily while the program runs.
    void startAutomaticChecks();

    QUrl feedUrl() const;
    UpdateChecker& checker() { return m_checker; }

    // Seams: how the dialog is shown (a message box by default) and the time.
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    static UpdateDialogContent dialogContent(const UpdateCheckResult& result);
    static void showDialog(const UpdateDialogContent& content);

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged(bool enabled);
    void checkFinished(const pastrelo::UpdateCheckResult& result, bool userInitiated);

private:
    void checkIfDue();
    void onFinished(const UpdateCheckResult& result);

    UserDefaults& m_defaults;
    QString m_currentVersion;
    UpdateChecker m_checker;
    QTimer m_timer;
    Presenter m_presenter;
    Clock m_clock;
    bool m_started = false;
    bool m_userWaiting = false;
};

} // namespace pastrelo
