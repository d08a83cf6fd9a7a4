#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pastrelo {

class AppEnvironment;
class UpdateManager;

// The About pane: the program's name, version and build, the software-update controls, and
// the links (home page, the account on X, and either a rating link for a store install or two
// share links). No settings of its own.
class AboutSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QUrl iconSource READ iconSource CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
    Q_PROPERTY(QString followSubtitle READ followSubtitle CONSTANT)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool isAppStoreInstall READ isAppStoreInstall CONSTANT)

public:
    struct Services {
        std::function<bool(const QUrl&)> openUrl;
        // Where a store install keeps its receipt; none for any other install.
        std::function<std::optional<QString>()> appStoreReceiptPath;
        static Services system();
    };

    // The build's constants.
    static QString homePage();
    static QString xHandle();
    static QString xProfile();
    static QString appStoreId();
    static inline const QString shareTitle =
        QStringLiteral("I found an amazing clipboard manager for Linux called Pastrelo");
    static inline const QString shareText = QStringLiteral(
        "I have been using Pastrelo to manage my clipboard history and it has completely transformed my workflow. "
        "It is incredibly fast, easy to use, and keeps all my copied text and images perfectly organized. Highly "
        "recommend checking it out if you want to boost your productivity!");

    // On the program's update manager and build.
    explicit AboutSettingsModel(QObject* parent = nullptr);
    AboutSettingsModel(UpdateManager& updates, const AppEnvironment& environment, Services services,
                       QObject* parent = nullptr);

    static QString appName() { return QStringLiteral("Pastrelo"); }
    // The application's icon; empty when the build has none, leaving its frame blank.
    static QUrl iconSource();
    QString versionText() const;
    static QString footnote();
    static QString followSubtitle();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    Q_INVOKABLE void checkForUpdates();

    bool isAppStoreInstall() const { return m_isAppStoreInstall; }
    // A receipt location is known and a file is there.
    static bool isAppStoreInstall(const std::optional<QString>& receiptPath);

    // The links; none when the address cannot be formed.
    static std::optional<QUrl> websiteUrl();
    static std::optional<QUrl> xProfileUrl();
    static std::optional<QUrl> rateUrl();
    static std::optional<QUrl> redditShareUrl();
    static std::optional<QUrl> facebookShareUrl();
    // Percent-encoded for a query value, leaving what a query allows as it stands.
    static QByteArray queryEncoded(const QString& text);

    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void followOnX();
    Q_INVOKABLE void rateApp();
    Q_INVOKABLE void shareOnReddit();
    Q_INVOKABLE void shareOnFacebook();

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();

private:
    void open(const std::optional<QUrl>& url);

    QPointer<UpdateManager> m_updates;
    QString m_versionText;
    Services m_services;
    bool m_isAppStoreInstall = false;
};

} // namespace pastrelo
